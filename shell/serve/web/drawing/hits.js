// SPDX-License-Identifier: Apache-2.0
// What is under the pointer: the node, through a grid rather than an element per node, the
// handle, and the bar's angle a handle is dragged to.
import { HANDLE_RADIUS } from './style.js';

const HIT_TOLERANCE = 4;
const SNAP_DEGREES = 15;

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
      if (i <= best) {
        continue;
      }
      const dx = (x - n.cx[i]) / (n.rx[i] + slack);
      const dy = (y - n.cy[i]) / (n.ry[i] + slack);
      const inside = n.kind[i] === 0 ? Math.abs(dx) <= 1 && Math.abs(dy) <= 1 : dx * dx + dy * dy <= 1;
      if (inside) {
        best = i;
      }
    }
    return best;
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
