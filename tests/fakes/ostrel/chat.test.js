'use strict';
// The fake chat server's own behaviour where a fault would mislead the client's tests: the
// token rules, the long poll (held, woken by a batch that arrives whole, timed out), sync
// tokens that neither lose nor repeat events, transaction ids, paging, redactions, media
// round trips and the raw-target log. Run: node --test tests/fakes/ostrel/chat.test.js
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const https = require('node:https');
const http = require('node:http');
const path = require('node:path');
const readline = require('node:readline');

let fake;
let info;
let cookie = '';
let token = '';

function request(mod, port, method, target, { headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = mod.request({
      host: '127.0.0.1', port, method, path: target, headers, rejectUnauthorized: false,
    }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const raw = Buffer.concat(chunks);
        let json = null;
        try { json = JSON.parse(raw.toString('utf8')); } catch { /* not JSON */ }
        resolve({ status: res.statusCode, headers: res.headers, raw, json });
      });
    });
    req.on('error', reject);
    req.end(body);
  });
}

const control = (method, target, body) =>
  request(http, info.control, method, target, { body: body && JSON.stringify(body) }).then((r) => r.json);

function ostrel(method, target, { headers = {}, body, auth = token } = {}) {
  const h = { cookie, ...headers };
  if (auth) h.authorization = `Bearer ${auth}`;
  return request(https, info.ostrel, method, `${info.base}${target}`, { headers: h, body });
}

const matrix = (method, target, body, opts = {}) =>
  ostrel(method, `/chat${target}`, { body: body === undefined ? undefined : JSON.stringify(body), ...opts });

const sync = (query, opts) => matrix('GET', `/_matrix/client/v3/sync?${new URLSearchParams(query)}`, undefined, opts);

before(async () => {
  fake = spawn(process.execPath, [path.join(__dirname, 'main.js')], { stdio: ['pipe', 'pipe', 'inherit'] });
  const line = await new Promise((resolve) => readline.createInterface({ input: fake.stdout }).once('line', resolve));
  info = JSON.parse(line);
  const login = await request(https, info.ostrel, 'POST', `${info.base}/login`, {
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: 'username=alice&password=secret&redirectTo=/',
  });
  cookie = String(login.headers['set-cookie']).split(';')[0];
  token = (await ostrel('GET', '/api/system/chat/config', { auth: '' })).json.accessToken;
});

after(() => fake.stdin.end());

test('the configuration carries the token, and rotation turns the old one stale', async () => {
  const config = (await ostrel('GET', '/api/system/chat/config', { auth: '' })).json;
  assert.equal(config.userId, '@alice:chat.nuvro.test');
  assert.equal(config.accessToken, token);
  assert.ok(config.directory.some((p) => p.userId === '@bob:chat.nuvro.test'));
  const fresh = (await control('POST', '/chat/rotate', { user: 'alice' })).accessToken;
  const stale = await sync({ timeout: '0' });
  assert.equal(stale.status, 401);
  assert.equal(stale.json.errcode, 'M_UNKNOWN_TOKEN');
  assert.equal((await sync({ timeout: '0' }, { auth: '' })).status, 401);
  token = fresh;
  assert.equal((await sync({ timeout: '0' })).status, 200);
  const noCookie = await request(https, info.ostrel, 'GET', `${info.base}/chat/_matrix/client/v3/sync`,
    { headers: { authorization: `Bearer ${token}` } });
  assert.equal(noCookie.status, 401);
  assert.equal(noCookie.json.errcode, undefined, 'the Ostrel session is checked before the token');
});

test('config modes answer 404, 500 and a non-object', async () => {
  for (const [mode, status, check] of [
    ['404', 404, () => {}],
    ['500', 500, () => {}],
    ['nonObject', 200, (r) => assert.ok(Array.isArray(r.json))],
  ]) {
    await control('POST', '/modes', { chat: { config: mode } });
    const r = await ostrel('GET', '/api/system/chat/config', { auth: '' });
    assert.equal(r.status, status, mode);
    check(r);
  }
  await control('POST', '/modes', { chat: { config: 'ok' } });
});

