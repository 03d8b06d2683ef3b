// SPDX-License-Identifier: Apache-2.0
// What is under the pointer: the node, through a grid rather than an element per node, the
// handle, and the bar's angle a handle is dragged to.
import { LARGE_STEP } from '../fields.js';
import { FULL_TURN } from './nodes.js';
import { HANDLE_RADIUS } from './style.js';

const HIT_TOLERANCE = 4;
// Shift snaps a dragged angle to the step Shift gives the bar's arrow keys, so that one modifier
// means one step size everywhere.
const SNAP_DEGREES = LARGE_STEP;

// Whether the ray at `angle` (millionths, counter-clockwise) lies on the arc from `start` to `end`.
function onArc(angle, start, end) {
  const turn = (a) => ((a % FULL_TURN) + FULL_TURN) % FULL_TURN;
  return turn(angle - start) <= turn(end - start);
}

/** Which nodes may lie under a point: a uniform grid of the nodes' bounding boxes. */
class HitGrid {
  constructor(nodes) {
    const n = nodes.count;
    const { minX, minY, maxX, maxY } = nodes.bounds();
    const side = Math.max(1, Math.min(512, Math.ceil(Math.sqrt(n / 2))));
    this.minX = minX;
    this.minY = minY;
    this.side = side;
    this.cellW = Math.max((maxX - minX) / side, 1e-9);
    this.cellH = Math.max((maxY - minY) / side, 1e-9);
    this.cells = new Array(side * side);
    this.large = [];
    for (let i = 0; i < n; i += 1) {
      const [c0, r0] = this.cellOf(nodes.cx[i] - nodes.rx[i], nodes.cy[i] - nodes.ry[i]);
      const [c1, r1] = this.cellOf(nodes.cx[i] + nodes.rx[i], nodes.cy[i] + nodes.ry[i]);
      // A node over many cells is tried at every point instead of being written into each.
      if ((c1 - c0 + 1) * (r1 - r0 + 1) > 64) {
        this.large.push(i);
        continue;
      }
      for (let r = r0; r <= r1; r += 1) {
        for (let c = c0; c <= c1; c += 1) {
          const at = r * side + c;
          (this.cells[at] || (this.cells[at] = [])).push(i);
        }
      }
    }
  }

  cellOf(x, y) {
    const clamp = (v) => Math.max(0, Math.min(this.side - 1, v));
    return [clamp(Math.floor((x - this.minX) / this.cellW)), clamp(Math.floor((y - this.minY) / this.cellH))];
  }

  /** The nodes whose boxes may hold (x, y) give or take `slack`, in no particular order. */
  near(x, y, slack) {
    const [c0, r0] = this.cellOf(x - slack, y - slack);
    const [c1, r1] = this.cellOf(x + slack, y + slack);
    const found = this.large.slice();
    for (let r = r0; r <= r1; r += 1) {
      for (let c = c0; c <= c1; c += 1) {
        const cell = this.cells[r * this.side + c];
        if (cell) {
          found.push(...cell);
        }
      }
    }
    return found;
  }
}

export class Hits {
  constructor(nodes, viewport) {
    this.nodes = nodes;
    this.viewport = viewport;
    this.grid = null;
  }

  /** The nodes moved, came or went: the grid is built again at the next hit test. */
  invalidate() {
    this.grid = null;
  }

  /** The topmost node at (sx, sy) on screen, or -1. */
  nodeAt(sx, sy) {
    const n = this.nodes;
    if (n.count === 0) {
      return -1;
    }
    if (!this.grid) {
      this.grid = new HitGrid(n);
    }
    const [x, y] = this.viewport.toDocument(sx, sy);
    const slack = HIT_TOLERANCE / this.viewport.scale;
    let best = -1;
    for (const i of this.grid.near(x, y, slack)) {
      if (i > best && this.hit(i, x, y, slack)) {
        best = i;
      }
    }
    return best;
  }

  /**
   * Whether document point (x, y) is on node i, give or take `slack`: a rectangle or a whole
   * ellipse anywhere inside, a pie inside its slice, an open arc only along its stroke.
   */
  hit(i, x, y, slack) {
    const n = this.nodes;
    const dx = (x - n.cx[i]) / (n.rx[i] + slack);
    const dy = (y - n.cy[i]) / (n.ry[i] + slack);
    const shape = n.shapeOf(i);
    if (shape === 'rect') {
      return Math.abs(dx) <= 1 && Math.abs(dy) <= 1;
    }
    if (dx * dx + dy * dy > 1) {
      return false;
    }
    if (shape === 'ellipse' || shape === 'whole-pie') {
      return true;
    }
    const ox = x - n.cx[i];
    const oy = y - n.cy[i];
    const angle = Math.round((Math.atan2(oy, ox) * 180 / Math.PI) * 1e6);
    if (shape === 'pie') {
      return Math.hypot(ox, oy) <= slack || onArc(angle, n.start[i], n.end[i]);
    }
    // The distance from the rim along the ray through the point, and the arc's two ends.
    const c = Math.cos(Math.atan2(oy, ox));
    const s = Math.sin(Math.atan2(oy, ox));
    const rim = 1 / Math.hypot(c / n.rx[i], s / n.ry[i]);
    if (Math.abs(Math.hypot(ox, oy) - rim) <= slack && onArc(angle, n.start[i], n.end[i])) {
      return true;
    }
    return [n.start[i], n.end[i]].some((end) => {
      const t = (end / 1e6) * Math.PI / 180;
      const r = 1 / Math.hypot(Math.cos(t) / n.rx[i], Math.sin(t) / n.ry[i]);
      return Math.hypot(ox - r * Math.cos(t), oy - r * Math.sin(t)) <= slack;
    });
  }

  /** The nodes wholly inside the screen box with corners (sx0, sy0) and (sx1, sy1), in order. */
  nodesIn(sx0, sy0, sx1, sy1) {
    const n = this.nodes;
    const [ax, ay] = this.viewport.toDocument(sx0, sy0);
    const [bx, by] = this.viewport.toDocument(sx1, sy1);
    const [x0, x1] = [Math.min(ax, bx), Math.max(ax, bx)];
    const [y0, y1] = [Math.min(ay, by), Math.max(ay, by)];
    const inside = [];
    for (let i = 0; i < n.count; i += 1) {
      if (n.cx[i] - n.rx[i] >= x0 && n.cx[i] + n.rx[i] <= x1 && n.cy[i] - n.ry[i] >= y0 && n.cy[i] + n.ry[i] <= y1) {
        inside.push(i);
      }
    }
    return inside;
  }

  /** The handle painted last of those at (sx, sy), or null. */
  handleAt(handles, sx, sy) {
    for (let k = handles.length - 1; k >= 0; k -= 1) {
      const h = handles[k];
      if (Math.hypot(h.x - sx, h.y - sy) <= HANDLE_RADIUS + 3) {
        return h;
      }
    }
    return null;
  }

  /** The bar's angle, in degrees, of the pointer at (sx, sy) seen from node i's centre. */
  barAngleAt(i, sx, sy, snap) {
    const [x, y] = this.viewport.toDocument(sx, sy);
    const degrees = Math.atan2(y - this.nodes.cy[i], x - this.nodes.cx[i]) * 180 / Math.PI;
    const bar = ((-degrees % 360) + 360) % 360;
    const step = snap ? SNAP_DEGREES : 1;
    return (Math.round(bar / step) * step) % 360;
  }
}
