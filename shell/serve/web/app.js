// SPDX-License-Identifier: Apache-2.0
// The page's behaviour: the bar, read from the scene and changes the transport brings and written
// back through it, answering the keyboard as a drawing program's property bar does. This module
// puts the others together and wires the page's controls.
import { createBar } from './bar.js';
import { clearError, comeBack, goOffline, setConnection, setRefused, showError } from './connection.js';
import { Drawing } from './drawing.js';
import { createAngleFields, fieldState, isAngleField, resetFields, SMALL_STEP } from './fields.js';
import { plural } from './format.js';
import { logEvent } from './notifications.js';
import { page } from './state.js';
import { createTransport } from './transport.js';
import { createWrites } from './writes.js';

const IS_MAC = /Mac|iPhone|iPad/.test(navigator.platform);
const $ = (id) => document.getElementById(id);

// Tests and benchmarks read what the page holds through hooks that load only when they ask.
const testing = new URLSearchParams(location.search).has('test') ? await import('./testing.js') : null;

function render() {
  bar();
}

// A request the server could not be reached for fails in fetch with a TypeError; anything else
// is the server's answer, said on the page.
function failed(error) {
  if (error instanceof TypeError) {
    setRefused(false);
    offline();
    return;
  }
  if (error && error.status === 403) {
    setRefused(true);
  }
  showError(String(error && error.message ? error.message : error));
}

function offline(retryIn) {
  goOffline(retryIn, { render, lost: resetFields });
}

function takeSurroundings(state) {
  const shown = page.shown;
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
  page.shown.selectedEllipses = count;
}

// What the bar edits: its policy, the document and the selection (read again only when the
// selection may have changed). When it changes, the notes and the error about the last one go.
function followScope(reselected) {
  const doc = page.shown.document;
  const selection = reselected || page.scope === null ? drawing.nodes.selectionRuns().join(',') : page.scope.selection;
  const scope = { policy: page.shown.policy, number: doc ? doc.number : null, selection };
  const last = page.scope;
  page.scope = scope;
  if (last && (last.policy !== scope.policy || last.number !== scope.number || last.selection !== scope.selection)) {
    angles.forgetNotes();
    clearError();
  }
}

const transport = createTransport({
  scene(scene) {
    page.shown.bar = { ...scene.bar };
    page.shown.properties = scene.properties;
    page.shown.units = scene.units;
    takeSurroundings(scene);
    drawing.setDocument(scene.document);
    countSelectedEllipses();
    followScope(true);
    testing?.applied(scene.seq);
    comeBack();
    render();
  },
  change(change) {
    Object.assign(page.shown.bar, change.bar);
    takeSurroundings(change);
    logEvent($('notifications'), change, page.shown.properties);
    if (!drawing.applyChange(change.document)) {
      transport.resync().catch(() => {});
      return;
    }
    const reselected = change.document === null || change.document.full || change.document.selection ||
                       change.document.nodes;
    if (reselected) {
      countSelectedEllipses();
    }
    followScope(Boolean(reselected));
    testing?.applied(change.seq);
    render();
  },
  connection(live, retryIn) {
    if (live) {
      setConnection('Connected', true);
    } else {
      offline(retryIn);
    }
  },
  error: failed,
});

const { act, sendGestureAngle } = createWrites(transport, { failed, clearError });

const drawing = new Drawing(
  { canvas: $('canvas'), caption: $('drawing-caption'), live: $('drawing-live'),
    zoom: { in: $('zoom-in'), out: $('zoom-out'), fit: $('zoom-fit'), level: $('zoom-level') } },
  { select: (body) => act('select', body), remove: () => act('delete'), setAngle: sendGestureAngle });

const angles = createAngleFields({ act, render, revision: () => transport.revision });
const bar = createBar({ angles, drawing });

// Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y (Cmd on macOS) are the document's, wherever the focus is. Text
// the person has typed but not committed is theirs to take back first, and is never committed.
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
    angles.revert(focused);
    if (undo) {
      return;
    }
  }
  if (isAngleField(focused)) {
    fieldState(focused).run = null;
  }
  // Sent even when the page shows nothing to undo: the page may not yet have read the step a
  // write just before made, and the writes reach the server in order.
  if (!page.offline && page.shown.document) {
    act(undo ? 'undo' : 'redo');
  }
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
    angles.wire(input);
  }
  for (const button of document.querySelectorAll('.step')) {
    // The field keeps the focus, so that a run of clicks is one run of steps.
    button.addEventListener('mousedown', (e) => e.preventDefault());
    button.addEventListener('click', () => {
      const input = $(button.dataset.for);
      if (document.activeElement !== input) {
        input.focus();
      }
      angles.step(input, Number(button.dataset.step) * SMALL_STEP);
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
  $('close-document').addEventListener('click', () => {
    // A closed document cannot be opened again, and its undo history goes with it: ask first.
    const doc = page.shown.document;
    const steps = doc ? doc.undo + doc.redo : 0;
    if (steps > 0 && !window.confirm(`Close document ${doc.number}? Its ${plural(steps, 'step', 'steps')} ` +
                                     'of undo history go with it, and closing cannot be undone.')) {
      return;
    }
    act('close');
  });
  $('reconnect').addEventListener('click', () => transport.retryNow());
}

testing?.install({ drawing, act, render, revision: () => transport.revision });
wire();
transport.start().catch(() => {});
