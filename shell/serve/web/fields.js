// SPDX-License-Identifier: Apache-2.0
// The bar's two angle fields: typing committed on Enter or on leaving the field, Escape to give
// it back, and steps of the arrow keys, the spin buttons and the wheel applied at once, a run of
// them undone as one step.
import { clearErrorAbout, showError } from './connection.js';
import { angleRefusal, formatAngle, parseAngle } from './format.js';
import { flag, freshField, limits, page, value } from './state.js';

// Arrow keys, the spin buttons and the wheel step by one degree; Shift and Page Up/Down by ten.
export const SMALL_STEP = 1;
export const LARGE_STEP = 10;
// Steps go round: past 359° comes 0°, below 0° comes 359°, as the objects keep an angle anyway.
const TURN_DEGREES = 360;

/**
 * Where a step of `delta` from `base` lands: round the turn into [0°, 360°), then within the
 * limits should they be narrower. Never clamped at 360° and wrapped by the objects afterwards,
 * which would stop a fast run of steps at 0° where a slow one goes on past it.
 */
export function stepTarget(base, delta, { min, max }) {
  const turned = ((base + delta) % TURN_DEGREES + TURN_DEGREES) % TURN_DEGREES;
  return Math.min(max, Math.max(min, Math.round(turned * 1e6) / 1e6));
}

export const isAngleField = (element) => element && element.matches && element.matches('input[role="spinbutton"]');

export function fieldState(input) {
  if (!page.fields.has(input)) {
    page.fields.set(input, freshField());
  }
  return page.fields.get(input);
}

/**
 * What was in flight is lost with the server: every field starts again from the scene, but for
 * text the person typed and has not committed, which stays theirs to commit once it is back.
 */
export function resetFields() {
  for (const state of page.fields.values()) {
    // Typing not yet committed stays: it is the person's, to commit once the server is back.
    Object.assign(state, { run: null, sent: null, inflight: 0, awaited: 0 });
  }
}

/**
 * `act` sends a change, `render` shows the bar again and `revision()` is the last revision the
 * page has read.
 */
export function createAngleFields({ act, render, revision }) {
  const noteOf = (input) => document.getElementById(`${input.id}-note`);

  function setNote(input, note, refused = false) {
    const state = fieldState(input);
    state.note = note;
    state.refused = refused;
    state.limit = null;
    renderNote(input);
  }

  function renderNote(input) {
    const state = fieldState(input);
    const note = noteOf(input);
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

  function commit(input) {
    const state = fieldState(input);
    if (page.offline) {
      // Nowhere to send it: the text stays, to be committed once the server is back.
      setNote(input, 'kept: press Enter once connected');
      return;
    }
    state.editing = false;
    state.run = null;
    const text = input.value.trim();
    if (text === '') {
      render();
      return;
    }
    const number = parseAngle(text);
    if (number === null) {
      const refusal = angleRefusal(text, input.dataset.label);
      setNote(input, refusal.note, true);
      showError(refusal.message, input);
      render();
      return;
    }
    noteLimit(input, number);
    const { min, max } = limits();
    send(input, Math.min(max, Math.max(min, number)), { name: input.dataset.property, value: number });
  }

  // Writes `body` for the field, which shows `shown` until the page has read the write's echo,
  // so that the next step or render starts from what the person saw, not from an older value.
  function send(input, shown, body) {
    const state = fieldState(input);
    state.sent = shown;
    state.inflight += 1;
    input.value = formatAngle(shown);
    input.classList.remove('blank');
    input.placeholder = '';
    act('set', body).then((answer) => {
      state.inflight -= 1;
      state.awaited = Math.max(state.awaited, answer && answer.seq ? answer.seq : 0);
      render();
    });
  }

  // One step of an arrow key, a spin button or the wheel, applied at once. The steps of one run
  // carry one merge key, so that the document's undo takes the run back as one step.
  function step(input, delta) {
    if (input.disabled) {
      return;
    }
    const state = fieldState(input);
    // The field's text is what the person sees: typed, sent and not yet echoed, or the bar's. A
    // mixed field shows none and steps from the first selected ellipse's value, which the bar holds.
    const typed = state.editing ? parseAngle(input.value) : null;
    const base = typed ?? state.sent ?? value(input.dataset.property);
    const target = stepTarget(base, delta, limits());
    setNote(input, '');
    state.editing = false;
    if (target === base && typed === null) {
      return;
    }
    if (state.run === null) {
      page.runs += 1;
      state.run = `${page.load}:${input.dataset.property}#${page.runs}`;
    }
    send(input, target, { name: input.dataset.property, value: target, merge: state.run });
  }

  function renderField(input, enabled) {
    const blank = flag(input.dataset.blank);
    const state = fieldState(input);
    const { min, max } = limits();
    input.disabled = !enabled;
    input.setAttribute('aria-valuemin', min);
    input.setAttribute('aria-valuemax', max);
    // Writes in flight, or what the person typed and has not committed (kept through a lost
    // connection too), keep the field's text until they are done.
    if (state.sent !== null && state.inflight === 0 && revision() >= state.awaited) {
      state.sent = null;
    }
    if (state.editing || state.sent !== null) {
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

  function wire(input) {
    const state = fieldState(input);
    // What is typed commits on Enter or on leaving the field; Escape gives back what the bar shows.
    // The field's own change event is not used: it compares with the text it last committed
    // itself, not with what the bar has shown since.
    input.addEventListener('input', () => {
      state.editing = true;
      state.run = null;
      setNote(input, '');
      clearErrorAbout(input);
    });
    // Each visit to the field starts a new run of steps.
    input.addEventListener('focus', () => { state.run = null; });
    input.addEventListener('keydown', (e) => {
      const steps = { ArrowUp: SMALL_STEP, ArrowDown: -SMALL_STEP, PageUp: LARGE_STEP, PageDown: -LARGE_STEP };
      if (e.key in steps && !e.ctrlKey && !e.metaKey && !e.altKey) {
        e.preventDefault();
        const delta = steps[e.key] * (e.shiftKey && e.key.startsWith('Arrow') ? LARGE_STEP : 1);
        step(input, delta);
      } else if (e.key === 'Enter') {
        commit(input);
      } else if (e.key === 'Escape') {
        revert(input);
      }
    });
    input.addEventListener('blur', () => {
      if (state.editing) {
        commit(input);
      }
    });
    // The wheel steps only the field that has the focus, so that scrolling past the bar changes nothing.
    input.addEventListener('wheel', (e) => {
      if (document.activeElement !== input || e.deltaY === 0) {
        return;
      }
      e.preventDefault();
      step(input, e.deltaY < 0 ? SMALL_STEP : -SMALL_STEP);
    }, { passive: false });
  }

  // The notes beside the fields belong to what the bar edited when they were made.
  function forgetNotes() {
    for (const input of page.fields.keys()) {
      setNote(input, '');
    }
  }

  return { render: renderField, wire, step, revert, forgetNotes };
}
