// SPDX-License-Identifier: Apache-2.0
// The page's behaviour: the bar, read from the scene and changes the transport brings and written
// back through it, answering the keyboard as a drawing program's property bar does.
'use strict';

const PROPERTY_NAMES = [
  'ActiveEllipseType', 'EllipseItemEnable', 'EllipseTypeBlank', 'PieTypeBlank', 'ArcTypeBlank',
  'ClockwiseChecked', 'ClockwiseEnable', 'StartingAngle', 'StartingAngleBlank', 'EndingAngle',
  'EndingAngleBlank', 'MinStartingEndingAngle', 'MaxStartingEndingAngle', 'AngleUnit',
];
const POLICY_NOTES = {
  selection: 'It edits the selection of the active document; every change is undoable.',
  preference: 'It edits the defaults for new ellipses.',
  object: 'It edits an explicit list of ellipse objects.',
  none: 'No policy is held.',
};
const ANGLE_UNIT_DEGREES = 11;
const KEPT_NOTIFICATIONS = 200;
const KEPT_REVISIONS = 200;
// Arrow keys, the spin buttons and the wheel step by one degree; Shift and Page Up/Down by ten.
const SMALL_STEP = 1;
const LARGE_STEP = 10;
const IS_MAC = /Mac|iPhone|iPad/.test(navigator.platform);

const $ = (id) => document.getElementById(id);

// The bar's controls are fixed in the page, so every render and wiring reads the same lists.
const controls = {
  kinds: document.querySelectorAll('[data-kind]'),
  units: document.querySelectorAll('.unit'),
  steps: document.querySelectorAll('.step'),
  commands: document.querySelectorAll('[data-command]'),
  adds: document.querySelectorAll('[data-add]'),
};

// What the page last heard: the bar's values by name, and the rest of the state.
const shown = { bar: {}, document: null, policy: '', prefs: null, selectedEllipses: 0 };

function showError(message) {
  $('error').textContent = message;
}

function clearError() {
  $('error').textContent = '';
}

// A request the server could not be reached for fails in fetch with a TypeError; anything else
// is the server's answer, said on the page.
function failed(error) {
  if (error instanceof TypeError) {
    goOffline();
    return;
  }
  showError(String(error && error.message ? error.message : error));
}

// Revisions and when each was applied and painted, for the page's benchmark.
const timeline = [];
window.pageTimeline = timeline;

const transport = createTransport({
  scene(scene) {
    shown.bar = { ...scene.bar };
    takeSurroundings(scene);
    drawing.setDocument(scene.document);
    countSelectedEllipses();
    note(scene.seq);
    comeBack();
    render();
  },
  change(change) {
    Object.assign(shown.bar, change.bar);
    takeSurroundings(change);
    logEvent(change);
    if (!drawing.applyChange(change.document)) {
      transport.resync().catch(() => {});
      return;
    }
    if (change.document === null || change.document.full || change.document.selection || change.document.nodes) {
      countSelectedEllipses();
    }
    note(change.seq);
    render();
  },
  connection(live, retryIn) {
    if (live) {
      setConnection('live', true);
    } else {
      goOffline(retryIn);
    }
  },
  error: failed,
});

function takeSurroundings(state) {
  shown.policy = state.policy;
  shown.prefs = state.prefs;
  shown.document = state.document === null ? null
    : state.document.full || !shown.document || shown.document.number !== state.document.number
      ? { number: state.document.number, undo: state.document.undo, redo: state.document.redo }
      : { ...shown.document, undo: state.document.undo, redo: state.document.redo };
}

// The bar's scope counts the selected ellipses, not the rectangles among the selected shapes.
function countSelectedEllipses() {
  const n = drawing.nodes;
  let count = 0;
  if (n.selectedCount > 0) {
    for (let i = 0; i < n.count; i += 1) {
      count += n.selected[i] && n.kind[i] !== 0 ? 1 : 0;
    }
  }
  shown.selectedEllipses = count;
}

function note(seq) {
  timeline.push({ seq, applied: performance.now(), painted: null });
  if (timeline.length > KEPT_REVISIONS) {
    timeline.splice(0, timeline.length - KEPT_REVISIONS);
  }
}

const drawing = new Drawing(
  { canvas: $('canvas'), caption: $('drawing-caption'), live: $('drawing-live') },
  {
    select: (body) => act('select', body),
    setAngle: (name, degrees, gesture) => sendGestureAngle(name, degrees, gesture),
  });
