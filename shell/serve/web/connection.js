// SPDX-License-Identifier: Apache-2.0
// Whether the page reaches the server: the status in the header, the banner with its countdown
// while the server is gone, and the error line.
import { page } from './state.js';

const $ = (id) => document.getElementById(id);

/** Says `message` on the error line; `about` is the field it is about, or null for the page's scope. */
export function showError(message, about = null) {
  $('error').textContent = message;
  page.errorAbout = about;
}

export function clearError() {
  $('error').textContent = '';
  page.errorAbout = null;
}

/** The error line goes if it was about `field`, which the person is editing again. */
export function clearErrorAbout(field) {
  if (page.errorAbout === field) {
    clearError();
  }
}

const UNREACHABLE = 'The drawing program cannot be reached: nothing you change here can be saved until it is back.';
const REFUSED = 'The drawing program refuses this page: open the address it printed when it started.';

/**
 * What the banner says: a server that answers but refuses the page (a new start, with a secret of
 * its own) is there, and waiting alone will not bring it back.
 */
export function setRefused(refused) {
  $('offline-why').textContent = refused ? REFUSED : UNREACHABLE;
}

export function setConnection(text, isLive) {
  $('connection').textContent = text;
  $('connection').classList.toggle('live', isLive);
}

/**
 * The server is gone: nothing the person does can reach it, so every control is disabled (by
 * `render`) until the transport, trying again after waits that grow, reads the scene once more.
 * `lost()` drops what was on its way; the next try comes in `retryIn` milliseconds.
 */
export function goOffline(retryIn, { render, lost }) {
  if (!page.offline) {
    page.offline = true;
    lost();
    // The writes on their way fail on their own, each counted off as it does.
    Object.assign(page, { writes: Promise.resolve(), answered: 0 });
    document.body.classList.add('offline');
    $('offline').hidden = false;
    setConnection('Not connected', false);
    render();
  }
  clearInterval(page.countdown);
  const due = Date.now() + (retryIn || 0);
  const tell = () => {
    const seconds = Math.ceil((due - Date.now()) / 1000);
    $('offline-next').textContent = seconds > 0 ? `Trying again in ${seconds} s…` : 'Trying again…';
  };
  tell();
  page.countdown = setInterval(tell, 250);
}

/** A scene was read: the server is there again. */
export function comeBack() {
  if (!page.offline) {
    return;
  }
  page.offline = false;
  clearInterval(page.countdown);
  document.body.classList.remove('offline');
  $('offline').hidden = true;
  setRefused(false);
  clearError();
}
