// SPDX-License-Identifier: Apache-2.0
// The page's link to the server: the scene once, then every change in the order of its revision,
// from the event stream. A missed revision, or a server that restarted, brings the scene again.
/**
 * A request to the server through `fetch`; resolves to the JSON answer, rejects with the
 * server's message.
 * @param {string} method
 * @param {string} path
 * @param {object} [body] sent as JSON
 */
async function request(fetch, method, path, body) {
  const options = { method, headers: {} };
  if (body !== undefined) {
    options.headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(body);
  }
  const response = await fetch(path, options);
  let answer = {};
  try {
    answer = await response.json();
  } catch (e) {
    answer = { error: `${response.status} ${response.statusText}` };
  }
  if (!response.ok) {
    const error = new Error(answer.error || `${response.status} ${response.statusText}`);
    error.status = response.status;
    throw error;
  }
  return answer;
}

/**
 * Follows the server for the page. Calls, always in revision order and never two at once:
 *  - handlers.scene(scene): everything, at the start and after any gap: `bar` holds all fourteen
 *    properties ({value, writable} or {error, writable}), with `policy`, `prefs`, `documents`,
 *    `properties` (the names in the map's order), `units` ({degrees: code}) and
 *    `document` (null, or the whole document: {number, count, undo, redo, full, nodes, selection});
 *  - handlers.change(change): one revision: `bar` holds only the properties the module notified
 *    (`names` lists what it notified, in order), with `policy`, `prefs`, `documents`, `source`,
 *    `what` and `document` (null, a whole document with `full`, or the changes: {number, count,
 *    undo, redo, nodes?, selection?}, where `nodes` has a `number` column);
 *  - handlers.connection(live, retryIn): whether the event stream is open; when not, the next
 *    try comes in `retryIn` milliseconds;
 *  - handlers.error(error): a read that failed.
 * start() reads the scene and opens the stream, once; resync() reads the scene again (for a
 * change the page cannot place); post(action, body) sends a change and resolves to the server's
 * answer, whose effects arrive as a change; retryNow() tries to reconnect at once.
 * `env` gives fetch, EventSource, setTimeout and clearTimeout: the browser's own unless a test
 * scripts them.
 */
// A lost server is tried again after this long at first, then twice as long each time, up to the most.
const FIRST_RETRY_MS = 250;
const MOST_RETRY_MS = 8000;

export function createTransport(handlers, env = globalThis) {
  const { EventSource } = env;
  const fetch = (...args) => env.fetch(...args);
  const setTimeout = (...args) => env.setTimeout(...args);
  const clearTimeout = (...args) => env.clearTimeout(...args);
  let revision = -1;
  let epoch = null;
  let syncing = null;
  let held = [];
  let stream = null;
  let retryDelay = FIRST_RETRY_MS;
  let retryTimer = null;

  // The scene again, then the stream; until both work, tries after waits that grow.
  function reconnect() {
    const wait = retryDelay;
    retryDelay = Math.min(Math.max(retryDelay * 2, FIRST_RETRY_MS), MOST_RETRY_MS);
    handlers.connection(false, wait);
    clearTimeout(retryTimer);
    retryTimer = setTimeout(() => resync().then(open, reconnect), wait);
  }

  function resync() {
    if (!syncing) {
      syncing = request(fetch, 'GET', '/api/scene').then((scene) => {
        revision = scene.seq;
        epoch = scene.epoch;
        handlers.scene(scene);
        syncing = null;
        const later = held;
        held = [];
        later.forEach(take);
      }, (error) => {
        syncing = null;
        handlers.error(error);
        throw error;
      });
    }
    return syncing;
  }

  function take(event) {
    if (syncing) {
      held.push(event);
      return;
    }
    const known = event.epoch === epoch;
    if (known && event.seq <= revision) {
      return;
    }
    // Another run of the server numbers from the start: its events wait for its scene. A reset
    // says the server no longer holds what this page missed: the scene replaces it.
    if (!known || event.reset) {
      if (!known && !event.reset) {
        held.push(event);
      }
      resync().catch(() => {});
      return;
    }
    if (event.seq !== revision + 1) {
      resync().catch(() => {});
      return;
    }
    revision = event.seq;
    handlers.change(event);
  }

  function open() {
    stream = new EventSource(`/api/events?after=${Math.max(revision, 0)}`);
    stream.onopen = () => {
      retryDelay = FIRST_RETRY_MS;
      handlers.connection(true);
    };
    stream.onmessage = (message) => take(JSON.parse(message.data));
    stream.onerror = () => {
      // Not left to the browser's own retries, which come at a fixed pace and never tell the
      // page how long it waits: the stream is opened again here, each time a little later.
      stream.close();
      stream = null;
      reconnect();
    };
  }

  return {
    start() {
      return resync().then(open, (error) => {
        reconnect();
        throw error;
      });
    },
    retryNow() {
      if (stream === null) {
        retryDelay = 0;
        reconnect();
      }
    },
    resync() {
      return resync();
    },
    post(action, body = {}) {
      return request(fetch, 'POST', `/api/${action}`, body);
    },
    get revision() {
      return revision;
    },
  };
}