drawing.onPainted((time) => {
  for (let k = timeline.length - 1; k >= 0 && timeline[k].painted === null; k -= 1) {
    timeline[k].painted = time;
  }
});

// Writes reach the server one after the other, in the order the user made them: a run of steps
// sent faster than the server answers must not arrive shuffled.
let writes = Promise.resolve();

// A change the user asked for; its effects come back through the event stream. Resolves to the
// server's answer, or undefined when it was refused or could not be sent.
function act(action, body = {}) {
  if (offline) {
    return Promise.resolve();
  }
  const job = writes.then(() => transport.post(action, body))
    .then((answer) => { clearError(); return answer; }, (error) => {
      failed(error);
      // A write that found no server while the stream still looks open: the scene tells whether
      // the server is back, and brings the page up to date if it is.
      if (error instanceof TypeError) {
        transport.resync().catch(() => {});
      }
    });
  writes = job;
  return job;
}

// A handle drag sends its angles one at a time: while one is on its way, only the newest waits,
// and the drag's last angle is always the last sent. Every step of one drag carries its merge
// key, so that the document takes the drag back as one undo step; the end of a drag (no angle)
// needs no word to the server, since the next drag has a key of its own.
const gestureQueue = { busy: false, next: null };
function sendGestureAngle(name, degrees, gesture) {
  if (degrees === null) {
    return;
  }
  gestureQueue.next = { name, degrees, gesture };
  if (gestureQueue.busy) {
    return;
  }
  const pump = () => {
    const job = gestureQueue.next;
    gestureQueue.next = null;
    gestureQueue.busy = job !== null;
    if (job) {
      act('set', { name: job.name, value: job.degrees, merge: job.gesture }).then(pump);
    }
  };
  pump();
}

const value = (name) => (shown.bar[name] ? shown.bar[name].value : undefined);
const flag = (name) => Boolean(value(name));

function formatAngle(degrees) {
  return String(Math.round(degrees * 1e6) / 1e6);
}

// ---- The angle fields ----

// What each field holds beyond its text: whether the text is the user's, not yet committed; the
// note beside it; the merge key of the run of steps it is in; the last value a step sent.
const fields = new Map();
let runCounter = 0;

function fieldState(input) {
  if (!fields.has(input)) {
    // `stepped` is the value the last step sent, which the bar shows only once the page has read
    // the event of that write, `awaited`.
    fields.set(input, {
      editing: false, note: '', refused: false, limit: null, run: null, stepped: null, inflight: 0, awaited: 0,
    });
  }
  return fields.get(input);
}

// A number as people type it: a decimal comma is a point, a degree sign may follow, and a
// typographic minus is a minus. Null when the text is no number.
function parseAngle(text) {
  const plain = text.trim().replace(/°$/, '').trim().replace(/^[−–]/, '-').replace(',', '.');
  if (!/^[+-]?(\d+\.?\d*|\.\d+)$/.test(plain)) {
    return null;
  }
  const number = Number(plain);
  return Number.isFinite(number) ? number : null;
}

function limits() {
  return { min: value('MinStartingEndingAngle'), max: value('MaxStartingEndingAngle') };
}

function setNote(input, note, refused = false) {
  const state = fieldState(input);
  state.note = note;
  state.refused = refused;
  state.limit = null;
  renderNote(input);
}

function renderNote(input) {
  const state = fieldState(input);
  const note = $(`${input.id}-note`);
  let text = state.note;
  // The objects keep an angle within one turn, so 360° may read back as 0°: say both.
  const shownDegrees = value(input.dataset.property);
  if (state.limit !== null && !flag(input.dataset.blank) && shownDegrees !== undefined &&
      formatAngle(shownDegrees) !== formatAngle(state.limit)) {
    text = `${text} (= ${formatAngle(shownDegrees)}°)`;
  }
  note.textContent = text;
  note.title = text;
  note.classList.toggle('refused', state.refused);
}

// The value beyond the limits that `number` is clamped to, or null within them.
function clampOf(number) {
  const { min, max } = limits();
  return number > max ? max : number < min ? min : null;
}

// Says beside the field that the module will clamp `number`, until the field's next edit.
function noteLimit(input, number) {
  const clamped = clampOf(number);
  setNote(input, clamped === null ? '' : `limited to ${formatAngle(clamped)}°`);
  fieldState(input).limit = clamped;
}

// Gives back what the bar shows, dropping what was typed (Escape, or the first Ctrl+Z).
function revert(input) {
  const state = fieldState(input);
  state.editing = false;
  state.run = null;
  render();
}

