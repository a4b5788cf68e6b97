'use strict';
// The chat server's room calls: create a room, invite, join, leave and forget, list the
// members, send an event and strike one (each once per transaction id), set the read markers
// or a receipt, fetch one event, and page through a room's history. Each handler takes the call's context ({store, user, params,
// query, body}) and answers the JSON to send with 200, or throws a Matrix error.
const { matrixError } = require('./chat_store');
const { token } = require('./chat_sync');

const DEFAULT_PAGE = 10;
const MAX_PAGE = 1000;

// The body as a JSON object; an empty body counts as {} where the call allows it.
function jsonBody(ctx, { allowEmpty = false } = {}) {
  if (allowEmpty && ctx.body.length === 0) return {};
  let v;
  try {
    v = JSON.parse(ctx.body.toString('utf8'));
  } catch {
    throw matrixError(400, 'M_NOT_JSON', 'Content not JSON.');
  }
  if (!v || typeof v !== 'object' || Array.isArray(v)) throw matrixError(400, 'M_BAD_JSON', 'Content must be a JSON object.');
  return v;
}

function joinedRoom(ctx) {
  const room = ctx.store.room(ctx.params.room);
  if (room.membership(ctx.user) !== 'join') {
    throw matrixError(403, 'M_FORBIDDEN', `User ${ctx.user} not in room ${room.id}`);
  }
  return room;
}

function createRoom(ctx) {
  const ask = jsonBody(ctx);
  const invite = ask.invite ?? [];
  if (!Array.isArray(invite)) throw matrixError(400, 'M_BAD_JSON', 'invite must be a list of user ids');
  for (const [key, type] of [['name', 'string'], ['topic', 'string'], ['is_direct', 'boolean'], ['preset', 'string']]) {
    if (ask[key] !== undefined && typeof ask[key] !== type) throw matrixError(400, 'M_BAD_JSON', `${key} must be a ${type}`);
  }
  if (ask.preset && !['private_chat', 'trusted_private_chat', 'public_chat'].includes(ask.preset)) {
    throw matrixError(400, 'M_INVALID_PARAM', `Unknown preset ${ask.preset}`);
  }
  const room = ctx.store.createRoom(ctx.user, {
    name: ask.name, topic: ask.topic, invite, isDirect: ask.is_direct === true,
    preset: ask.preset || (ask.visibility === 'public' ? 'public_chat' : 'private_chat'),
  });
  acceptForOthers(ctx, room, invite);
  return { room_id: room.id };
}

function invite(ctx) {
  const ask = jsonBody(ctx);
  if (typeof ask.user_id !== 'string') throw matrixError(400, 'M_MISSING_PARAM', 'Missing user_id');
  const room = ctx.store.room(ctx.params.room);
  ctx.store.setMembership(room, ctx.user, ask.user_id, 'invite', { reason: ask.reason });
  acceptForOthers(ctx, room, [ask.user_id]);
  return {};
}

// Under the `chat.autoJoin` mode the invited people accept at once, as their own clients
// would: only the people other than the caller.
function acceptForOthers(ctx, room, invited) {
  if (!ctx.state.modes.chat.autoJoin) return;
  for (const u of invited) if (u !== ctx.user) ctx.store.setMembership(room, u, u, 'join');
}

function join(ctx) {
  jsonBody(ctx, { allowEmpty: true });
  const room = ctx.store.room(ctx.params.room);
  ctx.store.setMembership(room, ctx.user, ctx.user, 'join');
  return { room_id: room.id };
}

function leave(ctx) {
  const ask = jsonBody(ctx, { allowEmpty: true });
  const room = ctx.store.room(ctx.params.room);
  ctx.store.setMembership(room, ctx.user, ctx.user, 'leave', { reason: ask.reason });
  return {};
}

function forget(ctx) {
  jsonBody(ctx, { allowEmpty: true });
  const room = ctx.store.room(ctx.params.room);
  const m = room.membership(ctx.user);
  if (m === 'join' || m === 'invite') throw matrixError(400, 'M_BAD_STATE', `User ${ctx.user} is in room ${room.id}`);
  room.forgotten.add(ctx.user);
  return {};
}

function send(ctx) {
  const content = jsonBody(ctx);
  const room = joinedRoom(ctx);
  const { type, txn } = ctx.params;
  const id = ctx.store.once(ctx.user, ['send', room.id, type, txn],
    () => ctx.store.append(room, { type, sender: ctx.user, content, txn }));
  return { event_id: id };
}

function redact(ctx) {
  const ask = jsonBody(ctx, { allowEmpty: true });
  const room = joinedRoom(ctx);
  const { event, txn } = ctx.params;
  const id = ctx.store.once(ctx.user, ['redact', room.id, event, txn],
    () => ctx.store.redact(room, ctx.user, event, { reason: ask.reason, txn }));
  return { event_id: id };
}

