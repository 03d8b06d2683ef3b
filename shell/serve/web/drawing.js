// SPDX-License-Identifier: Apache-2.0
// The drawing of the active document on a canvas: nodes held in typed arrays, painted in one
// pass, hit-tested through a grid rather than an element per node, with handles on the selected
// ellipses' angles and a keyboard path through the nodes for those who do not use a mouse.
'use strict';

const FULL_TURN = 360000000;
const STYLES = {
  ellipse: { stroke: '#2f5d8a', fill: '#d9e6f2' },
  arc: { stroke: '#7b3f98', fill: null },
  pie: { stroke: '#2e7d4f', fill: '#d5ebdc' },
  rect: { stroke: '#6d6d6d', fill: '#ececec' },
};
const HIGHLIGHT = '#c26a00';
const FOCUS = '#1d4ed8';
const GUIDE = '#cfcabd';
const BACKGROUND = '#fbfaf6';
// A colour as the canvas's pixels hold it, read as one little-endian 32-bit word: RGBA.
const pixelOf = (hex) => (0xff000000 | (parseInt(hex.slice(5, 7), 16) << 16) |
                          (parseInt(hex.slice(3, 5), 16) << 8) | parseInt(hex.slice(1, 3), 16)) >>> 0;
const PIXELS = {
  background: pixelOf(BACKGROUND),
  highlight: pixelOf(HIGHLIGHT),
  ellipse: pixelOf(STYLES.ellipse.stroke),
  arc: pixelOf(STYLES.arc.stroke),
  pie: pixelOf(STYLES.pie.stroke),
  rect: pixelOf(STYLES.rect.stroke),
};
// Below this radius on screen a node is a block of its colour: its outline would not show.
const BLOCK_RADIUS = 3;
// Past this many visible nodes the picture is painted by kind in a few paths, losing the stacking
// of overlapping nodes of different kinds, so that a hundred thousand still paint in a frame.
const DETAIL_LIMIT = 3000;
// Handles are shown on at most this many selected ellipses, and only where the ellipse is large
// enough on screen to aim at a point of its rim.
const HANDLE_LIMIT = 2000;
const HANDLE_MIN_RADIUS = 8;
// Below this radius on screen a node is drawn without its guide, angle dots and selection box,
// which would only blur it.
const DETAIL_RADIUS = 12;
const HANDLE_RADIUS = 6;
const HIT_TOLERANCE = 4;
const MARGIN = 40;
const SNAP_DEGREES = 15;

/** The bar's angle (degrees, clockwise) of a record angle (millionths, counter-clockwise). */
const barDegrees = (recordAngle) => ((FULL_TURN - recordAngle) % FULL_TURN) / 1e6;
const formatDegrees = (degrees) => String(Math.round(degrees * 1e6) / 1e6);
// Counts as the page's language writes them ("10,000" on this English page), shared with app.js.
const formatCount = (count) => count.toLocaleString(document.documentElement.lang || undefined);

/**
 * The nodes of one document, by number - 1, in typed arrays that grow as the document does.
 */
