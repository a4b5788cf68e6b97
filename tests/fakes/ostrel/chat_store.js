'use strict';
// The chat homeserver's records: accounts and their access tokens, rooms with their state
// and timelines, receipts, account data and transaction ids. Every change takes the next
// position of one stream; a sync token "s<N>" means "everything up to position N", so a
// sync since N is whatever has a position above N. Changes made in one turn of the event
// loop wake the waiting long polls once, after that turn, so a batch arrives in one sync.
//
// Rooms are version 11: a redaction carries `redacts` in its content and, for older
// clients, at the top level too. History is shared: a member sees the room's whole past,
// one who left sees it up to the leave.
const { randomWord } = require('./http_util');

const SERVER_NAME = 'chat.nuvro.test';
const ROOM_VERSION = '11';

// What survives a redaction, per event type (room version 11).
const KEPT_ON_REDACTION = {
  'm.room.member': ['membership', 'join_authorised_via_users_server'],
  'm.room.create': null, // everything
  'm.room.join_rules': ['join_rule', 'allow'],
  'm.room.power_levels': ['ban', 'events', 'events_default', 'invite', 'kick', 'redact',
    'state_default', 'users', 'users_default'],
  'm.room.history_visibility': ['history_visibility'],
  'm.room.redaction': ['redacts'],
};

function matrixError(status, errcode, error) {
  return Object.assign(new Error(error), { status, errcode });
}

function userIdOf(name) {
  return `@${name}:${SERVER_NAME}`;
}

function localPart(userId) {
  const m = /^@([^:]+):/.exec(userId);
  return m ? m[1] : '';
}

function isUserId(v) {
  return typeof v === 'string' && /^@[a-z0-9._=\-/+]+:[A-Za-z0-9.:-]+$/.test(v);
}

function stateKey(type, key) {
  return `${type}\u0000${key}`;
}

// Room ids in the two forms the relay accepts: "!<letters>:<server>", or (hash) "!" and 43
// characters of URL-safe Base64 without a server part.
function newRoomId(style) {
  if (style === 'hash') return `!${randomWord(32).slice(0, 43)}`;
  return `!${randomWord(12).replace(/[^A-Za-z0-9]/g, 'x')}:${SERVER_NAME}`;
}

class Room {
  constructor(id) {
    this.id = id;
    this.events = []; // timeline, in stream order
    this.state = new Map(); // stateKey(type, key) → event
    this.receipts = new Map(); // user → { eventId, ts, pos }
    this.accountData = new Map(); // user → Map type → { content, pos }
    this.forgotten = new Set(); // users who forgot the room
  }

  stateEvent(type, key = '') { return this.state.get(stateKey(type, key)); }

  membership(user) {
    const e = this.stateEvent('m.room.member', user);
    return e ? e.content.membership : '';
  }

  // The position of user's latest membership event, 0 when there is none.
  membershipPos(user) {
    const e = this.stateEvent('m.room.member', user);
    return e ? e.pos : 0;
  }

  members(...memberships) {
    const out = [];
    for (const e of this.state.values()) {
      if (e.type === 'm.room.member' && memberships.includes(e.content.membership)) out.push(e.state_key);
    }
    return out;
  }

  name() {
    const e = this.stateEvent('m.room.name');
    return e && typeof e.content.name === 'string' ? e.content.name : '';
  }

  // The last position of the room's past that user may read: all of it while joined, up to
  // the leave after leaving; -1 when it may read nothing (invited, never a member, forgot).
  visibleUpTo(user, now) {
    if (this.forgotten.has(user)) return -1;
    const m = this.membership(user);
    if (m === 'join') return now;
    if (m === 'leave' || m === 'ban') return this.membershipPos(user);
    return -1;
  }

  event(id) { return this.events.find((e) => e.event_id === id); }

  powerOf(user) {
    const pl = this.stateEvent('m.room.power_levels');
    const users = (pl && pl.content.users) || {};
    return Number(users[user] ?? (pl && pl.content.users_default) ?? 0);
  }
}

class ChatStore {
  constructor() {
    this.pos = 0;
    this.accounts = new Map(); // user id → { displayName, token }
    this.directory = new Map(); // user id → display name, the colleagues the config lists
    this.rooms = new Map();
    this.accountData = new Map(); // user → Map type → { content, pos }
    this.transactions = new Map(); // user and transaction (see once) → event id
    this.media = new Map(); // media id → { contentType, filename, size, sha256, data, generated, uploader }
    this.pushers = [];
    this.waiters = new Set();
    this.wakeScheduled = false;
  }

