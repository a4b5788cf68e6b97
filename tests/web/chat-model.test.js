// The chat's model: events as messages (quotations stripped, redactions struck, encrypted and
// odd events left out) and the folding of sync answers (unread counts, arrivals, names,
// receipts, history tokens, just-joined rooms, removed rooms).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { foldSync, stripQuote, toMessage } from '../../web/chat/model.js';

const ME = '@anna:example.org';
const BOB = '@bob:example.org';
const CARLA = '@carla:example.org';
const names = { [BOB]: 'Bob Verdi', [CARLA]: 'Carla Neri' };

let clock = 1000;
const msg = (sender, body, extra = {}) => {
  clock += 1;
  return { type: 'm.room.message', event_id: '$e' + clock, sender, origin_server_ts: clock, content: { msgtype: 'm.text', body }, ...extra };
};

function ctx(overrides = {}) {
  return {
    userId: ME, opening: false, removed: new Set(), quotes: new Map(),
    nameOf: (id) => names[id] || id.slice(1, id.indexOf(':')), beingRead: () => false, ...overrides,
  };
}

const join = (rooms) => ({ next_batch: 's1', rooms: { join: rooms } });

test('a reply loses the quotation other clients put at its head, unless nothing would be left', () => {
  const cases = [
    ['> <@bob:x> hello\n> there\n\nfine, thanks', 'fine, thanks'],
    ['> only a quote', '> only a quote'],
    ['no quote\n> later', 'no quote\n> later'],
    ['> a\nno blank line', 'no blank line'],
  ];
  cases.forEach(([body, want]) => assert.equal(stripQuote(body), want, body));
  const reply = toMessage(msg(BOB, '> quoted\n\nanswer', { content: { msgtype: 'm.text', body: '> quoted\n\nanswer', 'm.relates_to': { 'm.in_reply_to': { event_id: '$q' } } } }));
  assert.equal(reply.body, 'answer');
  assert.equal(reply.replyTo, '$q');
  assert.equal(toMessage(msg(BOB, '> not a reply')).body, '> not a reply');
});

test('only text-bearing messages and redacted ones become messages; attachments need an mxc url', () => {
  assert.equal(toMessage({ type: 'm.room.encrypted', event_id: '$x', content: { ciphertext: 'z' } }), null);
  assert.equal(toMessage({ type: 'm.room.message', event_id: '$y', content: { msgtype: 'm.text' } }), null);
  const struck = toMessage({ type: 'm.room.message', event_id: '$z', sender: BOB, origin_server_ts: 5, content: {}, unsigned: { redacted_because: {} } });
  assert.deepEqual([struck.redacted, struck.body, struck.attachment], [true, '', null]);
  const file = toMessage(msg(BOB, 'plan.pdf', { content: { msgtype: 'm.file', body: 'plan.pdf', url: 'mxc://example.org/abc', info: { mimetype: 'application/pdf', size: 10 } } }));
  assert.deepEqual([file.attachment.mxc, file.attachment.name, file.attachment.image], ['mxc://example.org/abc', 'plan.pdf', false]);
  const encryptedFile = toMessage(msg(BOB, 'x.png', { content: { msgtype: 'm.image', body: 'x.png', file: { url: 'mxc://e/f' } } }));
  assert.equal(encryptedFile.attachment, null);
  const noId = toMessage({ type: 'm.room.message', sender: BOB, origin_server_ts: 77, content: { body: 'hi' } });
  assert.equal(noId.id, '77-' + BOB);
});

test('the opening sync counts unread after the read marker, later syncs add arrivals and announce them', () => {
  const held = new Map();
  const a = msg(BOB, 'one');
  const b = msg(BOB, 'two');
  const c = msg(ME, 'mine');
  const opening = foldSync(held, join({
    '!r:example.org': {
      timeline: { events: [a, b, c], limited: true, prev_batch: 'p0' },
      account_data: { events: [{ type: 'm.fully_read', content: { event_id: a.event_id } }] },
      summary: { 'm.heroes': [BOB], 'm.joined_member_count': 2 },
    },
  }), ctx({ opening: true }));
  const conv = held.get('!r:example.org');
  assert.equal(conv.unread, 1);
  assert.equal(conv.name, 'Bob Verdi');
  assert.equal(conv.peerId, BOB);
  assert.equal(conv.group, false);
  assert.equal(conv.prevBatch, '', 'a short opening timeline has nothing older');
  assert.deepEqual(opening.announce, []);

  const later = [msg(BOB, 'three'), msg(BOB, 'four')];
  const out = foldSync(held, join({ '!r:example.org': { timeline: { events: [b, ...later] } } }), ctx());
  assert.equal(conv.unread, 3);
  assert.equal(out.announce.length, 1);
  assert.deepEqual(out.announce[0][1].map((m) => m.body), ['three', 'four']);
  assert.equal(conv.lastTs, later[1].origin_server_ts);
});

