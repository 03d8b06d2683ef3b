// SPDX-License-Identifier: Apache-2.0
// The page's changes on their way to the server: one after the other, in the order the person
// made them, so that a run of steps sent faster than the server answers cannot arrive shuffled.
import { page } from './state.js';

/**
 * `transport` sends; `failed(error)` says a failure on the page. Returns act(action, body), a
 * change the person asked for, whose effects come back through the event stream: it resolves to
 * the server's answer, or undefined when it was refused or could not be sent; and
 * sendGestureAngle(name, degrees, gesture), a handle drag's angle.
 */
export function createWrites(transport, { failed, clearError }) {
  function act(action, body = {}) {
    if (page.offline) {
      return Promise.resolve();
    }
    page.unanswered += 1;
    const job = page.writes.then(() => transport.post(action, body))
      .then((answer) => {
        page.unanswered -= 1;
        page.answered = Math.max(page.answered, answer && answer.seq ? answer.seq : 0);
        clearError();
        return answer;
      }, (error) => {
        page.unanswered -= 1;
        failed(error);
        // A write that found no server while the stream still looks open: the scene tells whether
        // the server is back, and brings the page up to date if it is.
        if (error instanceof TypeError) {
          transport.resync().catch(() => {});
        }
      });
    page.writes = job;
    return job;
  }

  // A handle drag sends its angles one at a time: while one is on its way, only the newest waits,
  // and the drag's last angle is always the last sent. Every step of one drag carries its merge
  // key, so that the document takes the drag back as one undo step; the end of a drag (no angle)
  // needs no word to the server, since the next drag has a key of its own.
  function sendGestureAngle(name, degrees, gesture) {
    if (degrees === null) {
      return;
    }
    const queue = page.gesture;
    queue.next = { name, degrees, gesture };
    if (queue.busy) {
      return;
    }
    const pump = () => {
      const job = queue.next;
      queue.next = null;
      queue.busy = job !== null;
      if (job) {
        act('set', { name: job.name, value: job.degrees, merge: `${page.load}:${job.gesture}` }).then(pump);
      }
    };
    pump();
  }

  return { act, sendGestureAngle };
}