function commitAngle(input) {
  const state = fieldState(input);
  state.editing = false;
  state.run = null;
  const text = input.value.trim();
  if (text === '') {
    render();
    return;
  }
  const number = parseAngle(text);
  if (number === null) {
    setNote(input, 'not a number: not sent', true);
    showError(`The ${input.dataset.label} takes a number of degrees, such as 45 or 45,5: “${text}” was not sent.`);
    render();
    return;
  }
  noteLimit(input, number);
  act('set', { name: input.dataset.property, value: number });
}

// One step of an arrow key, a spin button or the wheel, applied at once. The steps of one run
// carry one merge key, so that the document's undo takes the run back as one step.
function stepAngle(input, delta) {
  if (input.disabled) {
    return;
  }
  const state = fieldState(input);
  const typed = state.editing ? parseAngle(input.value) : null;
  // A mixed field steps from the first selected ellipse's value, which the bar holds.
  const base = typed !== null ? typed : state.stepped !== null ? state.stepped : value(input.dataset.property);
  const { min, max } = limits();
  const target = Math.min(max, Math.max(min, Math.round((base + delta) * 1e6) / 1e6));
  noteLimit(input, base + delta);
  state.editing = false;
  if (target === base && typed === null) {
    return;
  }
  if (state.run === null) {
    runCounter += 1;
    state.run = `${input.dataset.property}#${runCounter}`;
  }
  state.stepped = target;
  state.inflight += 1;
  input.value = formatAngle(target);
  input.classList.remove('blank');
  input.placeholder = '';
  act('set', { name: input.dataset.property, value: target, merge: state.run }).then((answer) => {
    state.inflight -= 1;
    state.awaited = Math.max(state.awaited, answer && answer.seq ? answer.seq : 0);
    render();
  });
}

function renderAngle(input, enabled) {
  const blank = flag(input.dataset.blank);
  const state = fieldState(input);
  const { min, max } = limits();
  input.disabled = !enabled;
  input.setAttribute('aria-valuemin', min);
  input.setAttribute('aria-valuemax', max);
  // Steps in flight, or what the user is typing, keep the field's text until they are done.
  if (state.stepped !== null && state.inflight === 0 && transport.revision >= state.awaited) {
    state.stepped = null;
  }
  if ((document.activeElement === input && state.editing) || state.stepped !== null) {
    return;
  }
  input.classList.toggle('blank', blank);
  input.placeholder = blank ? 'mixed' : '';
  const degrees = value(input.dataset.property);
  input.value = blank || degrees === undefined ? '' : formatAngle(degrees);
  if (blank || degrees === undefined) {
    input.removeAttribute('aria-valuenow');
    input.setAttribute('aria-valuetext', blank ? 'mixed' : 'none');
  } else {
    input.setAttribute('aria-valuenow', degrees);
    input.setAttribute('aria-valuetext', `${formatAngle(degrees)} degrees`);
  }
  renderNote(input);
}

// ---- The rest of the bar ----

function renderKind(enabled) {
  let anyBlank = false;
  for (const button of controls.kinds) {
    const blank = flag(button.dataset.blank);
    anyBlank = anyBlank || blank;
    button.setAttribute('aria-pressed', String(!blank && value('ActiveEllipseType') === button.dataset.kind));
    button.disabled = !enabled;
  }
  $('kind-mixed').classList.toggle('off', !anyBlank);
  $('kind-mixed').setAttribute('aria-hidden', String(!anyBlank));
}

function plural(count, one, many) {
  return `${formatCount(count)} ${count === 1 ? one : many}`;
}

// What the bar's values belong to, in a person's words.
function scopeText() {
  const doc = shown.document;
  if (shown.policy === 'preference' || shown.policy === 'none') {
    return doc ? 'Defaults for new ellipses' : 'No document open';
  }
  if (!doc) {
    return 'No document open';
  }
  return `${plural(shown.selectedEllipses, 'ellipse', 'ellipses')} selected`;
}

function renderDirection(clockwiseEnabled) {
  // An object has no direction to tick: reversing exchanges its angles. The defaults keep one.
  const forObjects = shown.policy === 'selection' || shown.policy === 'object';
  const reverse = $('reverse');
  const box = $('clockwise-box');
  reverse.hidden = !forObjects;
  box.hidden = forObjects;
  reverse.disabled = !clockwiseEnabled;
  const clockwise = $('clockwise');
  clockwise.checked = flag('ClockwiseChecked');
  clockwise.disabled = !clockwiseEnabled;
}

