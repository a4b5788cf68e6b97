// Matrix events as the chat's messages and conversations, without the page: converting one
// event, merging and striking messages, and folding a sync answer into the conversations.
// `foldSync(held, answer, ctx)` changes `held` (a Map of conversations by room id) and answers
// what the caller must do next; ctx gives { userId, opening, removed, nameOf, beingRead }.
export const PAGE = 30;
const MEDIA_TYPES = ['m.image', 'm.video', 'm.audio', 'm.file'];

export function newConversation(id) {
  return {
    id, name: '', peerId: '', group: false, members: 0, messages: [], unread: 0, lastTs: 0,
    readReceipt: null, prevBatch: '', loadingOlder: false, readUpTo: '', invited: false,
  };
}

function attachmentOf(content) {
  if (!MEDIA_TYPES.includes(content.msgtype)) return null;
  if (typeof content.url !== 'string' || !content.url.startsWith('mxc://')) return null;
  const info = content.info && typeof content.info === 'object' ? content.info : {};
  const mimetype = typeof info.mimetype === 'string' ? info.mimetype : '';
  return {
    mxc: content.url,
    name: typeof content.body === 'string' && content.body ? content.body : 'file',
    mimetype,
    size: Number(info.size) || 0,
    width: Number(info.w) || 0,
    height: Number(info.h) || 0,
    image: content.msgtype === 'm.image' || mimetype.startsWith('image/'),
    msgtype: content.msgtype,
    info,
  };
}

// Other clients quote the answered message at the head of a reply's body.
export function stripQuote(body) {
  const lines = body.split('\n');
  let i = 0;
  while (i < lines.length && lines[i].startsWith('> ')) i += 1;
  if (i === 0) return body;
  if (i < lines.length && lines[i] === '') i += 1;
  const rest = lines.slice(i).join('\n');
  return rest === '' ? body : rest;
}

export function strike(message) {
  message.body = '';
  message.attachment = null;
  message.replyTo = '';
  message.redacted = true;
}

const isRedacted = (ev) => Boolean(ev.unsigned && ev.unsigned.redacted_because);

// A message, or null for an event that is not one (or an encrypted one, which has no body).
export function toMessage(ev) {
  if (!ev || ev.type !== 'm.room.message') return null;
  const content = ev.content && typeof ev.content === 'object' ? ev.content : {};
  const redacted = isRedacted(ev);
  if (!redacted && typeof content.body !== 'string') return null;
  const ts = Number.isFinite(ev.origin_server_ts) ? ev.origin_server_ts : Date.now();
  const sender = typeof ev.sender === 'string' ? ev.sender : '';
  const relates = content['m.relates_to'];
  const replyTo = relates && relates['m.in_reply_to'] && typeof relates['m.in_reply_to'].event_id === 'string'
    ? relates['m.in_reply_to'].event_id : '';
  const message = {
    id: typeof ev.event_id === 'string' && ev.event_id ? ev.event_id : ts + '-' + sender,
    sender,
    body: redacted ? '' : (replyTo ? stripQuote(content.body) : content.body),
    ts,
    attachment: redacted ? null : attachmentOf(content),
    replyTo,
    redacted: false,
  };
  if (redacted) strike(message);
  return message;
}

export const redactionTarget = (ev) => {
  if (!ev || ev.type !== 'm.room.redaction') return '';
  if (ev.content && typeof ev.content.redacts === 'string') return ev.content.redacts;
  return typeof ev.redacts === 'string' ? ev.redacts : '';
};

// Adds the messages not held yet, keeps the log in time order, and answers those added.
export function merge(conv, messages) {
  const held = new Set(conv.messages.map((m) => m.id));
  const added = messages.filter((m) => !held.has(m.id) && (held.add(m.id), true));
  if (added.length) conv.messages = conv.messages.concat(added).sort((a, b) => a.ts - b.ts);
  return added;
}

// Strikes the targets of the redactions among `events`, also in the quotation cache.
export function applyRedactions(conv, events, quotes) {
  events.map(redactionTarget).filter(Boolean).forEach((target) => {
    const m = conv.messages.find((x) => x.id === target);
    if (m) strike(m);
    const quoted = quotes && quotes.get(target);
    if (quoted) strike(quoted);
  });
}

export function localPart(userId) {
  const s = String(userId || '');
  const colon = s.indexOf(':');
  return (s.startsWith('@') ? s.slice(1, colon > 0 ? colon : undefined) : s) || s;
}

const events = (block) => (block && Array.isArray(block.events) ? block.events.filter((e) => e && typeof e === 'object') : []);

function latestName(list) {
  let name = '';
  list.forEach((ev) => {
    if (ev.type === 'm.room.name' && ev.content && typeof ev.content.name === 'string' && ev.content.name.trim()) name = ev.content.name.trim();
  });
  return name;
}

function membersFrom(list, userId) {
  const latest = new Map();
  list.forEach((ev) => {
    if (ev.type === 'm.room.member' && typeof ev.state_key === 'string' && ev.state_key !== userId) {
      latest.set(ev.state_key, ev.content && ev.content.membership);
    }
  });
  return Array.from(latest).filter(([, m]) => m === 'join' || m === 'invite').map(([id]) => id);
}

