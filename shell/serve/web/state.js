// SPDX-License-Identifier: Apache-2.0
// Everything the page holds that changes, in one place: what it last heard from the server, what
// the person is doing in the bar, and what is on its way to the server.

// What each angle field holds beyond its text: whether the text is the person's, not yet
// committed; the note beside it; the merge key of the run of steps it is in; the value the field
// shows for its last write (`sent`) until the page has read the event of that write (`awaited`),
// and how many of its writes are still unanswered (`inflight`).
export function freshField() {
  return { editing: false, note: '', refused: false, limit: null, run: null, sent: null, inflight: 0, awaited: 0 };
}

// 64 random bits naming this load of the page in this tab.
function loadName() {
  const bits = new Uint32Array(2);
  globalThis.crypto.getRandomValues(bits);
  return Array.from(bits, (word) => word.toString(16).padStart(8, '0')).join('');
}

export const page = {
  // What the page last heard: the bar's values by name, and the rest of the state.
  // The property names (in the map's order) and the unit codes come with the scene, from the server.
  shown: { bar: {}, document: null, policy: '', prefs: null, selectedEllipses: 0, properties: [], units: {} },
  // What the bar's values belong to: its policy, the document and the selection. A note or an
  // error is about one scope and goes when it changes.
  scope: null,
  // The field the error line is about, or null when it is about the page as a whole.
  errorAbout: null,
  // Whether the server is gone, and the timer of the banner's countdown to the next try.
  offline: false,
  countdown: null,
  // Each angle field's state (freshField), by its input element.
  fields: new Map(),
  // The merge keys of runs of steps and of handle drags start with the page load's own name, so
  // that a run merges only with its own steps: never with a run of another tab or of an earlier
  // load of the page, whose counts start at the same numbers.
  load: loadName(),
  // How many runs of steps this page has begun.
  runs: 0,
  // The last write on its way: each waits for the one before; how many are unanswered, and the
  // newest revision an answer named.
  writes: Promise.resolve(),
  unanswered: 0,
  answered: 0,
  // A handle drag's angles: whether one is on its way, and the newest waiting.
  gesture: { busy: false, next: null },
};

/** The bar's value of `name` as last heard, or undefined. */
export const value = (name) => (page.shown.bar[name] ? page.shown.bar[name].value : undefined);
export const flag = (name) => Boolean(value(name));

export function limits() {
  return { min: value('MinStartingEndingAngle'), max: value('MaxStartingEndingAngle') };
}
