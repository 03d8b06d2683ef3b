// SPDX-License-Identifier: Apache-2.0
// The developers' list of the module's notifications: each revision's source, what it did and the
// names it notified, newest first.

const KEPT_NOTIFICATIONS = 200;

/** Lists `event`; `properties` are the bar's property names in the map's order, as the server gave them. */
export function logEvent(list, event, properties) {
  const item = document.createElement('li');
  item.value = event.seq;
  const source = document.createElement('span');
  source.className = 'source';
  // A line typed at the shell says which document it acted on: the page may show another.
  const where = !('actedOn' in event) ? ''
              : event.actedOn === null ? ' (no document)' : ` (document ${event.actedOn})`;
  source.textContent = `${event.source}${where}: ${event.what.trim()} → `;
  const names = document.createElement('span');
  names.className = 'names';
  const everyName = properties.length > 0 && event.names.length === properties.length &&
                    properties.every((name, i) => event.names[i] === name);
  names.textContent = everyName ? `all ${properties.length}, in map order`
                    : event.names.length ? event.names.join(' ') : '(nothing notified)';
  names.title = event.names.join(' ');
  item.append(source, names);
  list.prepend(item);
  while (list.children.length > KEPT_NOTIFICATIONS) {
    list.lastElementChild.remove();
  }
}