function defaultsText(p) {
  const kind = p.start === p.end ? 'whole ellipse' : p.arc ? 'arc' : 'pie';
  const angles = p.start === p.end ? '' : ` from ${formatAngle(p.start)}° to ${formatAngle(p.end)}°`;
  const direction = p.start === p.end ? '' : p.clockwise ? ', clockwise' : ', counter-clockwise';
  return `${kind}${angles}${direction}`;
}

let offline = false;

function render() {
  const live = !offline;
  const itemEnabled = live && flag('EllipseItemEnable');
  const clockwiseEnabled = live && flag('ClockwiseEnable');
  renderKind(itemEnabled);
  renderDirection(clockwiseEnabled);

  renderAngle($('start'), itemEnabled);
  renderAngle($('end'), itemEnabled);
  for (const unit of controls.units) {
    unit.textContent = value('AngleUnit') === ANGLE_UNIT_DEGREES ? '°' : '';
  }
  for (const step of controls.steps) {
    step.disabled = !itemEnabled;
  }

  $('apply-kind').disabled = !itemEnabled;
  $('apply-angles').disabled = !itemEnabled;
  $('apply-clockwise').disabled = !clockwiseEnabled;

  const doc = shown.document;
  const undo = $('undo');
  const redo = $('redo');
  undo.disabled = !live || !doc || doc.undo === 0;
  redo.disabled = !live || !doc || doc.redo === 0;
  undo.title = undo.disabled ? 'Nothing to undo' : 'Undo the last change to the document (Ctrl+Z)';
  redo.title = redo.disabled ? 'Nothing to redo' : 'Redo the change undone last (Ctrl+Shift+Z or Ctrl+Y)';
  $('new-document').disabled = !live;
  $('close-document').disabled = !live || !doc;
  for (const button of controls.adds) {
    button.disabled = !live || !doc;
  }

  // The tooltip repeats the whole text, should a narrow font or a long count cut it short.
  const scope = scopeText();
  $('scope').textContent = scope;
  $('scope').title = `${scope}: what the values of the bar belong to`;
  $('policy').textContent = shown.policy;
  $('policy-note').textContent = POLICY_NOTES[shown.policy] || '';
  if (shown.prefs) {
    $('defaults').textContent = defaultsText(shown.prefs);
  }
  drawing.setEnabled(live && Boolean(doc));
}

function logEvent(event) {
  const list = $('notifications');
  const item = document.createElement('li');
  item.value = event.seq;
  const source = document.createElement('span');
  source.className = 'source';
  // A line typed at the shell says which document it acted on: the page may show another.
  const where = !('actedOn' in event) ? ''
              : event.actedOn === null ? ' (no document)' : ` (document ${event.actedOn})`;
  source.textContent = `${event.source}${where}: ${event.what.trim()} → `;
  const names = document.createElement('span');
  names.className = 'names';
  const everyName = event.names.length === PROPERTY_NAMES.length &&
                    PROPERTY_NAMES.every((name, i) => event.names[i] === name);
  names.textContent = everyName ? 'all fourteen, in map order'
                    : event.names.length ? event.names.join(' ') : '(nothing notified)';
  names.title = event.names.join(' ');
  item.append(source, names);
  list.prepend(item);
  while (list.children.length > KEPT_NOTIFICATIONS) {
    list.lastElementChild.remove();
  }
}

// ---- The connection ----

function setConnection(text, isLive) {
  $('connection').textContent = text;
  $('connection').classList.toggle('live', isLive);
}

let countdownTimer = null;

// The server is gone: nothing the user does can reach it, so every control is disabled until the
// transport, trying again after waits that grow, reads the scene once more.
function goOffline(retryIn) {
  if (!offline) {
    offline = true;
    // What was in flight is lost with the server; the page starts again from the scene.
    for (const state of fields.values()) {
      Object.assign(state, { editing: false, run: null, stepped: null, inflight: 0, awaited: 0 });
    }
    writes = Promise.resolve();
    document.body.classList.add('offline');
    $('offline').hidden = false;
    setConnection('disconnected', false);
    render();
  }
  clearInterval(countdownTimer);
  const due = Date.now() + (retryIn || 0);
  const tell = () => {
    const seconds = Math.ceil((due - Date.now()) / 1000);
    $('offline-next').textContent = seconds > 0 ? `Trying again in ${seconds} s…` : 'Trying again…';
  };
  tell();
  countdownTimer = setInterval(tell, 250);
}

