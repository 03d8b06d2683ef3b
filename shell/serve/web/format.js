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

// Text as the page reads a number from it: a degree sign may follow, a typographic minus is a minus.
const plainNumber = (text) => text.trim().replace(/°$/, '').trim().replace(/^[−–]/, '-');

// Digits grouped in threes by commas ("1,000", "12,345,678"): a count written with thousands
// separators, which the page will not guess at. A decimal comma after a zero ("0,125") is no
// such group, since nobody writes thousands that way.
const THOUSANDS = /^[+-]?[1-9]\d{0,2}(,\d{3})+$/;

/**
 * A number as people type it: a decimal comma is a point, a degree sign may follow, and a
 * typographic minus is a minus. Null when the text is no number, or is one written with thousands
 * separators, which could mean a thousand as well as one.
 */
export function parseAngle(text) {
  const plain = plainNumber(text);
  if (THOUSANDS.test(plain)) {
    return null;
  }
  const decimal = plain.replace(',', '.');
  if (!/^[+-]?(\d+\.?\d*|\.\d+)$/.test(decimal)) {
    return null;
  }
  const number = Number(decimal);
  return Number.isFinite(number) ? number : null;
}

/**
 * Why `text` is refused, for a field whose label is `label`: the note beside the field and the
 * sentence on the error line.
 */
export function angleRefusal(text, label) {
  if (THOUSANDS.test(plainNumber(text))) {
    return {
      note: 'no thousands separators: not sent',
      message: `The ${label} takes a number of degrees without thousands separators: “${text}” was not sent ` +
        `(write ${plainNumber(text).replace(/,/g, '')}, or use a point for a decimal).`,
    };
  }
  return {
    note: 'not a number: not sent',
    message: `The ${label} takes a number of degrees, such as 45 or 45,5: “${text}” was not sent.`,
  };
}
