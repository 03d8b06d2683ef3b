// SPDX-License-Identifier: Apache-2.0
// The drawing of the active document on a canvas: nodes held in typed arrays, painted in one
// pass, hit-tested through a grid rather than an element per node, with handles on the selected
// ellipses' angles and a keyboard path through the nodes for those who do not use a mouse.
import { captionText, describe } from './drawing/announce.js';
import { Hits } from './drawing/hits.js';
import { Input, ZOOM_STEP } from './drawing/input.js';
import { NodeStore } from './drawing/nodes.js';
import { Painter } from './drawing/painters.js';
import { Viewport } from './drawing/viewport.js';

/** The zoom as people read it: "100 %", "6.6 %", "0.05 %". */
export function zoomText(scale) {
  const percent = scale * 100;
  return `${percent >= 100 ? Math.round(percent) : Number(percent.toPrecision(2))} %`;
}

/**
 * The drawing. `elements` holds the canvas, a caption, a polite live region and, when given, the
 * zoom's controls (`zoom`: the buttons `in`, `out` and `fit`, and the `level` shown). `actions`
 * holds select(body), which sends a selection ({nodes}, {toggle}, {all}); remove(), which deletes
 * the selected shapes as one undoable step; and setAngle(name, degrees, gesture), which writes a
 * bar angle as a typed value would, `gesture` naming the handle drag it belongs to (null once it
 * ended). Call setDocument with a whole document or null, applyChange with a document change;
 * both redraw at the next frame.
 */
export class Drawing {
  constructor(elements, actions) {
    this.canvas = elements.canvas;
    this.caption = elements.caption;
    this.live = elements.live;
    this.zoomLevel = elements.zoom ? elements.zoom.level : null;
    this.actions = actions;
    this.nodes = new NodeStore();
    this.viewport = new Viewport();
    this.hits = new Hits(this.nodes, this.viewport);
    this.painter = new Painter(this.canvas, this.nodes, this.viewport);
    this.document = null;
    this.enabled = true;
    this.focusIndex = -1;
    this.frame = 0;
    this.paintListeners = [];
    this.tooLarge = false;
    this.input = new Input(this);
    if (elements.zoom) {
      elements.zoom.in.addEventListener('click', () => this.zoomCentre(ZOOM_STEP));
      elements.zoom.out.addEventListener('click', () => this.zoomCentre(1 / ZOOM_STEP));
      elements.zoom.fit.addEventListener('click', () => this.fitAll());
    }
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
    this.hits.invalidate();
    this.viewport.fitted = true;
    this.fit();
    this.changed(true);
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
    const reselected = Boolean(change.selection) || change.count < before;
    if (change.selection) {
      this.nodes.setSelection(change.selection);
    } else if (change.count < before) {
      this.nodes.setSelection(this.nodes.selectionRuns());
    }
    if (moved) {
      this.hits.invalidate();
      if (this.viewport.fitted) {
        this.fit();
      }
    }
    this.focusIndex = Math.min(this.focusIndex, this.nodes.count - 1);
    this.changed(reselected);
    return true;
  }

  setEnabled(enabled) {
    this.enabled = enabled;
    this.canvas.setAttribute('aria-disabled', String(!enabled));
  }

  /** Called with performance.now() once a frame with every change so far has been painted. */
  onPainted(listener) {
    this.paintListeners.push(listener);
  }

  changed(reselected) {
    this.caption.textContent = captionText(this.document, this.nodes, this.tooLarge);
    // Space on a shape is answered once the document has taken the selection: the live region
    // then says the state the shape is in, not the one it was in at the key press.
    if (reselected && document.activeElement === this.canvas) {
      this.announce();
    }
    this.schedule();
  }

  // ---- the view ----

  resize() {
    const box = this.canvas.parentElement.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.floor(box.width));
    const height = Math.max(1, Math.floor(box.height));
    this.canvas.width = Math.floor(width * ratio);
    this.canvas.height = Math.floor(height * ratio);
    this.canvas.style.width = `${width}px`;
    this.canvas.style.height = `${height}px`;
    this.viewport.setSize(width, height, ratio);
    // Not under a pointer that is pressed: the shape being dragged must stay where it is.
    if (this.viewport.fitted && !this.input.pressed) {
      this.fit();
    }
    this.schedule();
  }

  fit() {
    this.tooLarge = this.viewport.fit(this.nodes);
    this.schedule();
  }

  /** Back to the whole document, following it again as it changes. */
  fitAll() {
    this.viewport.fitted = true;
    this.fit();
  }

  zoom(factor, x, y) {
    this.viewport.zoom(factor, x, y);
    this.schedule();
  }

  /** Zoom by `factor` about the middle of the drawing (the zoom buttons and keys). */
  zoomCentre(factor) {
    this.zoom(factor, this.viewport.width / 2, this.viewport.height / 2);
  }

  pan(dx, dy) {
    this.viewport.panFrom(this.viewport.view, dx, dy);
    this.schedule();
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
    const message = !this.document ? 'No document open'
      : this.tooLarge ? 'The drawing is too large to lay out'
      : this.nodes.count === 0 ? 'No shapes yet: add one above' : null;
    // Ringed only while the keyboard moves through the shapes, as a focused control shows its ring.
    const ringed = this.input.keyboardFocus && document.activeElement === this.canvas;
    this.painter.paint({ message, drag: this.input.drag, box: this.input.box, focus: ringed ? this.focusIndex : -1 });
    if (this.zoomLevel) {
      this.zoomLevel.textContent = zoomText(this.viewport.scale);
    }
  }

  // ---- what is under the pointer ----

  nodeAt(sx, sy) {
    return !this.document || this.tooLarge ? -1 : this.hits.nodeAt(sx, sy);
  }

  handleAt(sx, sy) {
    return this.hits.handleAt(this.painter.handles, sx, sy);
  }

  // ---- words ----

  describe(i) {
    return describe(this.nodes, i);
  }

  announce() {
    this.live.textContent = this.focusIndex >= 0 && this.focusIndex < this.nodes.count
      ? this.describe(this.focusIndex) : this.caption.textContent;
  }
}