// A scene was read: the server is there again.
function comeBack() {
  if (!offline) {
    return;
  }
  offline = false;
  clearInterval(countdownTimer);
  document.body.classList.remove('offline');
  $('offline').hidden = true;
  clearError();
}

// ---- Keyboard ----

const isAngleField = (element) => element && element.matches && element.matches('input[role="spinbutton"]');

// Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y (Cmd on macOS) are the document's, wherever the focus is. Text
// the user has typed but not committed is theirs to take back first, and is never committed.
function onShortcut(e) {
  const command = IS_MAC ? e.metaKey : e.ctrlKey;
  if (!command || e.altKey) {
    return;
  }
  const key = e.key.toLowerCase();
  const undo = key === 'z' && !e.shiftKey;
  const redo = (key === 'z' && e.shiftKey) || (key === 'y' && !e.shiftKey);
  if (!undo && !redo) {
    return;
  }
  e.preventDefault();
  const focused = document.activeElement;
  if (isAngleField(focused) && fieldState(focused).editing) {
    revert(focused);
    if (undo) {
      return;
    }
  }
  if (isAngleField(focused)) {
    fieldState(focused).run = null;
  }
  // Sent even when the page shows nothing to undo: the page may not yet have read the step a
  // write just before made, and the writes reach the server in order.
  if (!offline && shown.document) {
    act(undo ? 'undo' : 'redo');
  }
}

function wireAngle(input) {
  const state = fieldState(input);
  // What is typed commits on Enter or on leaving the field; Escape gives back what the bar shows.
  // The field's own change event is not used: it compares with the text it last committed
  // itself, not with what the bar has shown since.
  input.addEventListener('input', () => {
    state.editing = true;
    state.run = null;
    setNote(input, '');
  });
  // Each visit to the field starts a new run of steps.
  input.addEventListener('focus', () => { state.run = null; });
  input.addEventListener('keydown', (e) => {
    const steps = { ArrowUp: SMALL_STEP, ArrowDown: -SMALL_STEP, PageUp: LARGE_STEP, PageDown: -LARGE_STEP };
    if (e.key in steps && !e.ctrlKey && !e.metaKey && !e.altKey) {
      e.preventDefault();
      const delta = steps[e.key] * (e.shiftKey && e.key.startsWith('Arrow') ? LARGE_STEP : 1);
      stepAngle(input, delta);
    } else if (e.key === 'Enter') {
      commitAngle(input);
    } else if (e.key === 'Escape') {
      revert(input);
    }
  });
  input.addEventListener('blur', () => {
    if (state.editing) {
      commitAngle(input);
    }
  });
  // The wheel steps only the field that has the focus, so that scrolling past the bar changes nothing.
  input.addEventListener('wheel', (e) => {
    if (document.activeElement !== input || e.deltaY === 0) {
      return;
    }
    e.preventDefault();
    stepAngle(input, e.deltaY < 0 ? SMALL_STEP : -SMALL_STEP);
  }, { passive: false });
}

function wire() {
  document.addEventListener('keydown', onShortcut, true);
  for (const button of controls.kinds) {
    button.addEventListener('click', () => act('set', { name: 'ActiveEllipseType', value: button.dataset.kind }));
  }
  $('reverse').addEventListener('click', () => act('set', { name: 'ClockwiseChecked', value: 1 }));
  $('clockwise').addEventListener('change', (e) =>
    act('set', { name: 'ClockwiseChecked', value: e.target.checked ? 1 : 0 }));
  for (const input of [$('start'), $('end')]) {
    wireAngle(input);
  }
  for (const button of controls.steps) {
    // The field keeps the focus, so that a run of clicks is one run of steps.
    button.addEventListener('mousedown', (e) => e.preventDefault());
    button.addEventListener('click', () => {
      const input = $(button.dataset.for);
      if (document.activeElement !== input) {
        input.focus();
      }
      stepAngle(input, Number(button.dataset.step) * SMALL_STEP);
    });
  }
  for (const button of controls.commands) {
    button.addEventListener('click', () => act('invoke', { name: button.dataset.command }));
  }
  for (const button of controls.adds) {
    button.addEventListener('click', () => act('add', { kind: button.dataset.add }));
  }
  $('undo').addEventListener('click', () => act('undo'));
  $('redo').addEventListener('click', () => act('redo'));
  $('new-document').addEventListener('click', () => act('new'));
  $('close-document').addEventListener('click', () => act('close'));
  $('reconnect').addEventListener('click', () => transport.retryNow());
}

wire();
transport.start().catch(() => {});
