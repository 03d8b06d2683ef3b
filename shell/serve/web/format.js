// SPDX-License-Identifier: Apache-2.0
// Numbers as the page writes them and as people type them.

/** An angle in degrees as the bar writes it: at most six decimals, no trailing zeros. */
export function formatAngle(degrees) {
  return String(Math.round(degrees * 1e6) / 1e6);
}

/** A count as the page's language writes it ("10,000" on this English page). */
export function formatCount(count) {
  return count.toLocaleString(globalThis.document?.documentElement.lang || undefined);
}

export function plural(count, one, many) {
  return `${formatCount(count)} ${count === 1 ? one : many}`;
}

/**
 * A number as people type it: a decimal comma is a point, a degree sign may follow, and a
 * typographic minus is a minus. Null when the text is no number.
 */
export function parseAngle(text) {
  const plain = text.trim().replace(/°$/, '').trim().replace(/^[−–]/, '-').replace(',', '.');
  if (!/^[+-]?(\d+\.?\d*|\.\d+)$/.test(plain)) {
    return null;
  }
  const number = Number(plain);
  return Number.isFinite(number) ? number : null;
}
