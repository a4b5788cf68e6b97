'use strict';
// The chat server's sync: what changed for a user since a token, as the client-server API
// shapes it (rooms.join / invite / leave, account data), and the long poll that holds a
// request with nothing new until something arrives or its timeout ends.
//
// A room seen whole (the opening sync, or a room joined since the token) gets its last
// `limit` events, the state before them, and a timeline marked limited with a prev_batch, as
// the production server does even for a short history. Later syncs bring only what is new;
// more than `limit` new events give the last `limit`, marked limited. Empty sections are left
// out of the answer.
const { matrixError } = require('./chat_store');

const DEFAULT_TIMELINE_LIMIT = 10;
const MAX_TIMELINE_LIMIT = 1000;

function parseSince(value, now) {
  if (value === null) return null;
  const m = /^s(\d+)$/.exec(value);
  if (!m) throw matrixError(400, 'M_INVALID_PARAM', 'Invalid stream token');
  return Math.min(Number(m[1]), now);
}

// Timers hold at most 2^31 - 1 ms; a longer timeout is that long.
const MAX_TIMEOUT = 2147483647;

function parseTimeout(value) {
  if (value === null) return 0;
  if (!/^\d+$/.test(value)) throw matrixError(400, 'M_INVALID_PARAM', 'Query parameter "timeout" must be an integer');
  return Math.min(Number(value), MAX_TIMEOUT);
}

// The inline filter's parts this server honours: the timeline limit and lazy loading.
function parseFilter(value) {
  const out = { limit: DEFAULT_TIMELINE_LIMIT, lazyMembers: false };
  if (value === null) return out;
  let f;
  try {
    f = JSON.parse(value);
  } catch {
    throw matrixError(400, 'M_INVALID_PARAM', 'Invalid filter: not JSON (filter ids are not kept here)');
  }
  if (!f || typeof f !== 'object' || Array.isArray(f)) throw matrixError(400, 'M_BAD_JSON', 'Filter must be an object');
  const room = f.room || {};
  const limit = room.timeline && room.timeline.limit;
  if (limit !== undefined) {
    if (!Number.isInteger(limit) || limit < 0) throw matrixError(400, 'M_BAD_JSON', 'timeline.limit must be a non-negative integer');
    out.limit = Math.min(limit, MAX_TIMELINE_LIMIT);
  }
  out.lazyMembers = Boolean(room.state && room.state.lazy_load_members);
  return out;
}

const token = (pos) => `s${pos}`;

class Sync {
  constructor(chat) {
    this.chat = chat; // () => the ChatStore
  }

  // The sync answer for user since `since` (null: the opening sync), and whether it holds
  // anything.
  compute(user, since, filter) {
    const store = this.chat();
    const now = store.pos;
    const join = {};
    const invite = {};
    const leave = {};
    for (const room of store.rooms.values()) {
      if (room.forgotten.has(user)) continue;
      const membership = room.membership(user);
      const mpos = room.membershipPos(user);
      if (membership === 'join') {
        const entry = this.joined(store, room, user, since, filter, now);
        if (entry) join[room.id] = entry;
      } else if (membership === 'invite' && (since === null || mpos > since)) {
        invite[room.id] = { invite_state: { events: store.inviteState(room, user) } };
      } else if ((membership === 'leave' || membership === 'ban') && since !== null && mpos > since) {
        leave[room.id] = this.left(store, room, user, since, filter, mpos);
      }
    }
    const answer = { next_batch: token(now) };
    const rooms = {};
    if (Object.keys(join).length) rooms.join = join;
    if (Object.keys(invite).length) rooms.invite = invite;
    if (Object.keys(leave).length) rooms.leave = leave;
    if (Object.keys(rooms).length) answer.rooms = rooms;
    const accountData = changedData(store.accountData.get(user), since);
    if (accountData.length) answer.account_data = { events: accountData };
    return { answer, empty: !answer.rooms && !answer.account_data };
  }