  // Wakes every waiting long poll once, after the current turn, so that a batch of changes
  // made in one turn is seen whole.
  changed() {
    if (this.wakeScheduled) return;
    this.wakeScheduled = true;
    setImmediate(() => {
      this.wakeScheduled = false;
      for (const wake of [...this.waiters]) wake();
    });
  }

  next() {
    this.pos += 1;
    this.changed();
    return this.pos;
  }

  // An account, made on first use; the display name is kept once set.
  account(userId, displayName = '') {
    let a = this.accounts.get(userId);
    if (!a) {
      a = { displayName: displayName || localPart(userId), token: '' };
      this.accounts.set(userId, a);
    } else if (displayName) {
      a.displayName = displayName;
    }
    return a;
  }

  // A new access token for userId; the previous one is stale from now on.
  rotateToken(userId) {
    const a = this.account(userId);
    a.token = `syt_${randomWord(24)}`;
    return a.token;
  }

  tokenOf(userId) {
    const a = this.account(userId);
    return a.token || this.rotateToken(userId);
  }

  displayName(userId) {
    const a = this.accounts.get(userId);
    return a ? a.displayName : this.directory.get(userId) || localPart(userId);
  }

  room(id) {
    const r = this.rooms.get(id);
    if (!r) throw matrixError(404, 'M_NOT_FOUND', `Unknown room ${id}`);
    return r;
  }

  // Appends an event to room's timeline (and its state, when it has a state key).
  append(room, { type, sender, content, stateKey: key, redacts, txn, ts }) {
    const e = {
      type, sender, content, room_id: room.id, event_id: `$${randomWord(32).slice(0, 43)}`,
      origin_server_ts: ts || Date.now(), pos: this.next(),
    };
    if (key !== undefined) e.state_key = key;
    if (redacts) e.redacts = redacts;
    if (txn) e.txn = txn;
    room.events.push(e);
    if (key !== undefined) room.state.set(stateKey(type, key), e);
    return e;
  }

  // The event id already given for user's transaction, or the one that make() gives now. A
  // transaction is its call and path ([call, room, …, txn]): the same id in another room or
  // for another call is another transaction.
  once(user, transaction, make) {
    const k = [user, ...transaction].join('\u0000');
    if (!this.transactions.has(k)) this.transactions.set(k, make().event_id);
    return this.transactions.get(k);
  }

  createRoom(creator, { name, topic, invite = [], isDirect = false, preset, idStyle } = {}) {
    for (const u of invite) {
      if (!isUserId(u)) throw matrixError(400, 'M_INVALID_PARAM', `Invalid user id ${u}`);
      if (!this.accounts.has(u)) throw matrixError(404, 'M_NOT_FOUND', `Unknown user ${u}`);
    }
    const room = new Room(newRoomId(idStyle));
    this.rooms.set(room.id, room);
    const pub = preset === 'public_chat';
    const add = (type, content, key = '') => this.append(room, { type, sender: creator, content, stateKey: key });
    add('m.room.create', { room_version: ROOM_VERSION });
    add('m.room.member', { membership: 'join', displayname: this.displayName(creator) }, creator);
    const users = { [creator]: 100 };
    if (preset === 'trusted_private_chat') for (const u of invite) users[u] = 100;
    add('m.room.power_levels', {
      users, users_default: 0, events_default: 0, state_default: 50, ban: 50, kick: 50,
      redact: 50, invite: 0, events: {},
    });
    add('m.room.join_rules', { join_rule: pub ? 'public' : 'invite' });
    add('m.room.history_visibility', { history_visibility: 'shared' });
    if (!pub) add('m.room.guest_access', { guest_access: 'can_join' });
    if (typeof name === 'string' && name) add('m.room.name', { name });
    if (typeof topic === 'string' && topic) add('m.room.topic', { topic });
    for (const u of invite) this.setMembership(room, creator, u, 'invite', { isDirect });
    return room;
  }

