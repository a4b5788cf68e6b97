'use strict';
// The chat server's message search, POST "search" with `search_categories.room_events`:
// every word of `search_term` must appear, ignoring case, in one of the searched keys
// (`content.body`, `content.name`, `content.topic` unless `keys` narrows them) of an event
// the user can see in a room it has joined; struck events are never found. Results come
// newest first (`order_by` "recent") or by how often the words occur ("rank"), `filter.limit`
// at a time (10 by default), with `next_batch` for the next page.
const { matrixError } = require('./chat_store');
const { jsonBody } = require('./chat_rooms');

const DEFAULT_KEYS = ['content.body', 'content.name', 'content.topic'];
const DEFAULT_LIMIT = 10;

function keyValue(e, key) {
  const v = e.content[key.slice('content.'.length)];
  return typeof v === 'string' ? v.toLowerCase() : '';
}

// How often the words occur in the event's keys, 0 when one of them is missing.
function rank(e, words, keys) {
  const text = keys.map((k) => keyValue(e, k)).join('\n');
  let hits = 0;
  for (const w of words) {
    const n = text.split(w).length - 1;
    if (n === 0) return 0;
    hits += n;
  }
  return hits;
}

function parseAsk(ctx) {
  const ask = jsonBody(ctx);
  const cat = ask.search_categories && ask.search_categories.room_events;
  if (!cat) return null;
  if (typeof cat.search_term !== 'string') throw matrixError(400, 'M_BAD_JSON', 'Invalid search query: search_term must be a string');
  const keys = cat.keys ?? DEFAULT_KEYS;
  if (!Array.isArray(keys) || !keys.every((k) => DEFAULT_KEYS.includes(k))) {
    throw matrixError(400, 'M_INVALID_PARAM', 'keys must be content.body, content.name or content.topic');
  }
  const order = cat.order_by ?? 'rank';
  if (order !== 'rank' && order !== 'recent') throw matrixError(400, 'M_INVALID_PARAM', 'order_by must be "rank" or "recent"');
  const filter = cat.filter || {};
  const limit = filter.limit ?? DEFAULT_LIMIT;
  if (!Number.isInteger(limit) || limit < 1) throw matrixError(400, 'M_INVALID_PARAM', 'filter.limit must be a positive integer');
  const next = ctx.query.get('next_batch');
  if (next !== null && !/^o\d+$/.test(next)) throw matrixError(400, 'M_INVALID_PARAM', 'Invalid next_batch');
  return {
    words: cat.search_term.toLowerCase().split(/\s+/).filter(Boolean), keys, order, limit, filter,
    offset: next === null ? 0 : Number(next.slice(1)),
  };
}

function inFilter(e, filter) {
  const listed = (list, v) => !Array.isArray(list) || list.includes(v);
  const unlisted = (list, v) => !Array.isArray(list) || !list.includes(v);
  return listed(filter.rooms, e.room_id) && unlisted(filter.not_rooms, e.room_id)
    && listed(filter.senders, e.sender) && unlisted(filter.not_senders, e.sender)
    && listed(filter.types, e.type) && unlisted(filter.not_types, e.type);
}

function search(ctx) {
  const ask = parseAsk(ctx);
  if (!ask) return { search_categories: {} };
  const { store, user } = ctx;
  const found = [];
  for (const room of store.rooms.values()) {
    if (room.membership(user) !== 'join') continue;
    for (const e of room.events) {
      if (e.redactedBy || e.type === 'm.room.redaction' || !inFilter(e, ask.filter)) continue;
      const r = ask.words.length ? rank(e, ask.words, ask.keys) : 0;
      if (r > 0) found.push({ e, r });
    }
  }
  found.sort((a, b) => (ask.order === 'rank' ? b.r - a.r : 0) || b.e.pos - a.e.pos);
  const page = found.slice(ask.offset, ask.offset + ask.limit);
  const events = {
    count: found.length,
    highlights: ask.words,
    results: page.map(({ e, r }) => ({ rank: r, result: store.clientEvent(e, user) })),
  };
  if (ask.offset + page.length < found.length) events.next_batch = `o${ask.offset + page.length}`;
  return { search_categories: { room_events: events } };
}

module.exports = { search };
