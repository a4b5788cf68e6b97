// The chat section against a chat server stubbed in the page's routes (chat-stub.js): what
// arrivals announce (nothing from the opening sync, one collapsed notification beyond three,
// nothing for a message struck in the same sync), notification targets, forwarding the same
// media, the attachment limit, the search's debounce on the page's clock, hostile bodies and
// names kept inert, downloads, and screenshots of the list and a thread in both languages and
// themes.
'use strict';
const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const { setUp, CONFIGURED, DISCONNECTED, expectText, screenshot, waitFor } = require('./harness');
const { stubChat, message, room, ME } = require('./chat-stub');

const BOB = '@bob:example.org';
const CARLA = '@carla:example.org';
const FEATURES = { known: true, vpn: true, phone: true, groupware: true };

let env;
before(async () => { env = await setUp(); });
after(async () => { await env.tearDown(); });

// env.open navigates at once, so the stub goes in through a fresh page that routes first.
async function chatPage({ status = DISCONNECTED, stub = {}, language = 'en-US', colorScheme = 'dark', clock = null } = {}) {
  const { client } = env;
  const { page } = await env.open({
    answers: { '/api/config': CONFIGURED, '/api/status': status, '/api/features': FEATURES },
    language, colorScheme, clock, token: '',
  });
  const chat = await stubChat(page, stub);
  await page.goto(`${client.base}/?token=${client.token}`);
  await waitFor(page, () => document.body.dataset.chat === '1');
  return { page, chat };
}

async function enterChat(page) {
  await page.click('#tileChat');
  await waitFor(page, () => document.body.dataset.view === 'chat');
}

const rowNames = (page) => page.$$eval('#chatList .chat-row-name', (els) => els.map((e) => e.textContent));

test('the opening sync announces nothing; four arrivals give one notification, three give three', async () => {
  const old = [message(BOB, 'from yesterday'), message(BOB, 'and again')];
  const { page, chat } = await chatPage({ stub: { opening: { rooms: { join: { '!bob:example.org': room(old, { summary: { 'm.heroes': [BOB], 'm.joined_member_count': 2 } }) } } } } });
  await waitFor(page, () => document.querySelectorAll('#chatList .chat-row').length === 1);
  assert.deepEqual(await rowNames(page), ['Bob Verdi']);
  await page.waitForTimeout(300);
  assert.equal(chat.notes.length, 0, 'nothing from the opening sync');

  chat.push({ rooms: { join: { '!bob:example.org': room([1, 2, 3, 4].map((n) => message(BOB, 'news ' + n))) } } });
  await waitFor(page, () => document.getElementById('chatBadge').textContent === '4');
  await page.waitForTimeout(200);
  assert.equal(chat.notes.length, 1);
  assert.deepEqual(chat.notes[0], { title: 'Bob Verdi', body: '4 new messages', target: { view: 'chat', id: '!bob:example.org' } });
  assert.equal(await page.getAttribute('#tileChat', 'aria-label'), 'Chat — 4 unread messages');

  chat.push({ rooms: { join: { '!bob:example.org': room([5, 6, 7].map((n) => message(BOB, 'more ' + n))) } } });
  await waitFor(page, () => document.getElementById('chatBadge').textContent === '7');
  await page.waitForTimeout(300);
  assert.deepEqual(chat.notes.slice(1).map((n) => n.body), ['more 5', 'more 6', 'more 7']);
  await page.close();
});

test('notifications stop on a 409 for good and on "off" until switched on; other refusals skip one', async () => {
  let mode = 'badRequest';
  const answers = {
    badRequest: { status: 400, json: { error: 'a notification needs a title' } },
    unsupported: { status: 409, json: { error: 'this build cannot show notifications' } },
    off: { status: 202, json: { shown: false, reason: 'off' } },
    shown: { status: 202, json: { shown: true } },
  };
  const { page, chat } = await chatPage({ stub: { notify: () => answers[mode], opening: { rooms: { join: { '!bob:example.org': room([]) } } } } });
  await waitFor(page, () => document.querySelectorAll('#chatList .chat-row').length === 1);
  const arrive = async (n, want) => {
    chat.push({ rooms: { join: { '!bob:example.org': room(Array.from({ length: n }, (_, i) => message(BOB, 'm' + i))) } } });
    for (let i = 0; i < 40 && chat.notes.length < want; i += 1) await page.waitForTimeout(50);
    await page.waitForTimeout(200);
    assert.equal(chat.notes.length, want, mode);
  };
  await arrive(2, 2); // an error that mentions notifications skips one message only
  mode = 'off';
  await arrive(2, 3);
  await arrive(1, 3);
  mode = 'shown';
  await page.evaluate(() => NuvroChatUI.notifications(true));
  await arrive(1, 4);
  mode = 'unsupported';
  await arrive(2, 5);
  await page.evaluate(() => NuvroChatUI.notifications(true));
  await arrive(1, 5);
  await page.close();
});

