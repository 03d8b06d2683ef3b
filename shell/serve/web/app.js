// The page's behaviour: reads the bar through the server, writes it back, follows the live events,
// and answers the keyboard as a drawing program's property bar does.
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
// Arrow keys, the spin buttons and the wheel step by one degree; Shift and Page Up/Down by ten.
const SMALL_STEP = 1;
const LARGE_STEP = 10;
// Reconnection waits this long at first, then twice as long each time, up to the most.
const FIRST_RETRY_MS = 500;
const MOST_RETRY_MS = 8000;
const IS_MAC = /Mac|iPhone|iPad/.test(navigator.platform);

const $ = (id) => document.getElementById(id);

// What the page last read: the bar's values by name, and the rest of the state.
const shown = { bar: {}, document: null, policy: '', prefs: null, seq: 0 };

// Events are handled one after the other, so that an older read never overwrites a newer one.
let queue = Promise.resolve();
const enqueue = (job) => { queue = queue.then(job).catch(failed); return queue; };

function showError(message) {
  $('error').textContent = message;
}

function clearError() {
  $('error').textContent = '';
}

// A request the server could not be reached for throws a TypeError from fetch; anything else is
// the server's answer, said on the page.
class Unreachable extends Error {}

function failed(error) {
  if (error instanceof Unreachable) {
    goOffline();
    return;
  }
  showError(String(error && error.message ? error.message : error));
}

async function request(method, path, body) {
  const options = { method, headers: {} };
  if (body !== undefined) {
    options.headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(body);
  }
  let response;
  try {
    response = await fetch(path, options);
  } catch (e) {
    throw new Unreachable(String(e));
  }
  let answer = {};
  try {
    answer = await response.json();
  } catch (e) {
    answer = { error: `${response.status} ${response.statusText}` };
  }
  if (!response.ok) {
    throw new Error(answer.error || `${response.status} ${response.statusText}`);
  }
  return answer;
}

// Writes reach the server one after the other, in the order the user made them: a run of steps
// sent faster than the server answers must not arrive shuffled.
let writes = Promise.resolve();

// A change the user asked for; its effects come back through the event stream.
function act(action, body = {}) {
  if (offline) {
    return Promise.resolve();
  }
  const job = writes.then(() => request('POST', `/api/${action}`, body))
    .then((answer) => { clearError(); return answer; }, failed);
  writes = job;
  return job;
}

