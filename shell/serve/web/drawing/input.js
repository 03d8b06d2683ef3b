// SPDX-License-Identifier: Apache-2.0
// The drawing's pointer and keyboard: a click selects, Shift-click adds or removes, a drag on the
// background draws a selection box (Shift adds what it holds), the wheel or a middle-button drag
// pans, Ctrl+wheel zooms, a drag of a handle sets that angle; the keys move through the shapes,
// select and delete them, pan and zoom.

const BAR_NAMES = { start: 'StartingAngle', end: 'EndingAngle' };
// A press that moves further than this is a box or a pan, not a click.
const DRAG_THRESHOLD = 4;
// Shift+arrow pans by this share of the drawing's width or height.
const PAN_SHARE = 0.125;
// One press of a zoom key or button.
export const ZOOM_STEP = 1.25;
const PAN_KEYS = { ArrowLeft: [1, 0], ArrowRight: [-1, 0], ArrowUp: [0, 1], ArrowDown: [0, -1] };

export class Input {
  /** `drawing` is the Drawing it serves: its nodes, viewport, hits, actions and redraws. */
  constructor(drawing) {
    this.drawing = drawing;
    // The handle being dragged ({index, which, x, y, gesture, preview, sent}), or null.
    this.drag = null;
    // A press on the background ({x, y, view, pan, moved, shift}) that becomes a click, a
    // selection box or (with the middle button) a pan; or null.
    this.press = null;
    this.gestures = 0;
    // Whether the focus ring shows: only while the keyboard moves through the shapes.
    this.keyboardFocus = true;
    this.wire(drawing.canvas);
  }

  /** Whether a pointer is pressed on the drawing. */
  get pressed() {
    return Boolean(this.drag || this.press);
  }

  /** The selection box being drawn, in screen coordinates ({x0, y0, x1, y1}), or null. */
  get box() {
    const p = this.press;
    return p && p.moved && !p.pan ? { x0: p.x, y0: p.y, x1: p.toX, y1: p.toY } : null;
  }

  localPoint(event) {
    const box = this.drawing.canvas.getBoundingClientRect();
    return [event.clientX - box.left, event.clientY - box.top];
  }

  wire(canvas) {
    canvas.addEventListener('pointerdown', (event) => this.onPointerDown(event));
    canvas.addEventListener('pointermove', (event) => this.onPointerMove(event));
    canvas.addEventListener('pointerup', (event) => this.onPointerUp(event));
    canvas.addEventListener('pointercancel', () => this.onPointerCancel());
    // The middle button's own scrolling would fight its pan.
    canvas.addEventListener('auxclick', (event) => event.preventDefault());
    canvas.addEventListener('wheel', (event) => this.onWheel(event), { passive: false });
    canvas.addEventListener('keydown', (event) => this.onKey(event));
    canvas.addEventListener('focus', () => this.onFocus());
    canvas.addEventListener('blur', () => this.drawing.schedule());
  }

  onPointerDown(event) {
    const d = this.drawing;
    const canvas = d.canvas;
    if ((event.button !== 0 && event.button !== 1) || !d.document || !d.enabled) {
      return;
    }
    const [x, y] = this.localPoint(event);
    const handle = event.button === 0 ? d.handleAt(x, y) : null;
    this.keyboardFocus = false;
    canvas.setPointerCapture(event.pointerId);
    if (handle) {
      this.gestures += 1;
      this.drag = { ...handle, gesture: `handle-${Date.now()}-${this.gestures}`, preview: null, sent: null };
      return;
    }
    if (event.button === 1) {
      event.preventDefault();
    }
    this.press = { x, y, toX: x, toY: y, view: { ...d.viewport.view }, pan: event.button === 1, moved: false };
  }

  onPointerMove(event) {
    const d = this.drawing;
    const canvas = d.canvas;
    const [x, y] = this.localPoint(event);
    if (this.drag) {
      this.dragTo(x, y, event.shiftKey);
      return;
    }
    const p = this.press;
    if (p) {
      p.moved = p.moved || Math.hypot(x - p.x, y - p.y) > DRAG_THRESHOLD;
      p.toX = x;
      p.toY = y;
      if (p.moved && p.pan) {
        d.viewport.panFrom(p.view, x - p.x, y - p.y);
      }
      d.schedule();
      return;
    }
    canvas.style.cursor = d.handleAt(x, y) ? 'grab' : d.nodeAt(x, y) >= 0 ? 'pointer' : 'default';
  }