test('a message struck in the same sync is neither counted nor announced', () => {
  const held = new Map();
  foldSync(held, join({ '!r:x': { timeline: { events: [] } } }), ctx({ opening: true }));
  const m = msg(BOB, 'oops');
  const out = foldSync(held, join({
    '!r:x': { timeline: { events: [m, { type: 'm.room.redaction', event_id: '$red', sender: BOB, redacts: m.event_id, content: {} }] } },
  }), ctx());
  const held1 = held.get('!r:x').messages[0];
  assert.deepEqual([held1.redacted, held1.body], [true, '']);
  assert.deepEqual(out.announce, []);
  assert.equal(held.get('!r:x').unread, 0);
});

test('a conversation being read has no unread, is marked read and announces nothing', () => {
  const held = new Map();
  foldSync(held, join({ '!r:x': { timeline: { events: [] } } }), ctx({ opening: true }));
  const out = foldSync(held, join({ '!r:x': { timeline: { events: [msg(BOB, 'hi')] } } }), ctx({ beingRead: (id) => id === '!r:x' }));
  assert.equal(held.get('!r:x').unread, 0);
  assert.equal(out.readNow.length, 1);
  assert.deepEqual(out.announce, []);
});

test('names: the room name wins, then a kept name, then the people; groups by member count', () => {
  const held = new Map();
  foldSync(held, join({
    '!g:x': { summary: { 'm.heroes': [BOB, CARLA], 'm.joined_member_count': 3 }, timeline: { events: [] } },
    '!n:x': { state: { events: [{ type: 'm.room.name', state_key: '', content: { name: '  Project  ' } }] }, timeline: { events: [] } },
  }), ctx({ opening: true }));
  assert.equal(held.get('!g:x').name, 'Bob Verdi, Carla Neri');
  assert.equal(held.get('!g:x').group, true);
  assert.equal(held.get('!n:x').name, 'Project');
  foldSync(held, join({ '!n:x': { timeline: { events: [] } } }), ctx());
  assert.equal(held.get('!n:x').name, 'Project', 'a sync without a name keeps the known one');
});

test('an invitation shows at once, direct only when its own member event says so; leaving drops the room', () => {
  const held = new Map();
  const out = foldSync(held, {
    rooms: {
      invite: {
        '!i:x': { invite_state: { events: [{ type: 'm.room.member', state_key: ME, content: { membership: 'invite', is_direct: true } }, { type: 'm.room.member', state_key: BOB, content: { membership: 'join' } }] } },
        '!gone:x': { invite_state: { events: [] } },
      },
    },
  }, ctx({ removed: new Set(['!gone:x']) }));
  const inv = held.get('!i:x');
  assert.deepEqual([inv.invited, inv.group, inv.peerId, inv.name], [true, false, BOB, 'Bob Verdi']);
  assert.equal(held.has('!gone:x'), false);
  assert.deepEqual(out.invites.sort(), ['!gone:x', '!i:x']);
  foldSync(held, { rooms: { leave: { '!i:x': {} } } }, ctx());
  assert.equal(held.has('!i:x'), false);
});

test('a room first seen in a later sync with a limited timeline is just joined and keeps its history token', () => {
  const held = new Map();
  const out = foldSync(held, join({ '!j:x': { timeline: { events: [msg(BOB, 'welcome')], limited: true, prev_batch: 'p9' } } }), ctx());
  assert.equal(out.joined.length, 1);
  assert.equal(held.get('!j:x').prevBatch, 'p9');
  const full = Array.from({ length: 30 }, (_, i) => msg(BOB, 'm' + i));
  foldSync(held, join({ '!f:x': { timeline: { events: full, limited: true, prev_batch: 'pf' } } }), ctx({ opening: true }));
  assert.equal(held.get('!f:x').prevBatch, 'pf', 'a full page promises more');
});

test('receipts: the latest read by others and how many read; a sync without receipts keeps them', () => {
  const held = new Map();
  const receipt = { type: 'm.receipt', content: { $a: { 'm.read': { [BOB]: { ts: 50 }, [ME]: { ts: 90 } } }, $b: { 'm.read': { [CARLA]: { ts: 70 } } } } };
  foldSync(held, join({ '!r:x': { timeline: { events: [] }, ephemeral: { events: [receipt] } } }), ctx({ opening: true }));
  assert.deepEqual(held.get('!r:x').readReceipt, { ts: 70, count: 2 });
  foldSync(held, join({ '!r:x': { timeline: { events: [] } } }), ctx());
  assert.deepEqual(held.get('!r:x').readReceipt, { ts: 70, count: 2 });
});

test('rooms the user just removed are ignored by syncs already in flight', () => {
  const held = new Map();
  foldSync(held, join({ '!x:x': { timeline: { events: [msg(BOB, 'late')] } } }), ctx({ removed: new Set(['!x:x']) }));
  assert.equal(held.has('!x:x'), false);
});