test('a message struck in the same sync shows as deleted and is not announced', async () => {
  const { page, chat } = await chatPage({ stub: { opening: { rooms: { join: { '!bob:example.org': room([message(BOB, 'hello')]) } } } } });
  await waitFor(page, () => document.querySelectorAll('#chatList .chat-row').length === 1);
  const oops = message(BOB, 'oops');
  chat.push({ rooms: { join: { '!bob:example.org': room([oops, { type: 'm.room.redaction', event_id: '$r1', sender: BOB, redacts: oops.event_id, content: {} }]) } } });
  await expectText(page, '#chatList .chat-row-last', 'Message deleted');
  await page.waitForTimeout(300);
  assert.equal(chat.notes.length, 0);
  await page.close();
});

test('a notification target opens its room, also one that a later sync brings', async () => {
  let target = { view: 'chat', id: '!bob:example.org' };
  const status = () => {
    const s = { ...DISCONNECTED, open: target || undefined };
    target = null;
    return s;
  };
  const bob = room([message(BOB, 'see you')], { summary: { 'm.heroes': [BOB], 'm.joined_member_count': 2 } });
  const { page, chat } = await chatPage({ status, stub: { opening: { rooms: { join: { '!bob:example.org': bob } } } } });
  await waitFor(page, () => !document.getElementById('chatThreadPane').hidden);
  await expectText(page, '#chatThreadName', 'Bob Verdi');

  await page.evaluate(() => NuvroChatUI.openConversation('!late:example.org'));
  chat.push({ rooms: { join: { '!late:example.org': room([message(CARLA, 'I am here')], { summary: { 'm.heroes': [CARLA], 'm.joined_member_count': 2 } }) } } });
  await expectText(page, '#chatThreadName', 'Carla Neri');
  await page.close();
});

