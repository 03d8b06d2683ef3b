// SPDX-License-Identifier: Apache-2.0
// The nodes of the document drawn, in typed arrays rather than an object per node, so that a
// hundred thousand are held and walked cheaply.

// The records keep angles in millionths of a degree, counter-clockwise.
export const FULL_TURN = 360000000;

/** The bar's angle (degrees, clockwise) of a record angle (millionths, counter-clockwise). */
export const barDegrees = (recordAngle) => ((FULL_TURN - recordAngle) % FULL_TURN) / 1e6;

/**
 * The nodes of one document, by number - 1, in typed arrays that grow as the document does.
 */
export class NodeStore {
  constructor() {
    this.count = 0;
    this.selectedCount = 0;
    this.reserve(16);
  }

  reserve(capacity) {
    if (this.kind && capacity <= this.kind.length) {
      return;
    }
    const size = Math.max(capacity, this.kind ? this.kind.length * 2 : 0);
    const grow = (Type, old) => {
      const fresh = new Type(size);
      if (old) {
        fresh.set(old.subarray(0, this.count));
      }
      return fresh;
    };
    this.kind = grow(Uint8Array, this.kind);
    this.cx = grow(Float64Array, this.cx);
    this.cy = grow(Float64Array, this.cy);
    this.rx = grow(Float64Array, this.rx);
    this.ry = grow(Float64Array, this.ry);
    this.start = grow(Int32Array, this.start);
    this.end = grow(Int32Array, this.end);
    this.selected = grow(Uint8Array, this.selected);
  }

  /** Every node from FullDocument's columns. */
  setAll(columns, count) {
    this.count = 0;
    this.reserve(count);
    this.count = count;
    this.kind.set(columns.kind);
    this.cx.set(columns.cx);
    this.cy.set(columns.cy);
    this.rx.set(columns.rx);
    this.ry.set(columns.ry);
    this.start.set(columns.start);
    this.end.set(columns.end);
    this.selected.fill(0, 0, count);
    this.selectedCount = 0;
  }

  /** The records of the changed nodes ({number, kind, start, end}), `count` nodes in all. */
  apply(columns, count) {
    this.reserve(count);
    if (count > this.count) {
      this.selected.fill(0, this.count, count);
    }
    this.count = count;
    this.copyRows(columns, ['kind', 'start', 'end']);
  }

  /** The places of the nodes that moved ({number, cx, cy, rx, ry}). */
  place(columns) {
    this.copyRows(columns, ['cx', 'cy', 'rx', 'ry']);
  }

  // Each named column of the records into the rows of the nodes they number.
  copyRows(columns, names) {
    const numbers = columns.number;
    for (const name of names) {
      const from = columns[name];
      const to = this[name];
      for (let k = 0; k < numbers.length; k += 1) {
        to[numbers[k] - 1] = from[k];
      }
    }
  }

  /** The selection from runs of numbers [first, last, ...]. */
  setSelection(runs) {
    this.selected.fill(0, 0, this.count);
    let selected = 0;
    for (let r = 0; r + 1 < runs.length; r += 2) {
      for (let n = runs[r]; n <= runs[r + 1] && n <= this.count; n += 1) {
        this.selected[n - 1] = 1;
        selected += 1;
      }
    }
    this.selectedCount = selected;
  }

  /** The box around every node; infinite when there are none. */
  bounds() {
    let minX = Infinity;
    let minY = Infinity;
    let maxX = -Infinity;
    let maxY = -Infinity;
    for (let i = 0; i < this.count; i += 1) {
      minX = Math.min(minX, this.cx[i] - this.rx[i]);
      maxX = Math.max(maxX, this.cx[i] + this.rx[i]);
      minY = Math.min(minY, this.cy[i] - this.ry[i]);
      maxY = Math.max(maxY, this.cy[i] + this.ry[i]);
    }
    return { minX, minY, maxX, maxY };
  }

  /** 'rect', 'ellipse' (a whole one), 'arc', 'pie' or 'whole-pie'. */
  shapeOf(i) {
    const kind = this.kind[i];
    if (kind === 0) {
      return 'rect';
    }
    const whole = this.start[i] === this.end[i];
    if (kind === 2) {
      return whole ? 'whole-pie' : 'pie';
    }
    return whole ? 'ellipse' : 'arc';
  }

  /** The selection as runs of numbers [first, last, ...], as the server sends it. */
  selectionRuns() {
    const runs = [];
    for (let i = 0; i < this.count; i += 1) {
      if (this.selected[i]) {
        if (runs.length && runs[runs.length - 1] === i) {
          runs[runs.length - 1] = i + 1;
        } else {
          runs.push(i + 1, i + 1);
        }
      }
    }
    return runs;
  }
}
