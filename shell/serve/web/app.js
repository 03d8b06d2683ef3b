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

// What the page last read: the bar's values by name, and the rest of the state.
const shown = { bar: {}, document: null, policy: '', prefs: null, seq: 0 };

// Events are handled one after the other, so that an older read never overwrites a newer one.
let queue = Promise.resolve();
const enqueue = (job) => { queue = queue.then(job).catch(showError); return queue; };

function showError(error) {
  const box = $('error');
  box.textContent = String(error && error.message ? error.message : error);
  box.hidden = false;
}

function clearError() {
  $('error').hidden = true;
  $('error').textContent = '';
}

async function request(method, path, body) {
  const options = { method, headers: {} };
  if (body !== undefined) {
    options.headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(body);
  }
  const response = await fetch(path, options);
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

// A change the user asked for; its effects come back through the event stream.
function act(action, body = {}) {
  return request('POST', `/api/${action}`, body).then(clearError, showError);
}

// Reads `names` through the bar (all of them when none are given), with the document and policy.
async function read(names) {
  const query = names === undefined ? '' : `?names=${encodeURIComponent(names.join(','))}`;
  const state = await request('GET', `/api/state${query}`);
  Object.assign(shown.bar, state.bar);
  shown.document = state.document;
  shown.policy = state.policy;
  shown.prefs = state.prefs;
  // Only a full read covers every event up to the one the server had sent when it answered.
  if (names === undefined) {
    shown.seq = Math.max(shown.seq, state.seq);
  }
  render();
  return state;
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

let drawn = null;

function renderDrawing() {
  const doc = shown.document;
  const svg = !doc ? '<p class="empty">no document open</p>'
    : doc.svg === null ? '<p class="empty">the drawing is too large to lay out</p>'
    : doc.svg.replace(/^<\?xml[^>]*>\s*/, '');
  // Redrawn only when the picture changed, so that a node being clicked is not replaced under the pointer.
  if (svg !== drawn) {
    $('drawing').innerHTML = svg;
    drawn = svg;
  }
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
  renderDrawing();
}

function logEvent(event) {
  const list = $('notifications');
  const item = document.createElement('li');
  item.value = event.seq;
  const source = document.createElement('span');
  source.className = 'source';
  // A line typed at the shell says which document it acted on: the page may show another.
  const where = !('document' in event) ? ''
              : event.document === null ? ' (no document)' : ` (document ${event.document})`;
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
  await read([...new Set(event.names.filter((name) => PROPERTY_NAMES.includes(name)))]);
  shown.seq = Math.max(shown.seq, event.seq);
}

function follow() {
  const stream = new EventSource(`/api/events?after=${shown.seq}`);
  stream.onopen = () => {
    $('connection').textContent = 'live';
    $('connection').classList.add('live');
  };
  stream.onmessage = (message) => enqueue(() => onEvent(JSON.parse(message.data)));
  stream.onerror = () => {
    $('connection').textContent = 'disconnected (retrying)';
    $('connection').classList.remove('live');
    if (stream.readyState === EventSource.CLOSED) {
      setTimeout(() => enqueue(read).then(follow), 1000);
    }
  };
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

function selectionAfterClick(number, extend) {
  const current = shown.document ? shown.document.selection : [];
  if (!extend) {
    return [number];
  }
  return current.includes(number) ? current.filter((n) => n !== number) : [...current, number];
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
  $('drawing').addEventListener('click', (e) => {
    if (!shown.document) {
      return;
    }
    const node = e.target.closest('g.node');
    const nodes = node ? selectionAfterClick(Number(node.id.replace('node-', '')), e.shiftKey) : [];
    act('select', { nodes });
  });
}

wire();
enqueue(read).then(follow);
