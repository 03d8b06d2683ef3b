// SPDX-License-Identifier: Apache-2.0
// How the page reads a typed angle: what it takes, what it refuses, and why it says it refused.
import assert from 'node:assert/strict';
import test from 'node:test';

import { angleRefusal, parseAngle } from '../../shell/serve/web/format.js';

test('typed angles are read as people write them, and thousands separators are refused', () => {
  const cases = [
    // [typed, the number read (null: refused), the note when refused]
    ['45', 45],
    ['45,5', 45.5],
    ['0,125', 0.125],
    ['-12,25°', -12.25],
    ['−30', -30],
    ['1,5', 1.5],
    ['1,000', null, 'no thousands separators: not sent'],
    ['-12,345', null, 'no thousands separators: not sent'],
    ['1,234,567', null, 'no thousands separators: not sent'],
    ['1,000.5', null, 'not a number: not sent'],
    ['45e', null, 'not a number: not sent'],
    ['4 5', null, 'not a number: not sent'],
  ];
  for (const [typed, read, note] of cases) {
    assert.equal(parseAngle(typed), read, typed);
    if (read === null) {
      assert.equal(angleRefusal(typed, 'start angle').note, note, typed);
    }
  }
  assert.match(angleRefusal('1,000', 'start angle').message, /write 1000, or use a point for a decimal/);
});
