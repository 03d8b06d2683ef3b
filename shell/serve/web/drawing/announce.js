// SPDX-License-Identifier: Apache-2.0
// The drawing in words: the caption under it and what the live region says of a shape, for those
// who do not see the canvas.
import { formatAngle, formatCount } from '../format.js';
import { barDegrees } from './nodes.js';

const SHAPE_NAMES = {
  rect: 'rectangle', ellipse: 'whole ellipse', arc: 'open arc', pie: 'pie', 'whole-pie': 'whole pie',
};

/** The caption: the document's number, how many shapes and how many selected. */
export function captionText(doc, nodes, tooLarge) {
  if (!doc) {
    return 'No document open';
  }
  const n = nodes;
  return `Document ${doc.number}: ${formatCount(n.count)} ${n.count === 1 ? 'shape' : 'shapes'}, ` +
    `${formatCount(n.selectedCount)} selected` + (tooLarge ? '; the drawing is too large to lay out' : '');
}

/** Node i in words: its place, its shape, its angles as the bar gives them and whether selected. */
export function describe(nodes, i) {
  const n = nodes;
  const shape = n.shapeOf(i);
  let text = `Shape ${formatCount(i + 1)} of ${formatCount(n.count)}: ${SHAPE_NAMES[shape]}`;
  if (shape === 'arc' || shape === 'pie') {
    text += `, from ${formatAngle(barDegrees(n.end[i]))}° to ${formatAngle(barDegrees(n.start[i]))}° clockwise`;
  }
  return text + (n.selected[i] ? ', selected' : ', not selected');
}