// Names, members, peer and group of a room from what a sync says of it.
export function describe(conv, room, ctx, invite) {
  const summary = room.summary && typeof room.summary === 'object' ? room.summary : {};
  const joined = summary['m.joined_member_count'];
  const invitedCount = summary['m.invited_member_count'];
  const counted = Number.isFinite(joined) || Number.isFinite(invitedCount);
  if (counted) conv.members = (Number(joined) || 0) + (Number(invitedCount) || 0);
  const stateEvents = events(invite ? room.invite_state : room.state);
  const timeline = events(room.timeline);
  if (invite) {
    const own = stateEvents.find((ev) => ev.type === 'm.room.member' && ev.state_key === ctx.userId);
    conv.group = !(own && own.content && own.content.is_direct === true);
  } else if (counted) conv.group = conv.members > 2;
  let people = Array.isArray(summary['m.heroes']) ? summary['m.heroes'].filter((h) => typeof h === 'string') : [];
  if (!people.length) people = membersFrom(invite ? stateEvents : stateEvents.concat(timeline), ctx.userId);
  if (people.length) conv.peerId = conv.group ? '' : people[0];
  const named = latestName(timeline) || latestName(stateEvents);
  if (named) conv.name = named;
  else if (!conv.name || conv.name === conv.id) {
    if (conv.group && people.length) conv.name = people.map(ctx.nameOf).join(', ');
    else if (conv.peerId) conv.name = ctx.nameOf(conv.peerId);
    else conv.name = conv.id;
  }
}

// From the room's ephemeral receipts: the latest read by others, and how many read.
function receiptOf(room, userId) {
  let ts = 0;
  const readers = new Set();
  let seen = false;
  events(room.ephemeral).filter((ev) => ev.type === 'm.receipt' && ev.content).forEach((ev) => {
    Object.values(ev.content).forEach((byType) => {
      const reads = byType && byType['m.read'];
      if (!reads || typeof reads !== 'object') return;
      Object.entries(reads).forEach(([user, r]) => {
        if (user === userId) return;
        seen = true;
        readers.add(user);
        if (r && Number(r.ts) > ts) ts = Number(r.ts);
      });
    });
  });
  return seen ? { ts, count: readers.size } : null;
}

function unreadAfterMarker(conv, room, userId) {
  const marker = events(room.account_data).find((ev) => ev.type === 'm.fully_read');
  const id = marker && marker.content && marker.content.event_id;
  const at = conv.messages.findIndex((m) => m.id === id);
  if (at < 0) return 0;
  return conv.messages.slice(at + 1).filter((m) => m.sender !== userId && !m.redacted).length;
}

export const fromOthers = (messages, userId) => messages.filter((m) => m.sender !== userId && !m.redacted);

// Folds one sync answer in. Answers { announce: [[conv, messages]], joined: [conv],
// invites: [id], left: [id], readNow: [conv], changed }.
export function foldSync(held, answer, ctx) {
  const rooms = answer && answer.rooms && typeof answer.rooms === 'object' ? answer.rooms : {};
  const section = (k) => (rooms[k] && typeof rooms[k] === 'object' ? rooms[k] : {});
  const out = { announce: [], joined: [], invites: [], left: Object.keys(section('leave')), readNow: [], changed: false };
  out.left.forEach((id) => held.delete(id));
  Object.entries(section('invite')).forEach(([id, room]) => {
    out.invites.push(id);
    if (held.has(id) || ctx.removed.has(id)) return;
    const conv = newConversation(id);
    conv.invited = true;
    conv.lastTs = Date.now();
    describe(conv, room || {}, ctx, true);
    held.set(id, conv);
  });
  Object.entries(section('join')).forEach(([id, room]) => {
    if (ctx.removed.has(id)) return;
    room = room && typeof room === 'object' ? room : {};
    const before = held.get(id);
    const conv = before || newConversation(id);
    const wasKnown = Boolean(before) && !before.invited;
    const timeline = events(room.timeline);
    const added = merge(conv, timeline.map(toMessage).filter(Boolean));
    applyRedactions(conv, timeline, ctx.quotes);
    describe(conv, room, ctx, false);
    const justJoined = !ctx.opening && !wasKnown && Boolean(room.timeline && room.timeline.limited);
    const arrivals = fromOthers(added, ctx.userId);
    const count = room.unread_notifications && room.unread_notifications.notification_count;
    if (Number.isFinite(count)) conv.unread = count;
    else if (wasKnown) conv.unread += arrivals.length;
    else conv.unread = unreadAfterMarker(conv, room, ctx.userId);
    const receipt = receiptOf(room, ctx.userId);
    if (receipt) conv.readReceipt = receipt;
    if (!conv.prevBatch) {
      // The server marks every opening timeline limited, so only a full page promises more.
      const full = timeline.length >= PAGE || justJoined;
      conv.prevBatch = full && typeof (room.timeline || {}).prev_batch === 'string' ? room.timeline.prev_batch : '';
    }
    const last = conv.messages[conv.messages.length - 1];
    conv.lastTs = last ? last.ts : conv.lastTs || Date.now();
    conv.invited = false;
    held.set(id, conv);
    const reading = ctx.beingRead(id);
    if (reading) conv.unread = 0;
    if (reading && added.length) out.readNow.push(conv);
    if (!ctx.opening && !reading && arrivals.length) out.announce.push([conv, arrivals]);
    if (justJoined) out.joined.push(conv);
  });
  out.changed = out.left.length + out.invites.length + Object.keys(section('join')).length > 0;
  return out;
}
