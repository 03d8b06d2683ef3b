// SPDX-License-Identifier: Apache-2.0
// The drawing's pointer and keyboard: a click selects, Shift-click adds or removes, a drag on the
// background pans, a drag of a handle sets that angle; the keys move through the shapes, select
// them and zoom.

const BAR_NAMES = { start: 'StartingAngle', end: 'EndingAngle' };
// A press that moves further than this is a pan, not a click.
const PAN_THRESHOLD = 4;

export class Input {
  /** `drawing` is the Drawing it serves: its nodes, viewport, hits, actions and redraws. */
  constructor(drawing) {
    this.drawing = drawing;
    // The handle being dragged ({index, which, x, y, gesture, preview, sent}), or null.
    this.drag = null;
    // A press on the background that has not yet become a pan or a click, or null.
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

  localPoint(event) {
    const box = this.drawing.canvas.getBoundingClientRect();
    return [event.clientX - box.left, event.clientY - box.top];
  }

  wire(canvas) {
    const d = this.drawing;
    canvas.addEventListener('pointerdown', (event) => {
      if (event.button !== 0 || !d.document || !d.enabled) {
        return;
      }
      const [x, y] = this.localPoint(event);
      const handle = d.handleAt(x, y);
      this.keyboardFocus = false;
      canvas.setPointerCapture(event.pointerId);
      if (handle) {
        this.gestures += 1;
        this.drag = { ...handle, gesture: `handle-${Date.now()}-${this.gestures}`, preview: null, sent: null };
        return;
      }
      this.press = { x, y, view: { ...d.viewport.view }, panned: false };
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
        if (this.press.panned || Math.hypot(dx, dy) > PAN_THRESHOLD) {
          this.press.panned = true;
          d.viewport.panFrom(this.press.view, dx, dy);
          d.schedule();
        }
        return;
      }
      canvas.style.cursor = d.handleAt(x, y) ? 'grab' : d.nodeAt(x, y) >= 0 ? 'pointer' : 'default';
    });
    canvas.addEventListener('pointerup', (event) => {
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
      if (!press || press.panned) {
        return;
      }
      const i = d.nodeAt(x, y);
      if (i >= 0) {
        d.focusIndex = i;
      }
      if (i < 0) {
        d.actions.select({ nodes: [] });
      } else if (event.shiftKey) {
        d.actions.select({ toggle: [i + 1] });
      } else {
        d.actions.select({ nodes: [i + 1] });
      }
    });
    canvas.addEventListener('pointercancel', () => {
      this.press = null;
      if (this.drag) {
        d.actions.setAngle(BAR_NAMES[this.drag.which], null, this.drag.gesture);
        this.drag = null;
      }
    });
    canvas.addEventListener('wheel', (event) => {
      if (!d.document) {
        return;
      }
      event.preventDefault();
      const [x, y] = this.localPoint(event);
      d.zoom(Math.exp(-event.deltaY / 400), x, y);
    }, { passive: false });
    canvas.addEventListener('keydown', (event) => this.onKey(event));
    canvas.addEventListener('focus', () => {
      this.keyboardFocus = !this.pressed;
      if (d.focusIndex < 0 && d.nodes.count > 0) {
        d.focusIndex = 0;
      }
      d.announce();
      d.schedule();
    });
    canvas.addEventListener('blur', () => d.schedule());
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
    } else if (event.key === 'Escape') {
      if (d.document && d.enabled && n.selectedCount > 0) {
        d.actions.select({ nodes: [] });
      } else {
        handled = false;
      }
    } else if (event.key === '+' || event.key === '=') {
      d.zoom(1.25, width / 2, height / 2);
    } else if (event.key === '-') {
      d.zoom(0.8, width / 2, height / 2);
    } else if (event.key === '0') {
      d.viewport.fitted = true;
      d.fit();
    } else {
      handled = false;
    }
    if (handled) {
      event.preventDefault();
      d.schedule();
    }
  }
}
