// The chat section end to end: the real client signed in to the fake Ostrel server (password in
// a real keyring, under tests/support/with_keyring.sh), its relay, and the fake's chat server.
// Only the desktop notifications are observed through a route stub, as this build shows none.
'use strict';
const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const { setUp, expectAttr, expectText } = require('./harness');
const { startFakeOstrel } = require('./fake-ostrel');

const USER = 'alice';
const PASSWORD = 'secret';
const WAIT_MS = 15000;

let fake;
let env;
let page;
const notes = [];

before(async () => {
  fake = await startFakeOstrel();
  await fake.control('POST', '/modes', { cert: 'public' });
  env = await setUp({ keyring: true, env: { SSL_CERT_FILE: fake.ca, DISPLAY: '', WAYLAND_DISPLAY: '' } });
  ({ page } = await env.open());
  await page.route((url) => url.pathname === '/api/notify', async (route) => {
    notes.push(route.request().postDataJSON());
    await route.fulfill({ status: 202, contentType: 'application/json', body: '{"shown":true}' });
  });
  await expectAttr(page, 'body', 'data-view', 'settings');
  for (const [id, value] of Object.entries({ ostrel: fake.authority, username: USER, password: PASSWORD })) await page.fill('#' + id, value);
  await page.click('#configSave');
  await page.waitForFunction(() => document.body.dataset.chat === '1', null, { timeout: WAIT_MS });
  // Past the opening sync: the client's long poll is held at the chat server.
  for (let i = 0; i < 300 && !((await fake.control('GET', '/chat/state')).waiting > 0); i += 1) await page.waitForTimeout(50);
});

after(async () => {
  await env?.tearDown();
  await fake?.stop();
});

const until = (fn, arg) => page.waitForFunction(fn, arg, { timeout: WAIT_MS });
const paths = () => fake.control('GET', '/chat/paths');

test('messages arrive through the relay, four at once collapse into one notification, and a reply reaches the room', async () => {
  const { room_id: roomId } = await fake.control('POST', '/chat/rooms', { creator: 'bob', join: ['alice'], direct: true });
  await fake.control('POST', '/chat/send', { room: roomId, sender: 'bob', messages: [{ body: 'Hello Alice' }] });
  await page.click('#tileChat');
  await until((id) => document.querySelector(`#chatList .chat-row[data-room="${id}"]`) !== null, roomId);
  await expectText(page, `#chatList .chat-row[data-room="${roomId}"] .chat-row-name`, 'Bob Rossi');

  await fake.control('POST', '/chat/send', { room: roomId, sender: 'bob', messages: [1, 2, 3, 4].map((n) => ({ body: 'news ' + n })) });
  await until(() => document.getElementById('chatBadge').textContent !== '');
  for (let i = 0; i < 100 && !notes.some((n) => n.target && n.target.id === roomId); i += 1) await page.waitForTimeout(50);
  await page.waitForTimeout(300);
  const mine = notes.filter((n) => n.target && n.target.id === roomId);
  // The room came after the client's opening sync, so its first message was an arrival too.
  assert.deepEqual(mine.map((n) => n.body), ['Hello Alice', '4 new messages']);
  assert.equal(mine[0].title, 'Bob Rossi');

  await page.click(`#chatList .chat-row[data-room="${roomId}"]`);
  await page.fill('#chatText', 'Thanks, Bob');
  await page.keyboard.press('Enter');
  await until(() => Array.from(document.querySelectorAll('#chatMessages .chat-own .chat-body')).some((e) => e.textContent === 'Thanks, Bob'
    && !e.closest('.chat-msg').dataset.id.startsWith('local-')));
  const stored = await fake.control('GET', '/chat/room?id=' + encodeURIComponent(roomId));
  assert.ok(stored.events.some((e) => e.sender === '@alice:chat.nuvro.test' && e.content && e.content.body === 'Thanks, Bob'));
  const sent = (await paths()).find((p) => p.method === 'PUT' && p.target.includes('/send/m.room.message/'));
  assert.ok(sent.target.includes(encodeURIComponent(roomId)), 'the room id reaches the chat server still escaped: ' + sent.target);
});