  onPointerUp(event) {
    const d = this.drawing;
    const [x, y] = this.localPoint(event);
    if (this.drag) {
      this.dragTo(x, y, event.shiftKey);
      const drag = this.drag;
      this.drag = null;
      d.actions.setAngle(BAR_NAMES[drag.which], null, drag.gesture);
      d.schedule();
      return;
    }
    const press = this.press;
    this.press = null;
    if (!press || press.pan) {
      return;
    }
    d.schedule();
    if (press.moved) {
      this.selectBox(press, event.shiftKey);
      return;
    }
    const i = d.nodeAt(x, y);
    if (i >= 0) {
      d.focusIndex = i;
    }
    if (i < 0) {
      if (!event.shiftKey) {
        d.actions.select({ nodes: [] });
      }
    } else if (event.shiftKey) {
      d.actions.select({ toggle: [i + 1] });
    } else {
      d.actions.select({ nodes: [i + 1] });
    }
  }

  onPointerCancel() {
    const d = this.drawing;
    this.press = null;
    if (this.drag) {
      d.actions.setAngle(BAR_NAMES[this.drag.which], null, this.drag.gesture);
      this.drag = null;
    }
    d.schedule();
  }

  onWheel(event) {
    const d = this.drawing;
    if (!d.document) {
      return;
    }
    event.preventDefault();
    const [x, y] = this.localPoint(event);
    // A trackpad's pinch arrives as a wheel with Ctrl held.
    if (event.ctrlKey || event.metaKey) {
      d.zoom(Math.exp(-event.deltaY / 400), x, y);
    } else {
      d.pan(-event.deltaX, -event.deltaY);
    }
  }

  onFocus() {
    const d = this.drawing;
    this.keyboardFocus = !this.pressed;
    if (d.focusIndex < 0 && d.nodes.count > 0) {
      d.focusIndex = 0;
    }
    d.announce();
    d.schedule();
  }


  /**
   * Selects the shapes wholly inside the box `press` was dragged over; with `add` (Shift, as for
   * a click) they join the selection instead of replacing it.
   */
  selectBox(press, add) {
    const d = this.drawing;
    const inside = d.hits.nodesIn(press.x, press.y, press.toX, press.toY);
    if (add) {
      const fresh = inside.filter((i) => !d.nodes.selected[i]).map((i) => i + 1);
      if (fresh.length > 0) {
        d.actions.select({ toggle: fresh });
      }
      return;
    }
    d.actions.select({ nodes: inside.map((i) => i + 1) });
  }

  dragTo(x, y, snap) {
    const d = this.drawing;
    const drag = this.drag;
    const degrees = d.hits.barAngleAt(drag.index, x, y, snap);
    drag.preview = Math.round(((360 - degrees) % 360) * 1e6);
    d.schedule();
    if (degrees !== drag.sent) {
      drag.sent = degrees;
      d.actions.setAngle(BAR_NAMES[drag.which], degrees, drag.gesture);
    }
  }

  onKey(event) {
    const d = this.drawing;
    const n = d.nodes;
    const { width, height } = d.viewport;
    this.keyboardFocus = true;
    const mod = event.ctrlKey || event.metaKey;
    let handled = true;
    if (mod && (event.key === 'a' || event.key === 'A')) {
      if (d.document && d.enabled) {
        d.actions.select({ all: true });
      }
    } else if (mod || event.altKey) {
      handled = false;
    } else if (event.shiftKey && event.key in PAN_KEYS) {
      const [dx, dy] = PAN_KEYS[event.key];
      d.pan(dx * width * PAN_SHARE, dy * height * PAN_SHARE);
    } else if (['ArrowRight', 'ArrowDown', 'ArrowLeft', 'ArrowUp', 'Home', 'End'].includes(event.key)) {
      if (n.count > 0) {
        const last = n.count - 1;
        const i = d.focusIndex;
        d.focusIndex = event.key === 'Home' ? 0 : event.key === 'End' ? last
          : event.key === 'ArrowRight' || event.key === 'ArrowDown' ? Math.min(last, i + 1) : Math.max(0, i - 1);
        d.viewport.reveal(n, d.focusIndex);
        d.announce();
      }
    } else if (event.key === ' ') {
      if (d.focusIndex >= 0 && d.document && d.enabled) {
        const number = d.focusIndex + 1;
        d.actions.select(event.shiftKey ? { toggle: [number] } : { nodes: [number] });
      }
    } else if (event.key === 'Delete' || event.key === 'Backspace') {
      if (d.document && d.enabled && n.selectedCount > 0) {
        d.actions.remove();
      }
    } else if (event.key === 'Escape') {
      if (d.document && d.enabled && n.selectedCount > 0) {
        d.actions.select({ nodes: [] });
      } else {
        handled = false;
      }
    } else if (event.key === '+' || event.key === '=') {
      d.zoomCentre(ZOOM_STEP);
    } else if (event.key === '-') {
      d.zoomCentre(1 / ZOOM_STEP);
    } else if (event.key === '0') {
      d.fitAll();
    } else {
      handled = false;
    }
    if (handled) {
      event.preventDefault();
      d.schedule();
    }
  }
}