test('forwarding a picture sends the same media and info, without a reply relation', async () => {
  const picture = message(BOB, 'photo.png', { content: { msgtype: 'm.image', body: 'photo.png', url: 'mxc://example.org/pic1', info: { mimetype: 'image/png', size: 70, w: 4, h: 3 } } });
  const rooms = {
    '!bob:example.org': room([picture], { summary: { 'm.heroes': [BOB], 'm.joined_member_count': 2 } }),
    '!carla:example.org': room([message(CARLA, 'hi')], { summary: { 'm.heroes': [CARLA], 'm.joined_member_count': 2 } }),
  };
  const { page, chat } = await chatPage({ stub: { opening: { rooms: { join: rooms } } } });
  await enterChat(page);
  await page.click('#chatList .chat-row[data-room="!bob:example.org"]');
  await page.click('#chatMessages .chat-picture', { button: 'right' });
  await page.click('.chat-menu [data-action="chat.forward"]');
  await expectText(page, '#chatPickerTitle', 'Forward to');
  await page.click('#chatPickerList .chat-pick:has-text("Carla Neri")');
  await waitFor(page, () => document.getElementById('chatThreadName').textContent === 'Carla Neri');
  const sends = () => chat.calls(/\/send\/m\.room\.message\//);
  for (let i = 0; i < 50 && sends().length === 0; i += 1) await page.waitForTimeout(50);
  assert.equal(sends().length, 1);
  assert.match(sends()[0].path, /^\/_matrix\/client\/v3\/rooms\/!carla%3Aexample\.org\/send\/m\.room\.message\/nuvro-\d+-[a-z0-9]+$/);
  assert.deepEqual(JSON.parse(sends()[0].body), { msgtype: 'm.image', body: 'photo.png', url: 'mxc://example.org/pic1', info: { mimetype: 'image/png', size: 70, w: 4, h: 3 } });
  assert.equal(chat.calls(/upload/).length, 0);
  await page.close();
});

test('new conversations: an existing direct one is reused unless the other left; a group provisions and names its people', async () => {
  const rooms = {
    '!bob:example.org': room([message(BOB, 'hi')], { summary: { 'm.heroes': [BOB], 'm.joined_member_count': 2 } }),
    '!carla:example.org': room([message(CARLA, 'bye')], { summary: { 'm.heroes': [CARLA], 'm.joined_member_count': 1 } }),
  };
  const { page, chat } = await chatPage({ stub: { opening: { rooms: { join: rooms } } } });
  await enterChat(page);
  await waitFor(page, () => document.querySelectorAll('#chatList .chat-row').length === 2);
  const pick = async (name) => {
    await page.click('#chatNew');
    await page.fill('#chatFilter', name.slice(0, 3).toUpperCase());
    await page.click(`#chatPickerList .chat-pick:has-text("${name}")`);
  };
  await pick('Bob Verdi');
  await expectText(page, '#chatThreadName', 'Bob Verdi');
  assert.equal(chat.calls(/createRoom/).length, 0, 'the conversation with Bob is reused');
  await page.click('#chatThreadBack');

  await pick('Carla Neri');
  await waitFor(page, () => document.querySelectorAll('#chatList .chat-row').length === 3);
  const made = chat.calls(/createRoom/);
  assert.equal(made.length, 1, 'Carla left her conversation: a new one is made');
  assert.deepEqual(JSON.parse(chat.calls(/^\/config$/).find((c) => c.method === 'POST').body), { userIds: [CARLA] });
  assert.deepEqual(JSON.parse(made[0].body), { is_direct: true, preset: 'trusted_private_chat', invite: [CARLA] });
  await expectText(page, '#chatThreadName', 'Carla Neri');
  await page.click('#chatThreadBack');

  await page.click('#chatNew');
  await page.check('#chatGroupToggle');
  await expectText(page, '#chatPickedCount', 'Pick at least two people.');
  assert.equal(await page.isDisabled('#chatCreate'), true);
  await page.check('#chatPickerList label:has-text("Bob Verdi") input');
  await page.check('#chatPickerList label:has-text("Dario Russo") input');
  await expectText(page, '#chatPickedCount', '2 people picked');
  await page.fill('#chatGroupName', 'Launch');
  await page.click('#chatCreate');
  await expectText(page, '#chatThreadName', 'Launch');
  assert.deepEqual(JSON.parse(chat.calls(/createRoom/)[1].body), { preset: 'trusted_private_chat', invite: [BOB, '@dario:example.org'], name: 'Launch' });
  assert.equal(await page.getAttribute('#chatRemove', 'aria-label'), 'Leave the group');
  await page.close();
});

test('opening a conversation marks it read once; leaving it asks, then leaves and forgets the room', async () => {
  const first = message(BOB, 'hi');
  const last = message(BOB, 'are you there?');
  const { page, chat } = await chatPage({ stub: { opening: { rooms: { join: { '!bob:example.org': room([first, last], { unread_notifications: { notification_count: 2 } }) } } } } });
  await enterChat(page);
  await expectText(page, '#chatList .chat-unread', '2');
  await page.click('#chatList .chat-row');
  await waitFor(page, () => document.getElementById('chatBadge').hidden);
  for (let i = 0; i < 40 && !chat.calls(/read_markers$/).length; i += 1) await page.waitForTimeout(50);
  const marks = chat.calls(/read_markers$/);
  assert.equal(marks.length, 1);
  assert.equal(marks[0].path, '/_matrix/client/v3/rooms/!bob%3Aexample.org/read_markers');
  assert.deepEqual(JSON.parse(marks[0].body), { 'm.fully_read': last.event_id, 'm.read': last.event_id });

  await page.click('#chatRemove');
  await expectText(page, '#askMessage', 'It leaves your list. The other person keeps their copy.');
  await page.click('#askOk');
  await waitFor(page, () => document.querySelectorAll('#chatList .chat-row').length === 0);
  for (let i = 0; i < 40 && !chat.calls(/forget$/).length; i += 1) await page.waitForTimeout(50);
  assert.deepEqual(chat.log.filter((e) => /\/(leave|forget)$/.test(e.path)).map((e) => e.path.split('/').pop()), ['leave', 'forget']);
  await expectText(page, '#chatListNote', 'No conversations yet.');
  await page.close();
});

test('the composer: Shift+Enter breaks the line, Enter sends the trimmed text with its reply, emoji go at the caret, a refused send stays as not sent', async () => {
  const asked = message(BOB, 'Lunch at 1?');
  let refuseNext = false;
  const { page, chat } = await chatPage({
    stub: {
      opening: { rooms: { join: { '!bob:example.org': room([asked]) } } },
      refuse: (e) => e.method === 'PUT' && refuseNext,
    },
  });
  await enterChat(page);
  await page.click('#chatList .chat-row');
  await page.click('#chatMessages .chat-bubble');
  await page.click('.chat-menu [data-action="chat.reply"]');
  await expectText(page, '#chatReplyWho', 'Replying to Bob Verdi');
  await page.keyboard.type('  Yes');
  await page.keyboard.press('Shift+Enter');
  await page.keyboard.type('see you ');
  await page.click('#chatEmojiOpen');
  await page.click('.chat-emoji-cell >> nth=24');
  assert.equal(await page.inputValue('#chatText'), '  Yes\nsee you 👍');
  await page.evaluate(() => document.getElementById('chatText').setSelectionRange(2, 5));
  await page.click('#chatEmojiOpen');
  await page.click('.chat-emoji-cell >> nth=32');
  assert.equal(await page.inputValue('#chatText'), '  ❤️\nsee you 👍');
  assert.equal(await page.evaluate(() => document.getElementById('chatText').selectionStart), 2 + '❤️'.length);
  await page.keyboard.press('Enter');
  for (let i = 0; i < 40 && !chat.calls(/\/send\//).length; i += 1) await page.waitForTimeout(50);
  assert.deepEqual(JSON.parse(chat.calls(/\/send\//)[0].body), {
    msgtype: 'm.text', body: '❤️\nsee you 👍', 'm.relates_to': { 'm.in_reply_to': { event_id: asked.event_id } },
  });
  assert.equal(await page.inputValue('#chatText'), '');
  assert.equal(await page.isHidden('#chatReply'), true);

  refuseNext = true;
  await page.fill('#chatText', 'lost');
  await page.keyboard.press('Enter');
  await expectText(page, '#chatMessages .chat-failed .chat-time', 'Not sent');
  await page.keyboard.press('Enter');
  assert.equal(chat.calls(/\/send\//).length, 2, 'an empty box sends nothing');
  await page.close();
});

test('older messages: a full opening page offers them, each page is merged, an empty page ends the history', async () => {
  const recent = Array.from({ length: 30 }, (_, i) => message(BOB, 'recent ' + i));
  const older = [message(BOB, 'older one')];
  older[0].origin_server_ts = recent[0].origin_server_ts - 3600000;
  const { page, chat } = await chatPage({
    stub: {
      opening: { rooms: { join: { '!bob:example.org': room(recent, { timeline: { events: recent, limited: true, prev_batch: 'p30' } }) } } },
      pages: (e) => (e.query.get('from') === 'p30' ? { chunk: older, start: 'p30', end: 'p31' } : { chunk: [], start: 'p31' }),
    },
  });
  await enterChat(page);
  await page.click('#chatList .chat-row');
  await expectText(page, '#chatOlder', 'Older messages');
  await page.click('#chatOlder');
  await expectText(page, '#chatMessages .chat-msg:first-child .chat-body', 'older one');
  await page.click('#chatOlder');
  await waitFor(page, () => document.getElementById('chatOlder').hidden);
  assert.equal(await page.isHidden('#chatOlder'), true);
  assert.deepEqual(chat.calls(/\/messages$/).map((e) => e.raw.split('?')[1]), ['dir=b&limit=30&from=p30', 'dir=b&limit=30&from=p31']);
  await page.close();
});

test('a file over the limit is refused before any request, naming the limit', async () => {
  const { page, chat } = await chatPage({ stub: { config: { maxAttachmentBytes: 3 * 1024 * 1024 }, opening: { rooms: { join: { '!bob:example.org': room([message(BOB, 'send it')]) } } } } });
  await enterChat(page);
  await page.click('#chatList .chat-row');
  const before = chat.log.length;
  await page.setInputFiles('#chatFile', { name: 'big.bin', mimeType: 'application/octet-stream', buffer: Buffer.alloc(3 * 1024 * 1024 + 1) });
  await expectText(page, '#chatThreadFault', 'The file is too large: the limit is 3.0 MB.');
  assert.deepEqual(chat.log.slice(before).filter((e) => !e.path.endsWith('/sync')), []);
  await page.close();
});

test('search waits for typing to pause 350 ms on the page clock, and needs two characters', async () => {
  const { page, chat } = await chatPage({ clock: Date.UTC(2026, 11, 16, 10, 0), stub: { opening: { rooms: { join: { '!bob:example.org': room([message(BOB, 'budget')]) } } } } });
  await enterChat(page);
  await page.click('#chatSearchOpen');
  await page.keyboard.type('b');
  await page.clock.runFor(1000);
  assert.equal(chat.calls(/\/search$/).length, 0, 'one character searches nothing');
  await page.keyboard.type('u');
  await page.clock.runFor(200);
  await page.keyboard.type('d');
  await page.clock.runFor(349);
  assert.equal(chat.calls(/\/search$/).length, 0);
  await page.clock.runFor(2);
  await waitFor(page, () => document.getElementById('chatResultsNote').textContent !== 'Searching the messages…');
  const searches = chat.calls(/\/search$/);
  assert.equal(searches.length, 1);
  assert.deepEqual(JSON.parse(searches[0].body), { search_categories: { room_events: { search_term: 'bud', order_by: 'recent', filter: { limit: 20 } } } });
  await expectText(page, '#chatResultsNote', 'No message found.');
  await page.close();
});

const HOSTILE = [
  '<img src=x onerror="window.__pwned=1">',
  '<a href="javascript:window.__pwned=2">click</a>',
  'javascript:window.__pwned=3',
  '<script>window.__pwned=4</script>',
];

test('hostile bodies, names and file names stay text and run nothing', async () => {
  const evil = '@x:example.org';
  const events = [
    { type: 'm.room.name', state_key: '', content: { name: HOSTILE[0] } },
    ...HOSTILE.map((h) => message(evil, h, { content: { msgtype: 'm.text', body: h, format: 'org.matrix.custom.html', formatted_body: '<img src=x onerror="window.__pwned=9">' } })),
    message(evil, HOSTILE[1], { content: { msgtype: 'm.file', body: HOSTILE[1], url: 'mxc://example.org/f1', info: { mimetype: 'text/html', size: 5 } } }),
    message(evil, 'bad address', { content: { msgtype: 'm.image', body: 'x.png', url: 'mxc://evil/../../api/quit', info: { mimetype: 'image/png' } } }),
    message(evil, 'drawing', { content: { msgtype: 'm.image', body: 'drawing.svg', url: 'mxc://example.org/svg1', info: { mimetype: 'image/svg+xml' } } }),
  ];
  const { page, chat } = await chatPage({
    stub: {
      config: { directory: [{ userId: evil, displayName: HOSTILE[3] }] },
      opening: { rooms: { join: { '!evil:example.org': room(events, { summary: { 'm.joined_member_count': 3 } }) } } },
    },
  });
  await enterChat(page);
  await expectText(page, '#chatList .chat-row-name', HOSTILE[0]);
  await page.click('#chatList .chat-row');
  await waitFor(page, () => document.querySelectorAll('#chatMessages .chat-msg').length === 7);
  const texts = await page.$$eval('#chatMessages .chat-body', (els) => els.map((e) => e.textContent));
  assert.deepEqual(texts, HOSTILE);
  assert.equal(await page.$$eval('#chatView img, #chatView a, #chatView script', (els) => els.length), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.ok((await page.$$eval('#chatMessages .chat-sender', (els) => els.map((e) => e.textContent))).every((t) => t === HOSTILE[3]));
  assert.equal(chat.calls(/media/).length, 0, 'an address that is not mxc://server/id is never fetched, nor an SVG shown');
  assert.equal(await page.textContent('#chatMessages .chat-msg:last-child .chat-file-name'), 'drawing.svg');
  await page.close();
});

test('a file arrives as a download of its bytes, fetched once', async () => {
  const file = message(BOB, 'report.html', { content: { msgtype: 'm.file', body: 'report.html', url: 'mxc://example.org/doc7', info: { mimetype: 'text/html', size: 21 } } });
  const { page, chat } = await chatPage({ stub: { media: { doc7: { type: 'text/html', body: '<b>quarterly</b> data' } }, opening: { rooms: { join: { '!bob:example.org': room([file]) } } } } });
  await enterChat(page);
  await page.click('#chatList .chat-row');
  for (let round = 0; round < 2; round += 1) {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#chatMessages .chat-file')]);
    assert.equal(download.suggestedFilename(), 'report.html');
    const chunks = [];
    for await (const chunk of await download.createReadStream()) chunks.push(chunk);
    assert.equal(Buffer.concat(chunks).toString(), '<b>quarterly</b> data');
  }
  assert.equal(chat.calls(/\/media\/download\/example\.org\/doc7$/).length, 1);
  assert.equal(await page.evaluate(() => document.body.dataset.view), 'chat', 'the page stays');
  await page.close();
});

test('screenshots: the list and a thread in both languages and both themes', async () => {
  const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAQAAAADCAIAAAA7ljmRAAAAFklEQVR4nGNkYPjPwMDAxMDAwMDAAAAfAAJa3C8kAAAAAElFTkSuQmCC', 'base64');
  for (const [language, colorScheme] of [['en-US', 'dark'], ['it-IT', 'light'], ['en-US', 'light'], ['it-IT', 'dark']]) {
    let photo;
    const team = [message(BOB, 'Morning! Are the slides ready?'), message(ME, 'Almost: sending them in a minute.'),
      message(CARLA, 'Great, thanks'), message(BOB, 'slides.pdf', { content: { msgtype: 'm.file', body: 'slides.pdf', url: 'mxc://example.org/s1', info: { mimetype: 'application/pdf', size: 482133 } } }),
      photo = message(ME, 'photo.png', { content: { msgtype: 'm.image', body: 'photo.png', url: 'mxc://example.org/p1', info: { mimetype: 'image/png', size: 70, w: 4, h: 3 } } }),
      message(CARLA, 'Looks good 👍', { content: { msgtype: 'm.text', body: 'Looks good 👍', 'm.relates_to': { 'm.in_reply_to': { event_id: '$missing' } } } })];
    const rooms = {
      '!team:example.org': room(team, {
        summary: { 'm.heroes': [BOB, CARLA], 'm.joined_member_count': 3 },
        state: { events: [{ type: 'm.room.name', state_key: '', content: { name: 'Design team' } }] },
        unread_notifications: { notification_count: 2 },
        ephemeral: { events: [{ type: 'm.receipt', content: { $x: { 'm.read': { [BOB]: { ts: photo.origin_server_ts + 30000 } } } } }] },
      }),
      '!bob:example.org': room([message(BOB, 'See you at 3')], { summary: { 'm.heroes': [BOB], 'm.joined_member_count': 2 } }),
      '!dario:example.org': room([], { summary: { 'm.heroes': ['@dario:example.org'], 'm.joined_member_count': 2 } }),
    };
    const { page } = await chatPage({ language, colorScheme, stub: { media: { p1: { type: 'image/png', body: png } }, opening: { rooms: { join: rooms } } } });
    await enterChat(page);
    await waitFor(page, () => document.querySelectorAll('#chatList .chat-row').length === 3);
    const tag = `${language.slice(0, 2)}-${colorScheme}`;
    await screenshot(page, `chat-list-${tag}`);
    await page.click('#chatList .chat-row[data-room="!team:example.org"]');
    await waitFor(page, () => document.querySelector('#chatMessages .chat-picture img') !== null);
    await screenshot(page, `chat-thread-${tag}`);
    await page.click('#chatMessages .chat-msg:nth-child(2) .chat-bubble');
    await page.click('.chat-menu [data-action="chat.reply"]');
    await page.fill('#chatText', 'On it');
    await page.click('#chatEmojiOpen');
    await screenshot(page, `chat-reply-${tag}`);
    await page.close();
  }
});