test('a picture shows as its thumbnail, downloads as bytes, and forwards as the same media', async () => {
  const { room_id: roomId } = await fake.control('POST', '/chat/rooms', { creator: 'bob', join: ['alice'], direct: true, name: 'Pictures' });
  const { content_uris: [uri] } = await fake.control('POST', '/chat/send', { room: roomId, sender: 'bob', messages: [{ file: { name: 'view.png', picture: { width: 8, height: 6 } } }] });
  await page.click('#navHome');
  await page.click('#tileChat');
  await until((id) => document.querySelector(`#chatList .chat-row[data-room="${id}"]`) !== null, roomId);
  await page.click(`#chatList .chat-row[data-room="${roomId}"]`);
  await until(() => document.querySelector('#chatMessages .chat-picture img') !== null);

  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#chatMessages .chat-picture')]);
  assert.equal(download.suggestedFilename(), 'view.png');

  await page.click('#chatMessages .chat-picture', { button: 'right' });
  await page.click('.chat-menu [data-action="chat.forward"]');
  await page.click('#chatPickerList .chat-pick:has-text("Carol Bianchi")');
  await until(() => document.getElementById('chatThreadName').textContent === 'Carol Bianchi');
  await until(() => document.querySelector('#chatMessages .chat-own') !== null
    && !document.querySelector('#chatMessages .chat-own').dataset.id.startsWith('local-'));
  const state = await fake.control('GET', '/chat/state');
  const carolRoom = state.rooms.find((r) => r.members && r.members['@carol:chat.nuvro.test'] && r.id !== roomId);
  assert.ok(carolRoom, 'a direct room with Carol was created after her account was provisioned');
  const copy = (await fake.control('GET', '/chat/room?id=' + encodeURIComponent(carolRoom.id))).events.find((e) => e.type === 'm.room.message');
  assert.equal(copy.content.url, uri);
  assert.equal(copy.content.msgtype, 'm.image');
  assert.equal(copy.content['m.relates_to'], undefined);
  assert.equal((await paths()).filter((p) => p.target.startsWith('/nuvro/chat/_matrix/media/v3/upload') || p.target.includes('/media/v3/upload')).length, 0);
});

test('a file goes up through the relay with its type and arrives in the room as a file message', async () => {
  const { room_id: roomId } = await fake.control('POST', '/chat/rooms', { creator: 'bob', join: ['alice'], direct: true, name: 'Files' });
  await page.click('#navHome');
  await page.click('#tileChat');
  await until((id) => document.querySelector(`#chatList .chat-row[data-room="${id}"]`) !== null, roomId);
  await page.click(`#chatList .chat-row[data-room="${roomId}"]`);
  await page.setInputFiles('#chatFile', { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('minutes of the meeting') });
  await until(() => Array.from(document.querySelectorAll('#chatMessages .chat-own .chat-file-name')).some((e) => e.textContent === 'notes.txt'
    && !e.closest('.chat-msg').dataset.id.startsWith('local-')));
  const events = (await fake.control('GET', '/chat/room?id=' + encodeURIComponent(roomId))).events.filter((e) => e.type === 'm.room.message');
  const sent = events[events.length - 1].content;
  assert.equal(sent.msgtype, 'm.file');
  assert.equal(sent.body, 'notes.txt');
  assert.deepEqual(sent.info, { mimetype: 'text/plain', size: 22 });
  const media = (await fake.control('GET', '/chat/state')).media.find((m) => sent.url.endsWith('/' + m.id));
  assert.deepEqual([media.contentType, media.size], ['text/plain', 22]);
  const upload = (await paths()).find((p) => p.method === 'POST' && p.target.includes('/_matrix/media/v3/upload'));
  assert.match(upload.target, /\/_matrix\/media\/v3\/upload\?filename=notes\.txt$/);
});