test('a held long poll wakes once for a batch, and tokens neither lose nor repeat events', async () => {
  const { room_id: room } = await control('POST', '/chat/rooms', { creator: 'bob', join: ['alice'], name: 'Team' });
  const opening = (await sync({})).json;
  assert.ok(opening.rooms.join[room].timeline.limited);
  const poll = sync({ since: opening.next_batch, timeout: '20000' });
  await new Promise((r) => setTimeout(r, 200));
  const sent = await control('POST', '/chat/send', {
    room, sender: 'bob', messages: [{ body: 'one' }, { body: 'two' }, { body: 'three' }, { redact: 1 }],
  });
  const woke = (await poll).json;
  const events = woke.rooms.join[room].timeline.events;
  assert.deepEqual(events.map((e) => e.type),
    ['m.room.message', 'm.room.message', 'm.room.message', 'm.room.redaction']);
  assert.deepEqual(events[1].content, {}, 'struck in the same sync');
  assert.equal(events[1].unsigned.redacted_because.event_id, sent.event_ids[3]);
  assert.equal(events[3].content.redacts, sent.event_ids[1]);
  assert.equal(woke.rooms.join[room].unread_notifications.notification_count, 2);
  const quiet = await sync({ since: woke.next_batch, timeout: '300' });
  assert.equal(quiet.json.rooms, undefined);
  assert.equal(quiet.json.next_batch, woke.next_batch);
});

test('a send is taken once per transaction id, and pages walk back without gaps', async () => {
  const { room_id: room } = await control('POST', '/chat/rooms', { creator: 'bob', join: ['alice'] });
  const target = `/_matrix/client/v3/rooms/${encodeURIComponent(room)}/send/m.room.message/nuvro-1`;
  const a = await matrix('PUT', target, { msgtype: 'm.text', body: 'hi' });
  const b = await matrix('PUT', target, { msgtype: 'm.text', body: 'hi' });
  assert.equal(a.status, 200);
  assert.equal(a.json.event_id, b.json.event_id);
  for (let i = 0; i < 5; i += 1) await control('POST', '/chat/send', { room, body: `m${i}` });
  const seen = [];
  let from = '';
  for (;;) {
    const q = new URLSearchParams({ dir: 'b', limit: '3', ...(from && { from }) });
    const page = (await matrix('GET', `/_matrix/client/v3/rooms/${encodeURIComponent(room)}/messages?${q}`)).json;
    seen.push(...page.chunk.map((e) => e.content.body).filter(Boolean));
    if (!page.end) break;
    from = page.end;
  }
  assert.deepEqual(seen, ['m4', 'm3', 'm2', 'm1', 'm0', 'hi']);
});

test('the raw target is logged as it arrived, escapes unchanged', async () => {
  const { room_id: room } = await control('POST', '/chat/rooms', { creator: 'bob', join: ['alice'] });
  await control('DELETE', '/chat/paths');
  const escaped = room.replace(':', '%3A');
  const r = await matrix('GET', `/_matrix/client/v3/rooms/${escaped}/messages?dir=b`);
  assert.equal(r.status, 200);
  const [logged] = await control('GET', '/chat/paths');
  assert.equal(logged.target, `${info.base}/chat/_matrix/client/v3/rooms/${escaped}/messages?dir=b`);
  assert.equal(logged.token, token);
});

