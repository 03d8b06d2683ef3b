// SPDX-License-Identifier: Apache-2.0
// Where the document lies on the canvas: the scale and offset between document and screen
// coordinates (y up in the document, down on screen), the fit, the zoom and the pan.

const MARGIN = 40;
const MOST_ZOOM = 64;
const LEAST_ZOOM = 1e-6;

export class Viewport {
  constructor() {
    this.view = { scale: 1, ox: 0, oy: 0 };
    // Whether the view follows the document's bounds (until the person zooms or pans).
    this.fitted = true;
    this.width = 1;
    this.height = 1;
    this.ratio = 1;
  }

  /** The canvas's size in CSS pixels and its device pixel ratio. */
  setSize(width, height, ratio) {
    this.width = width;
    this.height = height;
    this.ratio = ratio;
  }

  /**
   * Shows every node, at no more than actual size. Returns whether the nodes are too far apart
   * to lay out, in which case the view is centred on the origin.
   */
  fit(nodes) {
    const b = nodes.bounds();
    const tooLarge = nodes.count > 0 &&
      ![b.minX, b.minY, b.maxX, b.maxY, b.maxX - b.minX, b.maxY - b.minY].every(Number.isFinite);
    if (nodes.count === 0 || tooLarge) {
      this.view = { scale: 1, ox: this.width / 2, oy: this.height / 2 };
      return tooLarge;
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
    return false;
  }

  zoom(factor, x, y) {
    const v = this.view;
    const scale = Math.min(MOST_ZOOM, Math.max(LEAST_ZOOM, v.scale * factor));
    const f = scale / v.scale;
    this.view = { scale, ox: x - (x - v.ox) * f, oy: y - (y - v.oy) * f };
    this.fitted = false;
  }

  /** The view `from` moved by (dx, dy) screen pixels. */
  panFrom(from, dx, dy) {
    this.view = { ...from, ox: from.ox + dx, oy: from.oy + dy };
    this.fitted = false;
  }

  get scale() {
    return this.view.scale;
  }

  toScreen(x, y) {
    return [x * this.view.scale + this.view.ox, this.view.oy - y * this.view.scale];
  }

  toDocument(sx, sy) {
    return [(sx - this.view.ox) / this.view.scale, (this.view.oy - sy) / this.view.scale];
  }

  /** The point of node i's rim on the ray at `recordAngle` (millionths, counter-clockwise), on screen. */
  rimPoint(nodes, i, recordAngle) {
    const theta = (recordAngle / 1e6) * Math.PI / 180;
    const c = Math.cos(theta);
    const s = Math.sin(theta);
    const r = 1 / Math.hypot(c / nodes.rx[i], s / nodes.ry[i]);
    return this.toScreen(nodes.cx[i] + r * c, nodes.cy[i] + r * s);
  }

  /** Pans so that node i is in view. */
  reveal(nodes, i) {
    const [x, y] = this.toScreen(nodes.cx[i], nodes.cy[i]);
    const rx = nodes.rx[i] * this.view.scale;
    const ry = nodes.ry[i] * this.view.scale;
    if (x - rx < 0 || x + rx > this.width || y - ry < 0 || y + ry > this.height) {
      this.panFrom(this.view, this.width / 2 - x, this.height / 2 - y);
    }
  }

  /** The indices of the nodes whose boxes meet the canvas. */
  visibleNodes(nodes) {
    const n = nodes;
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
}