  // A membership event of target, sent by sender, after the checks of the room's rules.
  setMembership(room, sender, target, membership, { isDirect = false, reason } = {}) {
    const now = room.membership(target);
    if (membership === 'invite') {
      if (room.membership(sender) !== 'join') throw matrixError(403, 'M_FORBIDDEN', `${sender} is not in the room`);
      if (now === 'join') throw matrixError(403, 'M_FORBIDDEN', `${target} is already in the room`);
      if (!this.accounts.has(target)) throw matrixError(404, 'M_NOT_FOUND', `Unknown user ${target}`);
    } else if (membership === 'join') {
      if (now === 'join') return room.stateEvent('m.room.member', target);
      const rule = room.stateEvent('m.room.join_rules').content.join_rule;
      if (now !== 'invite' && rule !== 'public') {
        throw matrixError(403, 'M_FORBIDDEN', 'You are not invited to this room.');
      }
    } else if (membership === 'leave') {
      if (now !== 'join' && now !== 'invite') {
        throw matrixError(403, 'M_FORBIDDEN', `${target} is not in the room`);
      }
    } else {
      throw matrixError(400, 'M_INVALID_PARAM', `Unknown membership ${membership}`);
    }
    room.forgotten.delete(target);
    const content = { membership };
    if (membership !== 'leave') content.displayname = this.displayName(target);
    if (isDirect) content.is_direct = true;
    if (reason) content.reason = reason;
    return this.append(room, { type: 'm.room.member', sender, content, stateKey: target });
  }

  // Strikes target in room on behalf of sender: the sender's own event, or anybody's when
  // the sender has the power to redact.
  redact(room, sender, targetId, { reason, txn } = {}) {
    const target = room.event(targetId);
    if (!target) throw matrixError(404, 'M_NOT_FOUND', 'Event not found');
    const pl = room.stateEvent('m.room.power_levels');
    const needed = Number((pl && pl.content.redact) ?? 50);
    if (target.sender !== sender && room.powerOf(sender) < needed) {
      throw matrixError(403, 'M_FORBIDDEN', 'You cannot redact this event');
    }
    const content = { redacts: targetId };
    if (typeof reason === 'string') content.reason = reason;
    const e = this.append(room, { type: 'm.room.redaction', sender, content, redacts: targetId, txn });
    if (!target.redactedBy) target.redactedBy = e;
    return e;
  }

  // A public read receipt; one that points before the user's current one is ignored, as
  // receipts only move forward.
  receipt(room, user, eventId, ts = Date.now()) {
    const e = room.event(eventId);
    if (!e) throw matrixError(404, 'M_NOT_FOUND', 'Event not found');
    const held = room.receipts.get(user);
    const heldEvent = held && room.event(held.eventId);
    if (heldEvent && heldEvent.pos > e.pos) return;
    room.receipts.set(user, { eventId, ts, pos: this.next() });
  }

  setAccountData(map, user, type, content) {
    if (!map.has(user)) map.set(user, new Map());
    map.get(user).set(type, { content, pos: this.next() });
  }

  // The event as user's client sees it: the redacted form once struck, the age, and the
  // transaction id for its sender.
  clientEvent(e, user) {
    const out = { type: e.type, event_id: e.event_id, sender: e.sender, origin_server_ts: e.origin_server_ts,
      room_id: e.room_id, content: e.content };
    if (e.state_key !== undefined) out.state_key = e.state_key;
    if (e.redacts) out.redacts = e.redacts;
    const unsigned = { age: Math.max(0, Date.now() - e.origin_server_ts) };
    if (e.txn && e.sender === user) unsigned.transaction_id = e.txn;
    if (e.redactedBy) {
      const kept = KEPT_ON_REDACTION[e.type];
      out.content = kept === null ? e.content
        : Object.fromEntries(Object.entries(e.content).filter(([k]) => (kept || []).includes(k)));
      unsigned.redacted_because = this.clientEvent(e.redactedBy, user);
    }
    out.unsigned = unsigned;
    return out;
  }

  // The stripped state an invitee sees before joining.
  inviteState(room, user) {
    const types = ['m.room.create', 'm.room.name', 'm.room.join_rules', 'm.room.canonical_alias',
      'm.room.avatar', 'm.room.topic'];
    const out = [];
    for (const t of types) {
      const e = room.stateEvent(t);
      if (e) out.push({ type: e.type, state_key: e.state_key, sender: e.sender, content: e.content });
    }
    const invite = room.stateEvent('m.room.member', user);
    const inviter = invite && room.stateEvent('m.room.member', invite.sender);
    if (inviter) out.push({ type: inviter.type, state_key: inviter.state_key, sender: inviter.sender, content: inviter.content });
    if (invite) out.push(this.clientEvent(invite, user));
    return out;
  }
}

// The colleagues the configuration lists: Bob has a chat account already; Carol and Dave get
// one when the client provisions them.
function seedChat() {
  const store = new ChatStore();
  store.directory.set(userIdOf('bob'), 'Bob Rossi');
  store.directory.set(userIdOf('carol'), 'Carol Bianchi');
  store.directory.set(userIdOf('dave'), 'Dave Conti');
  store.account(userIdOf('bob'), 'Bob Rossi');
  return store;
}

module.exports = { ChatStore, seedChat, SERVER_NAME, matrixError, userIdOf, isUserId };