test('an upload keeps its bytes and type; downloads and thumbnails answer them', async () => {
  const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
  const up = await ostrel('POST', '/chat/_matrix/media/v3/upload?filename=dot.png',
    { headers: { 'content-type': 'image/png' }, body: png });
  assert.equal(up.status, 200);
  const [, server, id] = /^mxc:\/\/([^/]+)\/(.+)$/.exec(up.json.content_uri);
  const down = await ostrel('GET', `/chat/_matrix/client/v1/media/download/${server}/${id}`);
  assert.equal(down.headers['content-type'], 'image/png');
  assert.ok(down.raw.equals(png));
  const thumb = await ostrel('GET', `/chat/_matrix/client/v1/media/thumbnail/${server}/${id}?width=540&height=540&method=scale`);
  assert.equal(thumb.status, 200);
  assert.equal(thumb.raw.readUInt32BE(16), 1, 'no larger than the original');
  const html = await ostrel('POST', '/chat/_matrix/media/v3/upload',
    { headers: { 'content-type': 'text/html' }, body: '<script>1</script>' });
  const [, , htmlId] = /^mxc:\/\/([^/]+)\/(.+)$/.exec(html.json.content_uri);
  const page = await ostrel('GET', `/chat/_matrix/client/v1/media/download/${server}/${htmlId}`);
  assert.equal(page.headers['content-type'], 'text/html');
  assert.match(page.headers['content-disposition'], /^attachment/);
});

test('an invitation, the join, the leave and the forget each reach the next sync', async () => {
  let since = (await sync({})).json.next_batch;
  const next = async () => {
    const r = (await sync({ since, timeout: '0' })).json;
    since = r.next_batch;
    return r.rooms || {};
  };
  const { room_id: room } = await control('POST', '/chat/rooms', { creator: 'bob', name: 'Plans', invite: ['alice'], direct: true });
  await control('POST', '/chat/send', { room, body: 'before you came' });
  const invited = (await next()).invite[room].invite_state.events;
  const own = invited.find((e) => e.type === 'm.room.member' && e.state_key === '@alice:chat.nuvro.test');
  assert.equal(own.content.is_direct, true);
  assert.equal(invited.find((e) => e.type === 'm.room.name').content.name, 'Plans');
  const path = `/_matrix/client/v3/rooms/${encodeURIComponent(room)}`;
  assert.equal((await matrix('GET', `${path}/messages?dir=b`)).status, 403, 'an invitee reads nothing');
  assert.equal((await matrix('POST', `/_matrix/client/v3/join/${encodeURIComponent(room)}`, {})).status, 200);
  const joined = (await next()).join[room];
  assert.ok(joined.timeline.limited);
  assert.ok(joined.timeline.events.some((e) => e.content.body === 'before you came'), 'history is shared');
  assert.equal(joined.summary['m.joined_member_count'], 2);
  assert.equal((await matrix('POST', `${path}/forget`, {})).json.errcode, 'M_BAD_STATE');
  assert.equal((await matrix('POST', `${path}/leave`, {})).status, 200);
  await control('POST', '/chat/send', { room, body: 'after you left' });
  const left = (await next()).leave[room];
  assert.equal(left.timeline.events.at(-1).content.membership, 'leave');
  const page = (await matrix('GET', `${path}/messages?dir=b&limit=50`)).json;
  assert.ok(!page.chunk.some((e) => e.content.body === 'after you left'), 'nothing after the leave');
  assert.equal((await matrix('POST', `${path}/forget`, {})).status, 200);
  await control('POST', '/chat/send', { room, body: 'still talking' });
  assert.deepEqual(await next(), {});
});

test('search finds every word in any case, never a struck message, a page at a time', async () => {
  const { room_id: room } = await control('POST', '/chat/rooms', { creator: 'bob', join: ['alice'] });
  await control('POST', '/chat/send', {
    room,
    messages: [{ body: 'Budget REVIEW friday' }, { body: 'review the budget' }, { body: 'budget only' },
      { body: 'budget review, struck' }, { redact: 3 }],
  });
  const ask = (next) => matrix('POST', `/_matrix/client/v3/search${next ? `?next_batch=${next}` : ''}`, {
    search_categories: { room_events: { search_term: 'budget review', order_by: 'recent', filter: { limit: 1 } } },
  }).then((r) => r.json.search_categories.room_events);
  const first = await ask();
  const second = await ask(first.next_batch);
  assert.equal(first.count, 2);
  assert.deepEqual([first, second].map((p) => p.results[0].result.content.body),
    ['review the budget', 'Budget REVIEW friday']);
  assert.equal(second.next_batch, undefined);
});