class NodeStore {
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
    const numbers = columns.number;
    for (let k = 0; k < numbers.length; k += 1) {
      const i = numbers[k] - 1;
      this.kind[i] = columns.kind[k];
      this.start[i] = columns.start[k];
      this.end[i] = columns.end[k];
    }
  }

  /** The places of the nodes that moved ({number, cx, cy, rx, ry}). */
  place(columns) {
    const numbers = columns.number;
    for (let k = 0; k < numbers.length; k += 1) {
      const i = numbers[k] - 1;
      this.cx[i] = columns.cx[k];
      this.cy[i] = columns.cy[k];
      this.rx[i] = columns.rx[k];
      this.ry[i] = columns.ry[k];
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

/**
 * The drawing. `elements` holds the canvas, a caption and a polite live region; `actions` holds
 * select(body), which sends a selection ({nodes}, {toggle}, {all}), and setAngle(name, degrees,
 * gesture), which writes a bar angle as a typed value would, `gesture` naming the handle drag it
 * belongs to (null once it ended). Call setDocument with a whole document or null, applyChange
 * with a document change; both redraw at the next frame.
 */
class Drawing {
  constructor(elements, actions) {
    this.canvas = elements.canvas;
    this.caption = elements.caption;
    this.live = elements.live;
    this.actions = actions;
    this.ctx = this.canvas.getContext('2d');
    this.nodes = new NodeStore();
    this.document = null;
    this.enabled = true;
    this.view = { scale: 1, ox: 0, oy: 0 };
    this.fitted = true;
    this.grid = null;
    this.handles = [];
    this.focusIndex = -1;
    this.drag = null;
    this.press = null;
    this.gestures = 0;
    this.frame = 0;
    this.paintListeners = [];
    this.tooLarge = false;
    this.keyboardFocus = true;
    this.wire();
    new ResizeObserver(() => this.resize()).observe(this.canvas.parentElement);
    this.resize();
  }

  // ---- the model ----

  setDocument(doc) {
    this.document = doc ? { number: doc.number, undo: doc.undo, redo: doc.redo } : null;
    if (doc) {
      this.nodes.setAll(doc.nodes, doc.count);
      this.nodes.setSelection(doc.selection);
    } else {
      this.nodes.count = 0;
      this.nodes.selectedCount = 0;
    }
    this.focusIndex = Math.min(this.focusIndex, this.nodes.count - 1);
    this.grid = null;
    this.fitted = true;
    this.fit();
    this.changed();
  }

  /** False when the change is for another document than the one drawn (the caller resyncs). */
  applyChange(change) {
    if (change === null || change.full) {
      this.setDocument(change);
      return true;
    }
    if (!this.document || change.number !== this.document.number) {
      return false;
    }
    this.document.undo = change.undo;
    this.document.redo = change.redo;
    const before = this.nodes.count;
    this.nodes.apply(change.nodes || { number: [] }, change.count);
    if (change.places) {
      this.nodes.place(change.places);
    }
    const moved = change.count !== before || Boolean(change.places);
    if (change.selection) {
      this.nodes.setSelection(change.selection);
    } else if (change.count < before) {
      this.nodes.setSelection(this.selectionRuns());
    }
    if (moved) {
      this.grid = null;
      if (this.fitted) {
        this.fit();
      }
    }
    this.focusIndex = Math.min(this.focusIndex, this.nodes.count - 1);
    this.changed();
    return true;
  }

  selectionRuns() {
    const runs = [];
    for (let i = 0; i < this.nodes.count; i += 1) {
      if (this.nodes.selected[i]) {
        if (runs.length && runs[runs.length - 1] === i) {
          runs[runs.length - 1] = i + 1;
        } else {
          runs.push(i + 1, i + 1);
        }
      }
    }
    return runs;
  }

  setEnabled(enabled) {
    this.enabled = enabled;
    this.canvas.setAttribute('aria-disabled', String(!enabled));
  }

  /** Called with performance.now() once a frame with every change so far has been painted. */
  onPainted(listener) {
    this.paintListeners.push(listener);
  }

  changed() {
    const n = this.nodes;
    this.caption.textContent = !this.document ? 'No document open'
      : `Document ${this.document.number}: ${formatCount(n.count)} ${n.count === 1 ? 'shape' : 'shapes'}, ` +
        `${formatCount(n.selectedCount)} selected` + (this.tooLarge ? '; the drawing is too large to lay out' : '');
    this.schedule();
  }

  // ---- the view ----

  resize() {
    const box = this.canvas.parentElement.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    this.width = Math.max(1, Math.floor(box.width));
    this.height = Math.max(1, Math.floor(box.height));
    this.canvas.width = Math.floor(this.width * ratio);
    this.canvas.height = Math.floor(this.height * ratio);
    this.canvas.style.width = `${this.width}px`;
    this.canvas.style.height = `${this.height}px`;
    this.ratio = ratio;
    // Not under a pointer that is pressed: the shape being dragged must stay where it is.
    if (this.fitted && !this.drag && !this.press) {
      this.fit();
    }
    this.schedule();
  }

  /** Shows every node, at no more than actual size. */
  fit() {
    const b = this.nodes.bounds();
    this.tooLarge = this.nodes.count > 0 &&
      ![b.minX, b.minY, b.maxX, b.maxY, b.maxX - b.minX, b.maxY - b.minY].every(Number.isFinite);
    if (this.nodes.count === 0 || this.tooLarge) {
      this.view = { scale: 1, ox: this.width / 2, oy: this.height / 2 };
      return;
    }
    const w = Math.max(b.maxX - b.minX, 1e-9);
    const h = Math.max(b.maxY - b.minY, 1e-9);
    const scale = Math.min(1, (this.width - 2 * MARGIN) / w, (this.height - 2 * MARGIN) / h);
    const s = scale > 0 ? scale : 1;
    this.view = {
      scale: s,
      ox: this.width / 2 - ((b.minX + b.maxX) / 2) * s,
      oy: this.height / 2 + ((b.minY + b.maxY) / 2) * s,
    };
  }

  zoom(factor, x, y) {
    const v = this.view;
    const scale = Math.min(64, Math.max(1e-6, v.scale * factor));
    const f = scale / v.scale;
    this.view = { scale, ox: x - (x - v.ox) * f, oy: y - (y - v.oy) * f };
    this.fitted = false;
    this.schedule();
  }

  toScreen(x, y) {
    return [x * this.view.scale + this.view.ox, this.view.oy - y * this.view.scale];
  }

  toDocument(sx, sy) {
    return [(sx - this.view.ox) / this.view.scale, (this.view.oy - sy) / this.view.scale];
  }

  /** The point of node i's rim on the ray at `recordAngle` (millionths, counter-clockwise), on screen. */
  rimPoint(i, recordAngle) {
    const n = this.nodes;
    const theta = (recordAngle / 1e6) * Math.PI / 180;
    const c = Math.cos(theta);
    const s = Math.sin(theta);
    const r = 1 / Math.hypot(c / n.rx[i], s / n.ry[i]);
    return this.toScreen(n.cx[i] + r * c, n.cy[i] + r * s);
  }

  // ---- painting ----

  schedule() {
    if (!this.frame) {
      this.frame = requestAnimationFrame(() => {
        this.frame = 0;
        this.paint();
        const painted = performance.now();
        this.paintListeners.forEach((listener) => listener(painted));
      });
    }
  }

  paint() {
    const ctx = this.ctx;
    ctx.setTransform(this.ratio, 0, 0, this.ratio, 0, 0);
    ctx.fillStyle = BACKGROUND;
    ctx.fillRect(0, 0, this.width, this.height);
    this.handles = [];
    const message = !this.document ? 'No document open'
      : this.tooLarge ? 'The drawing is too large to lay out'
      : this.nodes.count === 0 ? 'No shapes yet: add one above' : null;
    if (message) {
      ctx.fillStyle = '#6b7280';
      ctx.font = '14px "DejaVu Sans", Helvetica, Arial, sans-serif';
      ctx.textAlign = 'center';
      ctx.fillText(message, this.width / 2, this.height / 2);
      return;
    }
    const visible = this.visibleNodes();
    if (visible.length <= DETAIL_LIMIT) {
      for (const i of visible) {
        this.paintNode(i);
      }
    } else {
      this.paintBatched(visible);
    }
    this.paintHandles(visible);
    this.paintFocus();
  }

  visibleNodes() {
    const n = this.nodes;
    const [x0, y1] = this.toDocument(0, 0);
    const [x1, y0] = this.toDocument(this.width, this.height);
    const visible = [];
    for (let i = 0; i < n.count; i += 1) {
      if (n.cx[i] + n.rx[i] >= x0 && n.cx[i] - n.rx[i] <= x1 && n.cy[i] + n.ry[i] >= y0 && n.cy[i] - n.ry[i] <= y1) {
        visible.push(i);
      }
    }
    return visible;
  }

  /** Adds node i's outline to the current path; for an open arc, only the arc. */
  trace(ctx, i, shape) {
    const n = this.nodes;
    const s = this.view.scale;
    const [x, y] = this.toScreen(n.cx[i], n.cy[i]);
    const rx = n.rx[i] * s;
    const ry = n.ry[i] * s;
    if (shape === 'rect') {
      ctx.rect(x - rx, y - ry, 2 * rx, 2 * ry);
      return;
    }
    if (shape === 'ellipse' || shape === 'whole-pie') {
      ctx.moveTo(x + rx, y);
      ctx.ellipse(x, y, rx, ry, 0, 0, 2 * Math.PI);
      return;
    }
    // Record angles are ray angles; the canvas draws by the ellipse's parameter, and on screen y
    // points down, so the parameter's sign turns.
    const param = (angle) => {
      const theta = (angle / 1e6) * Math.PI / 180;
      return -Math.atan2(n.rx[i] * Math.sin(theta), n.ry[i] * Math.cos(theta));
    };
    const [fx, fy] = this.rimPoint(i, n.start[i]);
    if (shape === 'pie') {
      ctx.moveTo(x, y);
      ctx.lineTo(fx, fy);
    } else {
      ctx.moveTo(fx, fy);
    }
    ctx.ellipse(x, y, rx, ry, 0, param(n.start[i]), param(n.end[i]), true);
    if (shape === 'pie') {
      ctx.closePath();
    }
  }

  paintNode(i) {
    const ctx = this.ctx;
    const n = this.nodes;
    const shape = n.shapeOf(i);
    const style = STYLES[shape === 'whole-pie' ? 'pie' : shape];
    const selected = n.selected[i] === 1;
    const s = this.view.scale;
    const [x, y] = this.toScreen(n.cx[i], n.cy[i]);
    const rx = n.rx[i] * s;
    const ry = n.ry[i] * s;
    const stroke = selected ? HIGHLIGHT : style.stroke;
    if (rx < 1.5 && ry < 1.5) {
      ctx.fillStyle = stroke;
      ctx.fillRect(x - 1, y - 1, 2, 2);
      return;
    }
    const large = Math.min(rx, ry) >= DETAIL_RADIUS;
    if (large && (shape === 'arc' || shape === 'pie')) {
      // The ellipse the arc or pie belongs to, faint, so that its angles read against it.
      ctx.beginPath();
      ctx.ellipse(x, y, rx, ry, 0, 0, 2 * Math.PI);
      ctx.setLineDash([3, 3]);
      ctx.strokeStyle = GUIDE;
      ctx.lineWidth = 1;
      ctx.stroke();
      ctx.setLineDash([]);
    }
    ctx.beginPath();
    this.trace(ctx, i, shape);
    if (style.fill) {
      ctx.fillStyle = style.fill;
      ctx.fill();
    }
    ctx.strokeStyle = stroke;
    ctx.lineWidth = shape === 'arc' ? 3 : 2;
    ctx.lineCap = shape === 'arc' ? 'round' : 'butt';
    ctx.lineJoin = 'round';
    ctx.stroke();
    if (shape === 'whole-pie') {
      const [fx, fy] = this.rimPoint(i, n.start[i]);
      ctx.beginPath();
      ctx.moveTo(x, y);
      ctx.lineTo(fx, fy);
      ctx.stroke();
    }
    if (large && (shape === 'arc' || shape === 'pie') && !selected) {
      this.paintDots(i, stroke, 3.5);
    }
    if (large && selected) {
      ctx.setLineDash([6, 4]);
      ctx.strokeStyle = HIGHLIGHT;
      ctx.lineWidth = 1.5;
      ctx.strokeRect(x - rx - 6, y - ry - 6, 2 * rx + 12, 2 * ry + 12);
      ctx.setLineDash([]);
    }
    if (Math.min(rx, ry) >= 10) {
      this.paintBadge(i, x - rx - 4, y - ry - 4, selected);
    }
  }

  /** The bar's starting angle as a filled dot, its ending angle as a hollow one. */
  paintDots(i, stroke, radius) {
    const ctx = this.ctx;
    const n = this.nodes;
    const [sx, sy] = this.rimPoint(i, n.end[i]);
    const [ex, ey] = this.rimPoint(i, n.start[i]);
    ctx.beginPath();
    ctx.arc(sx, sy, radius, 0, 2 * Math.PI);
    ctx.fillStyle = stroke;
    ctx.fill();
    ctx.beginPath();
    ctx.arc(ex, ey, radius, 0, 2 * Math.PI);
    ctx.fillStyle = '#ffffff';
    ctx.fill();
    ctx.lineWidth = 1.5;
    ctx.strokeStyle = stroke;
    ctx.stroke();
  }

  paintBadge(i, x, y, selected) {
    const ctx = this.ctx;
    ctx.beginPath();
    ctx.arc(x, y, 10, 0, 2 * Math.PI);
    ctx.fillStyle = selected ? HIGHLIGHT : '#ffffff';
    ctx.fill();
    ctx.lineWidth = 1.2;
    ctx.strokeStyle = selected ? HIGHLIGHT : '#8a8a8a';
    ctx.stroke();
    ctx.fillStyle = selected ? '#ffffff' : '#444444';
    ctx.font = 'bold 11px "DejaVu Sans", Helvetica, Arial, sans-serif';
    ctx.textAlign = 'center';
    ctx.fillText(String(i + 1), x, y + 4);
  }

  /**
   * Many nodes at once: those a few pixels across as blocks written straight into the pixels,
   * the larger ones by kind in one path each.
   */
  paintBatched(visible) {
    const ctx = this.ctx;
    const n = this.nodes;
    const s = this.view.scale;
    const ratio = this.ratio;
    const width = this.canvas.width;
    const height = this.canvas.height;
    if (!this.pixels || this.pixels.width !== width || this.pixels.height !== height) {
      this.pixels = ctx.createImageData(width, height);
    }
    const px = new Uint32Array(this.pixels.data.buffer);
    px.fill(PIXELS.background);
    const groups = {};
    for (const i of visible) {
      const shape = n.shapeOf(i);
      const kind = shape === 'whole-pie' ? 'pie' : shape;
      const rx = n.rx[i] * s;
      const ry = n.ry[i] * s;
      if (rx < BLOCK_RADIUS && ry < BLOCK_RADIUS) {
        const [x, y] = this.toScreen(n.cx[i], n.cy[i]);
        const x0 = Math.max(0, Math.floor((x - rx) * ratio));
        const x1 = Math.min(width, Math.max(x0 + 1, Math.ceil((x + rx) * ratio)));
        const y0 = Math.max(0, Math.floor((y - ry) * ratio));
        const y1 = Math.min(height, Math.max(y0 + 1, Math.ceil((y + ry) * ratio)));
        const colour = n.selected[i] ? PIXELS.highlight : PIXELS[kind];
        for (let row = y0; row < y1; row += 1) {
          px.fill(colour, row * width + x0, row * width + x1);
        }
        continue;
      }
      const key = kind + (n.selected[i] ? '+' : '');
      this.trace(groups[key] || (groups[key] = new Path2D()), i, shape);
    }
    ctx.putImageData(this.pixels, 0, 0);
    for (const [key, path] of Object.entries(groups)) {
      const style = STYLES[key.replace('+', '')];
      if (style.fill) {
        ctx.fillStyle = style.fill;
        ctx.fill(path);
      }
      ctx.strokeStyle = key.endsWith('+') ? HIGHLIGHT : style.stroke;
      ctx.lineWidth = key.startsWith('arc') ? 2 : 1.5;
      ctx.stroke(path);
    }
  }

  /**
   * Handles on the selected ellipses: the bar's starting angle filled, its ending angle hollow,
   * and an arrowhead beside the ending handle showing the way the bar's angles run.
   */
  paintHandles(visible) {
    const n = this.nodes;
    const s = this.view.scale;
    const ctx = this.ctx;
    for (const i of visible) {
      if (this.handles.length >= 2 * HANDLE_LIMIT) {
        break;
      }
      if (!n.selected[i] || n.kind[i] === 0 || Math.min(n.rx[i], n.ry[i]) * s < HANDLE_MIN_RADIUS) {
        continue;
      }
      const drag = this.drag && this.drag.index === i ? this.drag : null;
      const start = drag && drag.which === 'start' && drag.preview !== null ? drag.preview : n.end[i];
      const end = drag && drag.which === 'end' && drag.preview !== null ? drag.preview : n.start[i];
      const [sx, sy] = this.rimPoint(i, start);
      const [ex, ey] = this.rimPoint(i, end);
      if (start !== end) {
        // Just past the ending handle, the way from the starting one.
        const [px, py] = this.rimPoint(i, end + 4000000);
        this.paintArrow(ex, ey, ex - px, ey - py);
      }
      for (const [which, x, y] of [['end', ex, ey], ['start', sx, sy]]) {
        ctx.beginPath();
        ctx.arc(x, y, HANDLE_RADIUS, 0, 2 * Math.PI);
        ctx.fillStyle = which === 'start' ? HIGHLIGHT : '#ffffff';
        ctx.fill();
        ctx.lineWidth = 2;
        ctx.strokeStyle = which === 'start' ? '#ffffff' : HIGHLIGHT;
        ctx.stroke();
        if (which === 'start') {
          ctx.lineWidth = 1;
          ctx.strokeStyle = HIGHLIGHT;
          ctx.beginPath();
          ctx.arc(x, y, HANDLE_RADIUS + 1.5, 0, 2 * Math.PI);
          ctx.stroke();
        }
        this.handles.push({ index: i, which, x, y });
      }
    }
  }

  paintArrow(x, y, dx, dy) {
    const length = Math.hypot(dx, dy);
    if (!(length > 0)) {
      return;
    }
    const ux = dx / length;
    const uy = dy / length;
    const ctx = this.ctx;
    const tipX = x + ux * (HANDLE_RADIUS + 9);
    const tipY = y + uy * (HANDLE_RADIUS + 9);
    ctx.beginPath();
    ctx.moveTo(tipX, tipY);
    ctx.lineTo(tipX - ux * 8 - uy * 4.5, tipY - uy * 8 + ux * 4.5);
    ctx.lineTo(tipX - ux * 8 + uy * 4.5, tipY - uy * 8 - ux * 4.5);
    ctx.closePath();
    ctx.fillStyle = HIGHLIGHT;
    ctx.fill();
  }

  paintFocus() {
    const i = this.focusIndex;
    // Ringed only while the keyboard moves through the shapes, as a focused control shows its ring.
    if (!this.keyboardFocus || document.activeElement !== this.canvas || i < 0 || i >= this.nodes.count) {
      return;
    }
    const n = this.nodes;
    const s = this.view.scale;
    const [x, y] = this.toScreen(n.cx[i], n.cy[i]);
    const rx = Math.max(n.rx[i] * s, 4);
    const ry = Math.max(n.ry[i] * s, 4);
    const ctx = this.ctx;
    ctx.strokeStyle = FOCUS;
    ctx.lineWidth = 2.5;
    ctx.strokeRect(x - rx - 10, y - ry - 10, 2 * rx + 20, 2 * ry + 20);
  }

  // ---- what is under the pointer ----

  nodeAt(sx, sy) {
    const n = this.nodes;
    if (!this.document || this.tooLarge || n.count === 0) {
      return -1;
    }
    if (!this.grid) {
      this.grid = new HitGrid(n);
    }
    const [x, y] = this.toDocument(sx, sy);
    const slack = HIT_TOLERANCE / this.view.scale;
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

  handleAt(sx, sy) {
    for (let k = this.handles.length - 1; k >= 0; k -= 1) {
      const h = this.handles[k];
      if (Math.hypot(h.x - sx, h.y - sy) <= HANDLE_RADIUS + 3) {
        return h;
      }
    }
    return null;
  }

  /** The bar's angle, in degrees, of the pointer at (sx, sy) seen from node i's centre. */
  barAngleAt(i, sx, sy, snap) {
    const [x, y] = this.toDocument(sx, sy);
    const degrees = Math.atan2(y - this.nodes.cy[i], x - this.nodes.cx[i]) * 180 / Math.PI;
    const bar = ((-degrees % 360) + 360) % 360;
    const step = snap ? SNAP_DEGREES : 1;
    return (Math.round(bar / step) * step) % 360;
  }

  // ---- input ----

  localPoint(event) {
    const box = this.canvas.getBoundingClientRect();
    return [event.clientX - box.left, event.clientY - box.top];
  }

  wire() {
    const canvas = this.canvas;
    canvas.addEventListener('pointerdown', (event) => {
      if (event.button !== 0 || !this.document || !this.enabled) {
        return;
      }
      const [x, y] = this.localPoint(event);
      const handle = this.handleAt(x, y);
      this.keyboardFocus = false;
      canvas.setPointerCapture(event.pointerId);
      if (handle) {
        this.gestures += 1;
        this.drag = { ...handle, gesture: `handle-${Date.now()}-${this.gestures}`, preview: null, sent: null };
        return;
      }
      this.press = { x, y, view: { ...this.view }, panned: false };
    });
    canvas.addEventListener('pointermove', (event) => {
      const [x, y] = this.localPoint(event);
      if (this.drag) {
        this.dragTo(x, y, event.shiftKey);
        return;
      }
      if (this.press) {
        const dx = x - this.press.x;
        const dy = y - this.press.y;
        if (this.press.panned || Math.hypot(dx, dy) > 4) {
          this.press.panned = true;
          this.view = { ...this.press.view, ox: this.press.view.ox + dx, oy: this.press.view.oy + dy };
          this.fitted = false;
          this.schedule();
        }
        return;
      }
      canvas.style.cursor = this.handleAt(x, y) ? 'grab' : this.nodeAt(x, y) >= 0 ? 'pointer' : 'default';
    });
    canvas.addEventListener('pointerup', (event) => {
      const [x, y] = this.localPoint(event);
      if (this.drag) {
        this.dragTo(x, y, event.shiftKey);
        const drag = this.drag;
        this.drag = null;
        this.actions.setAngle(this.barName(drag.which), null, drag.gesture);
        this.schedule();
        return;
      }
      const press = this.press;
      this.press = null;
      if (!press || press.panned) {
        return;
      }
      const i = this.nodeAt(x, y);
      if (i >= 0) {
        this.focusIndex = i;
      }
      if (i < 0) {
        this.actions.select({ nodes: [] });
      } else if (event.shiftKey) {
        this.actions.select({ toggle: [i + 1] });
      } else {
        this.actions.select({ nodes: [i + 1] });
      }
    });
    canvas.addEventListener('pointercancel', () => {
      this.press = null;
      if (this.drag) {
        this.actions.setAngle(this.barName(this.drag.which), null, this.drag.gesture);
        this.drag = null;
      }
    });
    canvas.addEventListener('wheel', (event) => {
      if (!this.document) {
        return;
      }
      event.preventDefault();
      const [x, y] = this.localPoint(event);
      this.zoom(Math.exp(-event.deltaY / 400), x, y);
    }, { passive: false });
    canvas.addEventListener('keydown', (event) => this.onKey(event));
    canvas.addEventListener('focus', () => {
      this.keyboardFocus = !this.press && !this.drag;
      if (this.focusIndex < 0 && this.nodes.count > 0) {
        this.focusIndex = 0;
      }
      this.announce();
      this.schedule();
    });
    canvas.addEventListener('blur', () => this.schedule());
  }

  barName(which) {
    return which === 'start' ? 'StartingAngle' : 'EndingAngle';
  }

  dragTo(x, y, snap) {
    const drag = this.drag;
    const degrees = this.barAngleAt(drag.index, x, y, snap);
    drag.preview = Math.round(((360 - degrees) % 360) * 1e6);
    this.schedule();
    if (degrees !== drag.sent) {
      drag.sent = degrees;
      this.actions.setAngle(this.barName(drag.which), degrees, drag.gesture);
    }
  }

  onKey(event) {
    const n = this.nodes;
    this.keyboardFocus = true;
    const mod = event.ctrlKey || event.metaKey;
    let handled = true;
    if (mod && (event.key === 'a' || event.key === 'A')) {
      if (this.document && this.enabled) {
        this.actions.select({ all: true });
      }
    } else if (mod || event.altKey) {
      handled = false;
    } else if (['ArrowRight', 'ArrowDown', 'ArrowLeft', 'ArrowUp', 'Home', 'End'].includes(event.key)) {
      if (n.count > 0) {
        const last = n.count - 1;
        const i = this.focusIndex;
        this.focusIndex = event.key === 'Home' ? 0 : event.key === 'End' ? last
          : event.key === 'ArrowRight' || event.key === 'ArrowDown' ? Math.min(last, i + 1) : Math.max(0, i - 1);
        this.reveal(this.focusIndex);
        this.announce();
      }
    } else if (event.key === ' ') {
      if (this.focusIndex >= 0 && this.document && this.enabled) {
        const number = this.focusIndex + 1;
        this.actions.select(event.shiftKey ? { toggle: [number] } : { nodes: [number] });
      }
    } else if (event.key === 'Escape') {
      if (this.document && this.enabled && n.selectedCount > 0) {
        this.actions.select({ nodes: [] });
      } else {
        handled = false;
      }
    } else if (event.key === '+' || event.key === '=') {
      this.zoom(1.25, this.width / 2, this.height / 2);
    } else if (event.key === '-') {
      this.zoom(0.8, this.width / 2, this.height / 2);
    } else if (event.key === '0') {
      this.fitted = true;
      this.fit();
      this.schedule();
    } else {
      handled = false;
    }
    if (handled) {
      event.preventDefault();
      this.schedule();
    }
  }

  /** Pans so that node i is in view. */
  reveal(i) {
    const n = this.nodes;
    const [x, y] = this.toScreen(n.cx[i], n.cy[i]);
    const rx = n.rx[i] * this.view.scale;
    const ry = n.ry[i] * this.view.scale;
    if (x - rx < 0 || x + rx > this.width || y - ry < 0 || y + ry > this.height) {
      this.view = { ...this.view, ox: this.view.ox + this.width / 2 - x, oy: this.view.oy + this.height / 2 - y };
      this.fitted = false;
    }
  }

  describe(i) {
    const n = this.nodes;
    const shape = n.shapeOf(i);
    const names = { rect: 'rectangle', ellipse: 'whole ellipse', arc: 'open arc', pie: 'pie', 'whole-pie': 'whole pie' };
    let text = `Shape ${formatCount(i + 1)} of ${formatCount(n.count)}: ${names[shape]}`;
    if (shape === 'arc' || shape === 'pie') {
      text += `, from ${formatDegrees(barDegrees(n.end[i]))}° to ${formatDegrees(barDegrees(n.start[i]))}° clockwise`;
    }
    return text + (n.selected[i] ? ', selected' : ', not selected');
  }

  announce() {
    this.live.textContent = this.focusIndex >= 0 && this.focusIndex < this.nodes.count
      ? this.describe(this.focusIndex) : this.caption.textContent;
  }

  // ---- for tests and benchmarks: what is drawn, and where ----

  /** Node `number` as drawn: its shape, the bar's angles, whether selected, where on the page. */
  inspect(number) {
    const i = number - 1;
    const n = this.nodes;
    if (i < 0 || i >= n.count) {
      return null;
    }
    const box = this.canvas.getBoundingClientRect();
    const [x, y] = this.toScreen(n.cx[i], n.cy[i]);
    const handle = (which) => {
      const h = this.handles.find((k) => k.index === i && k.which === which);
      return h ? [box.left + h.x, box.top + h.y] : null;
    };
    return {
      shape: n.shapeOf(i),
      start: barDegrees(n.end[i]),
      end: barDegrees(n.start[i]),
      selected: n.selected[i] === 1,
      centre: [box.left + x, box.top + y],
      edge: [box.left + x + n.rx[i] * this.view.scale * 0.5, box.top + y],
      handles: { start: handle('start'), end: handle('end') },
    };
  }

  /** The numbers of the selected nodes, ascending. */
  selectedNumbers() {
    const numbers = [];
    for (let i = 0; i < this.nodes.count; i += 1) {
      if (this.nodes.selected[i]) {
        numbers.push(i + 1);
      }
    }
    return numbers;
  }
}