// Reads `names` through the bar (all of them when none are given), with the document and policy;
// `seq` is the event the read answers.
async function read(names, seq = 0) {
  const query = names === undefined ? '' : `?names=${encodeURIComponent(names.join(','))}`;
  const state = await request('GET', `/api/state${query}`);
  Object.assign(shown.bar, state.bar);
  shown.document = state.document;
  shown.policy = state.policy;
  shown.prefs = state.prefs;
  // Only a full read covers every event up to the one the server had sent when it answered.
  shown.seq = Math.max(shown.seq, names === undefined ? state.seq : seq);
  render();
  return state;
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
    setNote(input, `“${text}” is not a number`, true);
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
  if (state.stepped !== null && state.inflight === 0 && shown.seq >= state.awaited) {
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
  for (const button of document.querySelectorAll('[data-kind]')) {
    const blank = flag(button.dataset.blank);
    anyBlank = anyBlank || blank;
    button.setAttribute('aria-pressed', String(!blank && value('ActiveEllipseType') === button.dataset.kind));
    button.disabled = !enabled;
  }
  $('kind-mixed').classList.toggle('off', !anyBlank);
  $('kind-mixed').setAttribute('aria-hidden', String(!anyBlank));
}

function plural(count, one, many) {
  return `${count} ${count === 1 ? one : many}`;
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
  const kinds = new Map(doc.nodes.map((node) => [node.number, node.kind]));
  const ellipses = doc.selection.filter((number) => kinds.get(number) !== 'rect').length;
  return `${plural(ellipses, 'ellipse', 'ellipses')} selected`;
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
  for (const unit of document.querySelectorAll('.unit')) {
    unit.textContent = value('AngleUnit') === ANGLE_UNIT_DEGREES ? '°' : '';
  }
  for (const step of document.querySelectorAll('.step')) {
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
  for (const button of document.querySelectorAll('[data-add]')) {
    button.disabled = !live || !doc;
  }

  $('scope').textContent = scopeText();
  $('scope').title = 'What the values of the bar belong to';
  $('policy').textContent = shown.policy;
  $('policy-note').textContent = POLICY_NOTES[shown.policy] || '';
  if (shown.prefs) {
    $('defaults').textContent = defaultsText(shown.prefs);
  }
  renderDrawing();
}

let drawn = null;

function renderDrawing() {
  const doc = shown.document;
  const svg = !doc ? '<p class="empty">No document open</p>'
    : doc.svg === null ? '<p class="empty">The drawing is too large to lay out</p>'
    : doc.svg.replace(/^<\?xml[^>]*>\s*/, '');
  // Redrawn only when the picture changed, so that a node being clicked is not replaced under the pointer.
  if (svg !== drawn) {
    $('drawing').innerHTML = svg;
    drawn = svg;
  }
}

function logEvent(event) {
  const list = $('notifications');
  const item = document.createElement('li');
  item.value = event.seq;
  const source = document.createElement('span');
  source.className = 'source';
  source.textContent = `${event.source}: ${event.what.trim()} → `;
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

// One event from the server: what the data source notified, which the page reads again.
async function onEvent(event) {
  if (event.names) {
    logEvent(event);
  }
  if (event.reset) {
    await read();
    return;
  }
  if (event.seq <= shown.seq) {
    return;
  }
  // Read each notified name once, in the order first notified; the drawing and policy come along.
  await read([...new Set(event.names.filter((name) => PROPERTY_NAMES.includes(name)))], event.seq);
}

// ---- The connection ----

let stream = null;
let retryDelay = FIRST_RETRY_MS;
let retryTimer = null;
let countdownTimer = null;

function setConnection(text, isLive) {
  $('connection').textContent = text;
  $('connection').classList.toggle('live', isLive);
}

function follow() {
  stream = new EventSource(`/api/events?after=${shown.seq}`);
  stream.onopen = () => setConnection('live', true);
  stream.onmessage = (message) => enqueue(() => onEvent(JSON.parse(message.data)));
  stream.onerror = () => {
    // The stream breaks when the server stops; whether it is gone, a read tells.
    stream.close();
    stream = null;
    setConnection('reconnecting…', false);
    enqueue(() => read()).then(() => {
      if (!offline && stream === null) {
        follow();
      }
    });
  };
}

// The server is gone: nothing the user does can reach it, so every control is disabled until a
// read succeeds again, tried after waits that grow.
function goOffline() {
  if (offline) {
    return;
  }
  offline = true;
  if (stream) {
    stream.close();
    stream = null;
  }
  // What was in flight is lost with the server; the page starts again from what it reads then.
  for (const state of fields.values()) {
    Object.assign(state, { editing: false, run: null, stepped: null, inflight: 0, awaited: 0 });
  }
  document.body.classList.add('offline');
  $('offline').hidden = false;
  setConnection('disconnected', false);
  render();
  scheduleRetry();
}

function scheduleRetry() {
  clearTimeout(retryTimer);
  clearInterval(countdownTimer);
  const due = Date.now() + retryDelay;
  const tell = () => {
    const seconds = Math.max(0, Math.ceil((due - Date.now()) / 1000));
    $('offline-next').textContent = seconds > 0 ? `Trying again in ${seconds} s…` : 'Trying again…';
  };
  tell();
  countdownTimer = setInterval(tell, 250);
  retryTimer = setTimeout(reconnect, retryDelay);
  retryDelay = Math.min(retryDelay * 2, MOST_RETRY_MS);
}

async function reconnect() {
  clearTimeout(retryTimer);
  clearInterval(countdownTimer);
  $('offline-next').textContent = 'Trying again…';
  try {
    // Whatever happened meanwhile, the page starts again from the whole state.
    shown.seq = 0;
    const answer = await request('GET', '/api/state');
    offline = false;
    retryDelay = FIRST_RETRY_MS;
    document.body.classList.remove('offline');
    $('offline').hidden = true;
    shown.bar = {};
    Object.assign(shown.bar, answer.bar);
    shown.document = answer.document;
    shown.policy = answer.policy;
    shown.prefs = answer.prefs;
    shown.seq = answer.seq;
    writes = Promise.resolve();
    clearError();
    render();
    follow();
  } catch (e) {
    scheduleRetry();
  }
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

function selectionAfterClick(number, extend) {
  const current = shown.document ? shown.document.selection : [];
  if (!extend) {
    return [number];
  }
  return current.includes(number) ? current.filter((n) => n !== number) : [...current, number];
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
  for (const button of document.querySelectorAll('[data-kind]')) {
    button.addEventListener('click', () => act('set', { name: 'ActiveEllipseType', value: button.dataset.kind }));
  }
  $('reverse').addEventListener('click', () => act('set', { name: 'ClockwiseChecked', value: 1 }));
  $('clockwise').addEventListener('change', (e) =>
    act('set', { name: 'ClockwiseChecked', value: e.target.checked ? 1 : 0 }));
  for (const input of [$('start'), $('end')]) {
    wireAngle(input);
  }
  for (const button of document.querySelectorAll('.step')) {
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
  for (const button of document.querySelectorAll('[data-command]')) {
    button.addEventListener('click', () => act('invoke', { name: button.dataset.command }));
  }
  for (const button of document.querySelectorAll('[data-add]')) {
    button.addEventListener('click', () => act('add', { kind: button.dataset.add }));
  }
  $('undo').addEventListener('click', () => act('undo'));
  $('redo').addEventListener('click', () => act('redo'));
  $('new-document').addEventListener('click', () => act('new'));
  $('close-document').addEventListener('click', () => act('close'));
  $('reconnect').addEventListener('click', () => { retryDelay = FIRST_RETRY_MS; reconnect(); });
  $('drawing').addEventListener('click', (e) => {
    if (!shown.document || offline) {
      return;
    }
    const node = e.target.closest('g.node');
    const nodes = node ? selectionAfterClick(Number(node.id.replace('node-', '')), e.shiftKey) : [];
    act('select', { nodes });
  });
}

wire();
enqueue(() => read()).then(() => {
  if (!offline) {
    follow();
  }
});
