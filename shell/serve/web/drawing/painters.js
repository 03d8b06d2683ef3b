// SPDX-License-Identifier: Apache-2.0
// Painting the nodes on the canvas in one pass: each node in detail while few are in view, by
// kind in a few paths (the smallest straight into the pixels) when many are, then the handles on
// the selected ellipses and the keyboard's focus ring.
import {
  BACKGROUND, BADGE_FONT, BADGE_PADDING, BADGE_RADIUS, BLOCK_RADIUS, DETAIL_LIMIT, DETAIL_RADIUS, FOCUS, GUIDE,
  HANDLE_LIMIT, HANDLE_MIN_RADIUS, HANDLE_RADIUS, HIGHLIGHT, PIXELS, STYLES,
} from './style.js';

// How far a pixel full of the smallest shapes is coloured: never quite solid, so that a crowd
// reads as a crowd and its selected part as a tint.
const MOST_DENSITY = 0.8;

// One colour channel (at `shift` in a pixel word) of `a` moved towards `b` by `t`.
const mixChannel = (a, b, t, shift) => {
  const ca = (a >>> shift) & 0xff;
  const cb = (b >>> shift) & 0xff;
  return Math.round(ca + (cb - ca) * t) << shift;
};
const mix = (a, b, t) =>
  (0xff000000 | mixChannel(a, b, t, 16) | mixChannel(a, b, t, 8) | mixChannel(a, b, t, 0)) >>> 0;

/** Colours each pixel the smallest shapes covered by how much of it they cover, selected ones in the highlight. */
function blendDensity(px, density) {
  for (let at = 0; at < px.length; at += 1) {
    const other = density.other[at];
    const selected = density.selected[at];
    if (other === 0 && selected === 0) {
      continue;
    }
    let pixel = px[at];
    if (other > 0) {
      pixel = mix(pixel, density.colour[at], Math.min(other, 1) * MOST_DENSITY);
    }
    if (selected > 0) {
      pixel = mix(pixel, PIXELS.highlight, Math.min(selected, 1) * MOST_DENSITY);
    }
    px[at] = pixel;
  }
}

export class Painter {
  constructor(canvas, nodes, viewport) {
    this.canvas = canvas;
    this.ctx = canvas.getContext('2d');
    this.nodes = nodes;
    this.viewport = viewport;
    this.pixels = null;
    this.drag = null;
    // Where the handles were painted last, for hit testing: {index, which, x, y}.
    this.handles = [];
    // The number labels painted last: {index, width, textWidth, room}.
    this.badges = [];
  }

  /**
   * One frame. `scene` holds `message` (a text shown instead of the nodes, or null), `drag` (the
   * handle being dragged, with the angle it previews), `box` (the selection box being dragged, or
   * null) and `focus` (the node to ring, or -1).
   */
  paint(scene) {
    const ctx = this.ctx;
    const { width, height, ratio } = this.viewport;
    this.drag = scene.drag;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.fillStyle = BACKGROUND;
    ctx.fillRect(0, 0, width, height);
    this.handles = [];
    this.badges = [];
    if (scene.message) {
      ctx.fillStyle = '#6b7280';
      ctx.font = '14px "DejaVu Sans", Helvetica, Arial, sans-serif';
      ctx.textAlign = 'center';
      ctx.fillText(scene.message, width / 2, height / 2);
      return;
    }
    const visible = this.viewport.visibleNodes(this.nodes);
    if (visible.length <= DETAIL_LIMIT) {
      for (const i of visible) {
        this.paintNode(i);
      }
    } else {
      this.paintBatched(visible);
    }
    this.paintHandles(visible);
    this.paintFocus(scene.focus);
    this.paintBox(scene.box);
  }

  /** The selection box being dragged, if any. */
  paintBox(box) {
    if (!box) {
      return;
    }
    const ctx = this.ctx;
    const x = Math.min(box.x0, box.x1);
    const y = Math.min(box.y0, box.y1);
    const w = Math.abs(box.x1 - box.x0);
    const h = Math.abs(box.y1 - box.y0);
    ctx.fillStyle = 'rgba(29, 78, 216, 0.08)';
    ctx.fillRect(x, y, w, h);
    ctx.setLineDash([4, 3]);
    ctx.strokeStyle = FOCUS;
    ctx.lineWidth = 1;
    ctx.strokeRect(x + 0.5, y + 0.5, w, h);
    ctx.setLineDash([]);
  }

  rimPoint(i, recordAngle) {
    return this.viewport.rimPoint(this.nodes, i, recordAngle);
  }

