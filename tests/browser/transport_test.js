// SPDX-License-Identifier: Apache-2.0
// The page's transport without a browser: the order it applies changes in, and when it reads the
// scene again, against a scripted server (fetch and EventSource stand-ins).
import assert from 'node:assert/strict';
import test from 'node:test';

import { createTransport } from '../../shell/serve/web/transport.js';

// A server whose scene is `scenes[k]` at the k-th read, and whose stream the test pushes into.
function world(scenes) {
  const calls = { scenes: 0, streams: [] };
  class FakeEventSource {
    constructor(url) {
      this.url = url;
      this.readyState = 1;
      calls.streams.push(this);
    }

    push(event) {
      this.onmessage({ data: JSON.stringify(event) });
    }
  }
  FakeEventSource.CLOSED = 2;
  const env = {
    EventSource: FakeEventSource,
    setTimeout: () => 0,
    clearTimeout: () => {},
    fetch: async (url) => {
      assert.equal(url, '/api/scene');
      // A page that reads the scene again and again never settles: fail it rather than hang.
      if (calls.scenes > 20) {
        throw new Error('the scene was read more than 20 times');
      }
      const scene = scenes[Math.min(calls.scenes, scenes.length - 1)];
      calls.scenes += 1;
      return { ok: true, status: 200, json: async () => scene };
    },
  };
  const seen = [];
  const transport = createTransport({
    scene: (scene) => seen.push(`scene ${scene.epoch}:${scene.seq}`),
    change: (change) => seen.push(`change ${change.epoch}:${change.seq}`),
    connection: () => {},
    error: (error) => seen.push(`error ${error.message}`),
  }, env);
  return { calls, seen, transport };
}

// Lets the fake fetch's promises settle.
const settle = () => new Promise((resolve) => setImmediate(resolve));

test('changes apply once each, in revision order, after the scene they follow', async () => {
  const { calls, seen, transport } = world([{ seq: 4, epoch: 7 }]);
  await transport.start();
  const stream = calls.streams[0];
  assert.equal(stream.url, '/api/events?after=4');
  for (const seq of [3, 4, 5, 5, 6]) {
    stream.push({ seq, epoch: 7 });
  }
  assert.deepEqual(seen, ['scene 7:4', 'change 7:5', 'change 7:6']);
  assert.equal(calls.scenes, 1);
});

test('a missed revision brings the scene again, and the changes after it follow', async () => {
  const { calls, seen, transport } = world([{ seq: 1, epoch: 7 }, { seq: 4, epoch: 7 }]);
  await transport.start();
  const stream = calls.streams[0];
  stream.push({ seq: 3, epoch: 7 });  // 2 never came
  stream.push({ seq: 4, epoch: 7 });  // arrives while the scene is read: the scene covers it
  stream.push({ seq: 5, epoch: 7 });
  await settle();
  assert.deepEqual(seen, ['scene 7:1', 'scene 7:4', 'change 7:5']);
  assert.equal(calls.scenes, 2);
});

test('a reset reads the scene once, not again for the reset itself', async () => {
  const { calls, seen, transport } = world([{ seq: 2, epoch: 7 }, { seq: 300, epoch: 7 }]);
  await transport.start();
  calls.streams[0].push({ seq: 300, epoch: 7, reset: true });
  await settle();
  await settle();
  assert.deepEqual(seen, ['scene 7:2', 'scene 7:300']);
  assert.equal(calls.scenes, 2);
  calls.streams[0].push({ seq: 301, epoch: 7 });
  assert.deepEqual(seen.slice(-1), ['change 7:301']);
});

test('another run of the server is followed from its own scene', async () => {
  const { calls, seen, transport } = world([{ seq: 9, epoch: 7 }, { seq: 1, epoch: 8 }]);
  await transport.start();
  const stream = calls.streams[0];
  // The restarted server's revisions are lower than the page's; its epoch tells them apart.
  stream.push({ seq: 1, epoch: 8 });
  stream.push({ seq: 2, epoch: 8 });
  await settle();
  assert.deepEqual(seen, ['scene 7:9', 'scene 8:1', 'change 8:2']);
});
