// SPDX-License-Identifier: Apache-2.0
// What the browser tests and the page's benchmark read and do on the page, as window.pageTest.
// Loaded only when the page's address asks for it (?test): the page people use carries none of it.
import { barDegrees, FULL_TURN } from './drawing/nodes.js';
import { page } from './state.js';

// How many revisions the timeline keeps.
const KEPT_REVISIONS = 200;

// Revisions and when each was applied and painted, on the page's clock.
const timeline = [];

/** Revision `seq` is applied to what the page shows; its frame follows. */
export function applied(seq) {
  timeline.push({ seq, applied: performance.now(), painted: null });
  if (timeline.length > KEPT_REVISIONS) {
    timeline.splice(0, timeline.length - KEPT_REVISIONS);
  }
}

export function install({ drawing, act, render, revision }) {
  drawing.onPainted((time) => {
    for (let k = timeline.length - 1; k >= 0 && timeline[k].painted === null; k -= 1) {
      timeline[k].painted = time;
    }
  });

  /** Node `number` as drawn: its shape, the bar's angles, whether selected, where on the page. */
  function inspect(number) {
    const i = number - 1;
    const n = drawing.nodes;
    if (i < 0 || i >= n.count) {
      return null;
    }
    const view = drawing.viewport;
    const box = drawing.canvas.getBoundingClientRect();
    const [x, y] = view.toScreen(n.cx[i], n.cy[i]);
    const handle = (which) => {
      const h = drawing.painter.handles.find((k) => k.index === i && k.which === which);
      return h ? [box.left + h.x, box.top + h.y] : null;
    };
    // A point that a click selects the node by: halfway along an open arc's stroke, halfway out
    // along the middle of a pie's slice, halfway out from the middle of anything else.
    const clickPoint = () => {
      const shape = n.shapeOf(i);
      if (shape !== 'arc' && shape !== 'pie') {
        return [box.left + x + n.rx[i] * view.scale * 0.5, box.top + y];
      }
      const span = (((n.end[i] - n.start[i]) % FULL_TURN) + FULL_TURN) % FULL_TURN;
      const [ex, ey] = view.rimPoint(n, i, n.start[i] + span / 2);
      const out = shape === 'arc' ? 1 : 0.5;
      return [box.left + x + (ex - x) * out, box.top + y + (ey - y) * out];
    };
    return {
      shape: n.shapeOf(i),
      start: barDegrees(n.end[i]),
      end: barDegrees(n.start[i]),
      selected: n.selected[i] === 1,
      centre: [box.left + x, box.top + y],
      edge: clickPoint(),
      handles: { start: handle('start'), end: handle('end') },
    };
  }

  /** The numbers of the selected nodes, ascending. */
  function selectedNumbers() {
    const numbers = [];
    for (let i = 0; i < drawing.nodes.count; i += 1) {
      if (drawing.nodes.selected[i]) {
        numbers.push(i + 1);
      }
    }
    return numbers;
  }

  /** Whether every write has been answered and the page has read the revisions the answers named. */
  const settled = () => page.unanswered === 0 && revision() >= page.answered;

  window.pageTest = { page, drawing, act, render, timeline, inspect, selectedNumbers, settled };
}