  /** Adds node i's outline to the current path; for an open arc, only the arc. */
  trace(ctx, i, shape) {
    const n = this.nodes;
    const s = this.viewport.scale;
    const [x, y] = this.viewport.toScreen(n.cx[i], n.cy[i]);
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
    const s = this.viewport.scale;
    const [x, y] = this.viewport.toScreen(n.cx[i], n.cy[i]);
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
    this.paintBadge(i, x - rx - 4, y - ry - 4, 2 * rx, selected);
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

  /**
   * Node i's number in a label that fits it, at (x, y); none where the label would be wider than
   * the shape (`room` pixels across), which it would hide among its neighbours.
   */
  paintBadge(i, x, y, room, selected) {
    const ctx = this.ctx;
    const text = String(i + 1);
    ctx.font = BADGE_FONT;
    const textWidth = ctx.measureText(text).width;
    const width = Math.max(2 * BADGE_RADIUS, textWidth + 2 * BADGE_PADDING);
    if (width > room) {
      return;
    }
    ctx.beginPath();
    ctx.roundRect(x - width / 2, y - BADGE_RADIUS, width, 2 * BADGE_RADIUS, BADGE_RADIUS);
    ctx.fillStyle = selected ? HIGHLIGHT : '#ffffff';
    ctx.fill();
    ctx.lineWidth = 1.2;
    ctx.strokeStyle = selected ? HIGHLIGHT : '#8a8a8a';
    ctx.stroke();
    ctx.fillStyle = selected ? '#ffffff' : '#444444';
    ctx.textAlign = 'center';
    ctx.fillText(text, x, y + 4);
    this.badges.push({ index: i, width, textWidth, room });
  }

  /**
   * Many nodes at once: those a few pixels across as blocks written straight into the pixels,
   * the larger ones by kind in one path each.
   */
  paintBatched(visible) {
    const ctx = this.ctx;
    const n = this.nodes;
    const s = this.viewport.scale;
    const ratio = this.viewport.ratio;
    const width = this.canvas.width;
    const height = this.canvas.height;
    if (!this.pixels || this.pixels.width !== width || this.pixels.height !== height) {
      this.pixels = ctx.createImageData(width, height);
    }
    const px = new Uint32Array(this.pixels.data.buffer);
    px.fill(PIXELS.background);
    const groups = {};
    const density = this.densityBuffers(width * height);
    for (const i of visible) {
      const shape = n.shapeOf(i);
      const kind = shape === 'whole-pie' ? 'pie' : shape;
      const rx = n.rx[i] * s;
      const ry = n.ry[i] * s;
      if (rx < BLOCK_RADIUS && ry < BLOCK_RADIUS) {
        const [x, y] = this.viewport.toScreen(n.cx[i], n.cy[i]);
        const x0 = Math.max(0, Math.floor((x - rx) * ratio));
        const x1 = Math.min(width, Math.max(x0 + 1, Math.ceil((x + rx) * ratio)));
        const y0 = Math.max(0, Math.floor((y - ry) * ratio));
        const y1 = Math.min(height, Math.max(y0 + 1, Math.ceil((y + ry) * ratio)));
        // A box's outline, so that boxes side by side stay apart rather than merging into one
        // block; a selected one is tinted inside. One too small for an inside adds its area to
        // the pixels it covers, so that a crowd of them shows as a density, not a solid block.
        const selected = n.selected[i] === 1;
        const colour = selected ? PIXELS.highlight : PIXELS[kind];
        if (x1 - x0 < 3 || y1 - y0 < 3) {
          const share = Math.min(1, (Math.PI * rx * ry * ratio * ratio) / ((x1 - x0) * (y1 - y0)));
          const into = selected ? density.selected : density.other;
          for (let row = y0; row < y1; row += 1) {
            for (let at = row * width + x0; at < row * width + x1; at += 1) {
              into[at] += share;
              if (!selected) {
                density.colour[at] = colour;
              }
            }
          }
          density.used = true;
          continue;
        }
        px.fill(colour, y0 * width + x0, y0 * width + x1);
        px.fill(colour, (y1 - 1) * width + x0, (y1 - 1) * width + x1);
        for (let row = y0 + 1; row < y1 - 1; row += 1) {
          px[row * width + x0] = colour;
          px[row * width + x1 - 1] = colour;
          if (selected) {
            px.fill(PIXELS.tint, row * width + x0 + 1, row * width + x1 - 1);
          }
        }
        continue;
      }
      const key = kind + (n.selected[i] ? '+' : '');
      this.trace(groups[key] || (groups[key] = new Path2D()), i, shape);
    }
    if (density.used) {
      blendDensity(px, density);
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

  /** Zeroed buffers of how much of each pixel the smallest shapes cover, kept between frames. */
  densityBuffers(size) {
    if (!this.density || this.density.other.length !== size) {
      this.density = {
        other: new Float32Array(size), selected: new Float32Array(size), colour: new Uint32Array(size), used: false,
      };
    } else if (this.density.used) {
      this.density.other.fill(0);
      this.density.selected.fill(0);
    }
    this.density.used = false;
    return this.density;
  }

  /**
   * Handles on the selected ellipses: the bar's starting angle filled, its ending angle hollow,
   * and an arrowhead beside the ending handle showing the way the bar's angles run.
   */
  paintHandles(visible) {
    const n = this.nodes;
    const s = this.viewport.scale;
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

  paintFocus(i) {
    if (i < 0 || i >= this.nodes.count) {
      return;
    }
    const n = this.nodes;
    const s = this.viewport.scale;
    const [x, y] = this.viewport.toScreen(n.cx[i], n.cy[i]);
    const rx = Math.max(n.rx[i] * s, 4);
    const ry = Math.max(n.ry[i] * s, 4);
    const ctx = this.ctx;
    ctx.strokeStyle = FOCUS;
    ctx.lineWidth = 2.5;
    ctx.strokeRect(x - rx - 10, y - ry - 10, 2 * rx + 20, 2 * ry + 20);
  }
}