function readMarkers(ctx) {
  const ask = jsonBody(ctx);
  const room = joinedRoom(ctx);
  const ids = ['m.fully_read', 'm.read', 'm.read.private'].filter((k) => ask[k] !== undefined);
  for (const k of ids) {
    if (typeof ask[k] !== 'string' || !room.event(ask[k])) throw matrixError(404, 'M_NOT_FOUND', `Unknown event for ${k}`);
  }
  if (ask['m.fully_read']) {
    ctx.store.setAccountData(room.accountData, ctx.user, 'm.fully_read', { event_id: ask['m.fully_read'] });
  }
  // A private receipt is not shown to others; this server keeps only public ones.
  if (ask['m.read']) ctx.store.receipt(room, ctx.user, ask['m.read']);
  return {};
}

function receipt(ctx) {
  jsonBody(ctx, { allowEmpty: true });
  const room = joinedRoom(ctx);
  const { receiptType, event: id } = ctx.params;
  if (!['m.read', 'm.read.private', 'm.fully_read'].includes(receiptType)) {
    throw matrixError(400, 'M_INVALID_PARAM', `Receipt type ${receiptType} is not supported`);
  }
  if (!room.event(id)) throw matrixError(404, 'M_NOT_FOUND', 'Event not found');
  if (receiptType === 'm.fully_read') ctx.store.setAccountData(room.accountData, ctx.user, 'm.fully_read', { event_id: id });
  else if (receiptType === 'm.read') ctx.store.receipt(room, ctx.user, id);
  return {};
}

// The members' current member events (a member who left sees them as of the leave).
function members(ctx) {
  const room = ctx.store.room(ctx.params.room);
  const upTo = room.visibleUpTo(ctx.user, ctx.store.pos);
  if (upTo < 0) throw matrixError(403, 'M_FORBIDDEN', `User ${ctx.user} not in room ${room.id}`);
  const chunk = [...room.state.values()]
    .filter((e) => e.type === 'm.room.member' && e.pos <= upTo)
    .map((e) => ctx.store.clientEvent(e, ctx.user));
  return { chunk };
}

function joinedMembers(ctx) {
  const room = joinedRoom(ctx);
  const joined = {};
  for (const u of room.members('join')) joined[u] = { display_name: ctx.store.displayName(u), avatar_url: null };
  return { joined };
}

function event(ctx) {
  const room = ctx.store.room(ctx.params.room);
  const e = room.event(ctx.params.event);
  if (!e || e.pos > room.visibleUpTo(ctx.user, ctx.store.pos)) {
    throw matrixError(404, 'M_NOT_FOUND', 'Event not found.');
  }
  return ctx.store.clientEvent(e, ctx.user);
}

function pageParams(query, now) {
  const dir = query.get('dir');
  if (dir !== 'b' && dir !== 'f') throw matrixError(400, 'M_INVALID_PARAM', 'dir must be "b" or "f"');
  const rawLimit = query.get('limit');
  if (rawLimit !== null && !/^\d+$/.test(rawLimit)) throw matrixError(400, 'M_INVALID_PARAM', 'limit must be an integer');
  const limit = Math.min(rawLimit === null ? DEFAULT_PAGE : Number(rawLimit), MAX_PAGE);
  const rawFrom = query.get('from');
  let from = dir === 'b' ? now : 0;
  if (rawFrom !== null) {
    const m = /^s(\d+)$/.exec(rawFrom);
    if (!m) throw matrixError(400, 'M_INVALID_PARAM', 'Invalid pagination token');
    from = Number(m[1]);
  }
  return { dir, limit, from };
}

// A page of the room's past: backwards from a token (newest first) or forwards from it;
// `end` is left out when nothing lies beyond the page.
function messages(ctx) {
  const room = ctx.store.room(ctx.params.room);
  const upTo = room.visibleUpTo(ctx.user, ctx.store.pos);
  if (upTo < 0) throw matrixError(403, 'M_FORBIDDEN', `User ${ctx.user} not in room ${room.id}`);
  const { dir, limit, from } = pageParams(ctx.query, ctx.store.pos);
  const visible = room.events.filter((e) => e.pos <= upTo);
  const side = dir === 'b'
    ? visible.filter((e) => e.pos <= from).reverse()
    : visible.filter((e) => e.pos > from);
  const page = side.slice(0, limit);
  const answer = { chunk: page.map((e) => ctx.store.clientEvent(e, ctx.user)), start: token(from) };
  if (side.length > page.length) {
    const last = page[page.length - 1];
    if (!last) answer.end = token(from);
    else answer.end = token(dir === 'b' ? last.pos - 1 : last.pos);
  }
  return answer;
}

module.exports = {
  createRoom, invite, join, leave, forget, send, redact, readMarkers, receipt, members, joinedMembers, event,
  messages, jsonBody,
};
