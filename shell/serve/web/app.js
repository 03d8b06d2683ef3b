// The page's behaviour: reads the bar through the server, writes it back, follows the live events.
'use strict';

const PROPERTY_NAMES = [
  'ActiveEllipseType', 'EllipseItemEnable', 'EllipseTypeBlank', 'PieTypeBlank', 'ArcTypeBlank',
  'ClockwiseChecked', 'ClockwiseEnable', 'StartingAngle', 'StartingAngleBlank', 'EndingAngle',
  'EndingAngleBlank', 'MinStartingEndingAngle', 'MaxStartingEndingAngle', 'AngleUnit',
];
const POLICY_NOTES = {
  selection: 'policy: the selection of the active document, every change undoable',
  preference: 'policy: the defaults for new ellipses',
  object: 'policy: an explicit list of ellipse objects',
  none: '(no policy is held)',
};
const ANGLE_UNIT_DEGREES = 11;
const KEPT_NOTIFICATIONS = 200;

const $ = (id) => document.getElementById(id);

// What the page last heard: the bar's values by name, and the rest of the state.
const shown = { bar: {}, document: null, policy: '', prefs: null };

function showError(error) {
  const box = $('error');
  box.textContent = String(error && error.message ? error.message : error);
  box.hidden = false;
}

function clearError() {
  $('error').hidden = true;
  $('error').textContent = '';
}

// Revisions and when each was applied and painted, for the page's benchmark.
const timeline = [];
window.pageTimeline = timeline;

const transport = createTransport({
  scene(scene) {
    shown.bar = { ...scene.bar };
    takeSurroundings(scene);
    drawing.setDocument(scene.document);
    note(scene.seq);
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
    note(change.seq);
    render();
  },
  connection(live) {
    $('connection').textContent = live ? 'live' : 'disconnected (retrying)';
    $('connection').classList.toggle('live', live);
  },
  error: showError,
});

function takeSurroundings(state) {
  shown.policy = state.policy;
  shown.prefs = state.prefs;
  shown.document = state.document === null ? null
    : state.document.full || !shown.document || shown.document.number !== state.document.number
      ? { number: state.document.number, undo: state.document.undo, redo: state.document.redo }
      : { ...shown.document, undo: state.document.undo, redo: state.document.redo };
}

function note(seq) {
  timeline.push({ seq, applied: performance.now(), painted: null });
  if (timeline.length > 200) {
    timeline.splice(0, timeline.length - 200);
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

// A change the user asked for; its effects come back through the event stream.
function act(action, body = {}) {
  return transport.post(action, body).then(clearError, showError);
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

function renderKind(enabled) {
  let anyBlank = false;
  for (const button of document.querySelectorAll('[data-kind]')) {
    const blank = flag(button.dataset.blank);
    anyBlank = anyBlank || blank;
    button.setAttribute('aria-pressed', String(!blank && value('ActiveEllipseType') === button.dataset.kind));
    button.disabled = !enabled;
  }
  $('kind-mixed').hidden = !anyBlank;
}

function renderAngle(input, enabled) {
  const blank = flag(input.dataset.blank);
  input.disabled = !enabled;
  input.min = value('MinStartingEndingAngle');
  input.max = value('MaxStartingEndingAngle');
  input.classList.toggle('blank', blank);
  input.placeholder = blank ? 'mixed' : '';
  // A field being typed in keeps what the user typed until it is committed.
  if (document.activeElement === input && input.dataset.editing === 'true') {
    return;
  }
  input.value = blank ? '' : formatAngle(value(input.dataset.property));
}

function renderNotificationsHeader() {
  $('policy').textContent = shown.policy;
  $('policy-note').textContent = POLICY_NOTES[shown.policy] || '';
  const p = shown.prefs;
  if (p) {
    const kind = p.start === p.end ? 'whole ellipse' : p.arc ? 'arc' : 'pie';
    $('defaults').textContent =
      `${kind}, starting ${formatAngle(p.start)}°, ending ${formatAngle(p.end)}°, ` +
      (p.clockwise ? 'clockwise' : 'counter-clockwise');
  }
}

function render() {
  const itemEnabled = flag('EllipseItemEnable');
  const clockwiseEnabled = flag('ClockwiseEnable');
  renderKind(itemEnabled);

  const clockwise = $('clockwise');
  clockwise.checked = flag('ClockwiseChecked');
  // The direction has no blank property: objects carry none, so it is never shown mixed.
  clockwise.indeterminate = false;
  clockwise.disabled = !clockwiseEnabled;

  renderAngle($('start'), itemEnabled);
  renderAngle($('end'), itemEnabled);
  for (const unit of document.querySelectorAll('.unit')) {
    unit.textContent = value('AngleUnit') === ANGLE_UNIT_DEGREES ? '°' : '';
  }

  $('apply-kind').disabled = !itemEnabled;
  $('apply-angles').disabled = !itemEnabled;
  $('apply-clockwise').disabled = !clockwiseEnabled;

  const doc = shown.document;
  $('undo').disabled = !doc || doc.undo === 0;
  $('redo').disabled = !doc || doc.redo === 0;
  $('close-document').disabled = !doc;
  for (const button of document.querySelectorAll('[data-add]')) {
    button.disabled = !doc;
  }
  renderNotificationsHeader();
  drawing.setEnabled(Boolean(doc));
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

function commitAngle(input) {
  input.dataset.editing = 'false';
  const text = input.value.trim();
  // A number field gives no text for what it cannot read as a number.
  if (input.validity.badInput) {
    showError(`${input.dataset.property}: what was typed is not a number`);
    render();
    return;
  }
  if (text === '') {
    render();
    return;
  }
  const number = Number(text);
  if (!Number.isFinite(number)) {
    showError(`${input.dataset.property}: "${text}" is not a number`);
    render();
    return;
  }
  act('set', { name: input.dataset.property, value: number });
}

function wire() {
  for (const button of document.querySelectorAll('[data-kind]')) {
    button.addEventListener('click', () => act('set', { name: 'ActiveEllipseType', value: button.dataset.kind }));
  }
  $('clockwise').addEventListener('change', (e) =>
    act('set', { name: 'ClockwiseChecked', value: e.target.checked ? 1 : 0 }));
  for (const input of [$('start'), $('end')]) {
    // What is typed commits on Enter or on leaving the field; Escape gives back what the bar shows.
    // The field's own change event is not used: it compares with the text it last committed
    // itself, not with what the bar has shown since.
    input.addEventListener('input', () => { input.dataset.editing = 'true'; });
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        commitAngle(input);
      } else if (e.key === 'Escape') {
        input.dataset.editing = 'false';
        render();
      }
    });
    input.addEventListener('blur', () => {
      if (input.dataset.editing === 'true') {
        commitAngle(input);
      }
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
}

wire();
transport.start().catch(showError);