  joined(store, room, user, since, filter, now) {
    const whole = since === null || room.membershipPos(user) > since;
    const fresh = whole ? room.events : room.events.filter((e) => e.pos > since);
    const timeline = fresh.slice(Math.max(0, fresh.length - filter.limit));
    const receipts = [...room.receipts.entries()].filter(([, r]) => whole || r.pos > since);
    const accountData = changedData(room.accountData.get(user), whole ? null : since);
    if (!whole && !timeline.length && !receipts.length && !accountData.length) return null;
    const firstPos = timeline.length ? timeline[0].pos : now + 1;
    const entry = {
      timeline: {
        events: timeline.map((e) => store.clientEvent(e, user)),
        limited: whole || fresh.length > timeline.length,
        prev_batch: token(firstPos - 1),
      },
      state: { events: this.stateBefore(store, room, user, whole ? null : since, firstPos, timeline, filter) },
      ephemeral: { events: receipts.length ? [receiptEvent(receipts)] : [] },
      account_data: { events: accountData },
      summary: summary(room, user),
      unread_notifications: { notification_count: unreadCount(room, user), highlight_count: 0 },
    };
    return entry;
  }

  left(store, room, user, since, filter, leavePos) {
    const fresh = room.events.filter((e) => e.pos > since && e.pos <= leavePos);
    const timeline = fresh.slice(Math.max(0, fresh.length - filter.limit));
    return {
      timeline: {
        events: timeline.map((e) => store.clientEvent(e, user)),
        limited: fresh.length > timeline.length,
        prev_batch: token((timeline.length ? timeline[0].pos : leavePos + 1) - 1),
      },
      state: { events: [] },
      account_data: { events: [] },
    };
  }

  // The current state that the timeline does not show and the client cannot know: all of it
  // for a room seen whole, else what changed between the token and the timeline's start.
  // Lazy loading keeps only the members who sent a timeline event, and the user.
  stateBefore(store, room, user, since, firstPos, timeline, filter) {
    const senders = new Set(timeline.map((e) => e.sender).concat(user));
    const out = [];
    for (const e of room.state.values()) {
      if (e.pos >= firstPos) continue;
      if (since !== null && e.pos <= since) continue;
      if (filter.lazyMembers && e.type === 'm.room.member' && !senders.has(e.state_key)) continue;
      out.push(store.clientEvent(e, user));
    }
    return out.sort((a, b) => a.origin_server_ts - b.origin_server_ts);
  }

  // Answers GET sync: at once when there is something new (or no token), else when
  // something arrives or the timeout ends, whichever is first.
  handle(store, req, res, user, query, send) {
    const since = parseSince(query.get('since'), store.pos);
    const timeout = parseTimeout(query.get('timeout'));
    const filter = parseFilter(query.get('filter'));
    const first = this.compute(user, since, filter);
    if (since === null || !first.empty || timeout === 0) return send(200, first.answer);
    let timer = null;
    const done = (answer) => {
      store.waiters.delete(wake);
      clearTimeout(timer);
      res.removeListener('close', gone);
      send(200, answer);
    };
    const wake = () => {
      if (!store.waiters.has(wake)) return;
      const now = this.compute(user, since, filter);
      if (!now.empty) done(now.answer);
    };
    const gone = () => {
      store.waiters.delete(wake);
      clearTimeout(timer);
    };
    store.waiters.add(wake);
    timer = setTimeout(() => done(this.compute(user, since, filter).answer), timeout);
    res.on('close', gone);
    return undefined;
  }
}

function changedData(byType, since) {
  if (!byType) return [];
  const out = [];
  for (const [type, d] of byType) if (since === null || d.pos > since) out.push({ type, content: d.content });
  return out;
}

function receiptEvent(receipts) {
  const content = {};
  for (const [user, r] of receipts) {
    content[r.eventId] ??= { 'm.read': {} };
    content[r.eventId]['m.read'][user] = { ts: r.ts };
  }
  return { type: 'm.receipt', content };
}

// Up to five other members (joined or invited), and the counts.
function summary(room, user) {
  const joined = room.members('join');
  const invited = room.members('invite');
  return {
    'm.heroes': joined.concat(invited).filter((u) => u !== user).sort().slice(0, 5),
    'm.joined_member_count': joined.length,
    'm.invited_member_count': invited.length,
  };
}

// Messages from others after the user's read receipt (after the join when there is none):
// every message notifies under the default push rules.
function unreadCount(room, user) {
  const r = room.receipts.get(user);
  const read = r ? room.event(r.eventId) : null;
  const from = read ? read.pos : room.membershipPos(user);
  return room.events.filter((e) => e.pos > from && e.sender !== user && !e.redactedBy
    && (e.type === 'm.room.message' || e.type === 'm.room.encrypted')).length;
}

module.exports = { Sync, token };
