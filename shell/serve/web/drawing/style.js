// SPDX-License-Identifier: Apache-2.0
// The drawing's colours and sizes, shared by its painters and its hit testing.

export const STYLES = {
  ellipse: { stroke: '#2f5d8a', fill: '#d9e6f2' },
  arc: { stroke: '#7b3f98', fill: null },
  pie: { stroke: '#2e7d4f', fill: '#d5ebdc' },
  rect: { stroke: '#6d6d6d', fill: '#ececec' },
};
export const HIGHLIGHT = '#c26a00';
export const FOCUS = '#1d4ed8';
export const GUIDE = '#cfcabd';
export const BACKGROUND = '#fbfaf6';
// A colour as the canvas's pixels hold it, read as one little-endian 32-bit word: RGBA.
const pixelOf = (hex) => (0xff000000 | (parseInt(hex.slice(5, 7), 16) << 16) |
                          (parseInt(hex.slice(3, 5), 16) << 8) | parseInt(hex.slice(1, 3), 16)) >>> 0;
export const PIXELS = {
  background: pixelOf(BACKGROUND),
  highlight: pixelOf(HIGHLIGHT),
  // Inside a selected shape too small for its outline to be told from its neighbours'.
  tint: pixelOf('#f2d3ad'),
  ellipse: pixelOf(STYLES.ellipse.stroke),
  arc: pixelOf(STYLES.arc.stroke),
  pie: pixelOf(STYLES.pie.stroke),
  rect: pixelOf(STYLES.rect.stroke),
};
// Below this radius on screen a node is a block of its colour: its outline would not show.
export const BLOCK_RADIUS = 3;
// Past this many visible nodes the picture is painted by kind in a few paths, losing the stacking
// of overlapping nodes of different kinds, so that a hundred thousand still paint in a frame.
export const DETAIL_LIMIT = 3000;
// Handles are shown on at most this many selected ellipses, and only where the ellipse is large
// enough on screen to aim at a point of its rim: smaller, its two handles would cover it, and a
// crowd of selected shapes would read as a crowd of handles.
export const HANDLE_LIMIT = 2000;
export const HANDLE_MIN_RADIUS = 16;
// Below this radius on screen a node is drawn without its guide, angle dots and selection box,
// which would only blur it.
export const DETAIL_RADIUS = 12;
export const HANDLE_RADIUS = 6;
// The number labels: a pill round the number, as wide as the number needs.
export const BADGE_FONT = 'bold 11px "DejaVu Sans", Helvetica, Arial, sans-serif';
export const BADGE_RADIUS = 10;
export const BADGE_PADDING = 6;
