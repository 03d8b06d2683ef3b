// SPDX-License-Identifier: Apache-2.0
// The property bar and the toolbar shown from what the page last heard: the kind, the direction,
// the angles, the defaults, undo and redo, each enabled only when it can act.
import { formatAngle, plural } from './format.js';
import { flag, page, value } from './state.js';

const POLICY_NOTES = {
  selection: 'It edits the selection of the active document; every change is undoable.',
  preference: 'It edits the defaults for new ellipses.',
  object: 'It edits an explicit list of ellipse objects.',
  none: 'No policy is held.',
};

const $ = (id) => document.getElementById(id);

// What the bar's values belong to, in a person's words.
function scopeText() {
  const { document: doc, policy, selectedEllipses } = page.shown;
  if (policy === 'preference' || policy === 'none') {
    return doc ? 'Defaults for new ellipses' : 'No document open';
  }
  if (!doc) {
    return 'No document open';
  }
  return `${plural(selectedEllipses, 'ellipse', 'ellipses')} selected`;
}

// The defaults as the drawing will show them: the bar's angles grow clockwise on the screen, so
// an arc without the direction flag runs clockwise from its start to its end. With the flag it
// runs the other way, and is added with its angles exchanged, as a shape keeps no direction.
function defaultsText(p) {
  if (p.start === p.end) {
    return 'whole ellipse';
  }
  const kind = p.arc ? 'arc' : 'pie';
  const from = formatAngle(p.start);
  const to = formatAngle(p.end);
  return p.clockwise ? `${kind} from ${from}° to ${to}°, counter-clockwise (added as ${to}° to ${from}°)`
    : `${kind} from ${from}° to ${to}°, clockwise`;
}

/** `angles` renders the angle fields; `drawing` is told whether it may be acted on. Returns render(). */
export function createBar({ angles, drawing }) {
  // The bar's controls are fixed in the page, so every render reads the same lists.
  const controls = {
    kinds: document.querySelectorAll('[data-kind]'),
    units: document.querySelectorAll('.unit'),
    steps: document.querySelectorAll('.step'),
    adds: document.querySelectorAll('[data-add]'),
  };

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

  function renderDirection(clockwiseEnabled) {
    // An object has no direction to tick: reversing exchanges its angles. The defaults keep one.
    const forObjects = page.shown.policy === 'selection' || page.shown.policy === 'object';
    const reverse = $('reverse');
    const box = $('clockwise-box');
    reverse.hidden = !forObjects;
    box.hidden = forObjects;
    reverse.disabled = !clockwiseEnabled;
    const clockwise = $('clockwise');
    clockwise.checked = flag('ClockwiseChecked');
    clockwise.disabled = !clockwiseEnabled;
  }

  return function render() {
    const live = !page.offline;
    const itemEnabled = live && flag('EllipseItemEnable');
    const clockwiseEnabled = live && flag('ClockwiseEnable');
    renderKind(itemEnabled);
    renderDirection(clockwiseEnabled);

    angles.render($('start'), itemEnabled);
    angles.render($('end'), itemEnabled);
    for (const unit of controls.units) {
      unit.textContent = value('AngleUnit') === page.shown.units.degrees ? '°' : '';
    }
    for (const step of controls.steps) {
      step.disabled = !itemEnabled;
    }

    $('apply-kind').disabled = !itemEnabled;
    $('apply-angles').disabled = !itemEnabled;
    $('apply-clockwise').disabled = !clockwiseEnabled;

    const doc = page.shown.document;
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
    $('policy').textContent = page.shown.policy;
    $('policy-note').textContent = POLICY_NOTES[page.shown.policy] || '';
    if (page.shown.prefs) {
      $('defaults').textContent = defaultsText(page.shown.prefs);
    }
    drawing.setEnabled(live && Boolean(doc));
  };
}
