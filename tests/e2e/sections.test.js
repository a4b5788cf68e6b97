// The page's side of the section contract, driven through stand-in sections that log their
// calls: folded dictionaries, open/close, mayLeave, Escape inside a detail, window
// visibility, and notification targets (held until the features are known).
'use strict';
const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const { setUp, HOLD, CONFIGURED, DISCONNECTED, expectAttr } = require('./harness');

let env;
before(async () => { env = await setUp(); });
after(async () => { await env.tearDown(); });

// Stand-ins for the chat, notes, contacts and vault sections, registered in place of the
// page's own by a module of the test's.
function standIns(register) {
  const log = [];
  window.sectionLog = log;
  window.leaveAnswer = true;
  window.contactsDetail = false;
  const flag = (attr) => () => document.body.getAttribute(attr) === '1';
  const section = (name, extra) => ({
    id: name,
    strings: { en: { [`${name}.hello`]: `Hello from ${name}` }, it: { [`${name}.hello`]: `Ciao da ${name}` } },
    init(shared) { window[`${name}Shared`] = shared; },
    open() { log.push(`${name}.open`); },
    close() { log.push(`${name}.close`); },
    inDetail: () => false,
    retranslate() { log.push(`${name}.retranslate`); },
    ...extra,
  });
  register(section('chat', {
    tile: 'tileChat',
    entitled: flag('data-chat'),
    start() { log.push('chat.start'); document.body.setAttribute('data-chat', '1'); return Promise.resolve(); },
    stop() { log.push('chat.stop'); document.body.setAttribute('data-chat', '0'); },
    windowVisible(visible) { log.push(`chat.windowVisible(${visible})`); },
    openTarget(target) { log.push(`chat.openConversation(${target.id})`); },
  }));
  register(section('notes', {
    tile: 'tileNotes',
    entitled: flag('data-notes'),
    openTarget(target) { log.push(`notes.openNote(${target.id})`); },
  }));
  register(section('contacts', {
    tile: 'tileContacts',
    entitled: flag('data-groupware'),
    inDetail: () => window.contactsDetail,
    popOne() { log.push('contacts.popOne'); window.contactsDetail = false; },
    mayLeave: () => window.leaveAnswer,
  }));
  register({
    id: 'vault',
    tile: 'tileVault',
    entitled: flag('data-vault'),
    windowVisible(visible) { if (!visible) log.push('vault.stopScan'); },
  });
}
const STAND_INS = `import { register } from './router.js';\n(${standIns})(register);\n`;

// A page with the stand-ins whose status answers come from the `polls` list in turn (the
// last one repeats) and whose features answer is `features` (a value or a promise of one).
// `polled(n)` resolves once n status answers were rendered (polls run one at a time, so the
// request after them proves it).
async function openWith({ polls, features }) {
  let served = 0;
  const waiters = [];
  const opened = await env.open({
    module: STAND_INS,
    answers: {
      '/api/config': CONFIGURED,
      '/api/status': () => {
        served += 1;
        waiters.filter((w) => served > w.n).forEach((w) => w.resolve());
        return polls[Math.min(served - 1, polls.length - 1)];
      },
      '/api/features': () => features,
    },
  });
  const polled = (n) => new Promise((resolve) => waiters.push({ n, resolve }));
  return { ...opened, polled };
}

const logOf = (page) => page.evaluate(() => window.sectionLog.slice());
const clearLog = (page) => page.evaluate(() => { window.sectionLog.length = 0; });

test('modules get their dictionaries folded in and the shared functions at start', async () => {
  const { page } = await openWith({ polls: [DISCONNECTED], features: { known: true, vpn: true } });
  await expectAttr(page, '#tileVpn', 'aria-disabled', 'false');
  assert.deepEqual(await page.evaluate(() => {
    const shared = window.notesShared;
    return [Object.keys(shared).sort(), shared.t('notes.hello'), shared.tf('chat.hello'), shared.getLang()];
  }), [['api', 'banner', 'getLang', 'showView', 't', 'tf'], 'Hello from notes', 'Hello from chat', 'en']);
  await page.click('[data-lang="it"]');
  assert.equal(await page.evaluate(() => window.notesShared.t('chat.hello')), 'Ciao da chat');
  const log = await logOf(page);
  for (const entry of ['chat.stop', 'chat.start', 'contacts.retranslate', 'notes.retranslate', 'chat.retranslate']) {
    assert.ok(log.includes(entry), `${entry} in ${log}`);
  }
  await page.close();
});

test('a target before the features answer is held, a newer one replaces it, and it is honoured after', async () => {
  let release;
  const features = new Promise((resolve) => { release = resolve; });
  const { page, polled } = await openWith({
    polls: [
      { ...DISCONNECTED, open: { view: 'notes', id: 'first' } },
      { ...DISCONNECTED, open: { view: 'notes', id: 'second' } },
      DISCONNECTED,
    ],
    features: features.then(() => ({ known: true, vpn: true, notes: true })),
  });
  await polled(2);
  assert.equal(await page.getAttribute('body', 'data-view'), 'home');
  release();
  await expectAttr(page, 'body', 'data-view', 'notes');
  const log = await logOf(page);
  assert.deepEqual(log.filter((e) => e.startsWith('notes.')), ['notes.open', 'notes.openNote(second)']);
  await page.close();
});

test('targets for unknown views, absent sections or non-objects do nothing; a valid one takes the screen', async () => {
  const { page, polled } = await openWith({
    polls: [
      DISCONNECTED,
      { ...DISCONNECTED, open: 'notes' },
      { ...DISCONNECTED, open: { view: 'files', id: 'x' } },
      { ...DISCONNECTED, open: { view: 'calendar', id: '/cal/1.ics', at: '2026-12-16T10:00:00Z' } },
      { ...DISCONNECTED, open: { view: 'toString' } },
      DISCONNECTED,
    ],
    features: { known: true, vpn: true, notes: false },
  });
  await polled(6);
  assert.equal(await page.getAttribute('body', 'data-view'), 'home');
  assert.deepEqual((await logOf(page)).filter((e) => /open/i.test(e)), []);
  await page.close();

  const chat = await openWith({ polls: [DISCONNECTED], features: { known: true, vpn: true } });
  await expectAttr(chat.page, '#tileChat', 'aria-disabled', 'false');
  await chat.page.click('#tileVpn');
  await chat.page.click('#ring');
  await expectAttr(chat.page, '#otpOverlay', 'hidden', null);
  await chat.page.evaluate(() => { window.question = NuvroAsk.confirm('Still there?'); });
  await chat.page.route(env.client.base + '/api/status', (r) => r.fulfill({ json: { ...DISCONNECTED, open: { view: 'chat', id: '!room:example.com' } } }));
  await expectAttr(chat.page, 'body', 'data-view', 'chat');
  assert.equal(await chat.page.evaluate(() => window.question), false);
  assert.equal(await chat.page.isHidden('#otpOverlay'), true);
  assert.ok((await logOf(chat.page)).includes('chat.openConversation(!room:example.com)'));
  await chat.page.close();
});

test('a section is left only when it allows it, and Escape inside a detail steps back in it', async () => {
  // Each rendered poll logs the chat's window visibility, so the second poll is held: the log
  // then holds only what this test's steps call.
  const { page, polled } = await openWith({ polls: [DISCONNECTED, HOLD], features: { known: true, vpn: true, groupware: true } });
  await polled(1);
  await expectAttr(page, '#tileContacts', 'aria-disabled', 'false');
  await page.click('#tileContacts');
  await expectAttr(page, 'body', 'data-view', 'contacts');

  await page.evaluate(() => { window.leaveAnswer = false; });
  await page.click('#navHome');
  await page.click('#navSettings');
  assert.equal(await page.getAttribute('body', 'data-view'), 'contacts');

  await page.evaluate(() => { window.contactsDetail = true; });
  await clearLog(page);
  await page.keyboard.press('Escape');
  assert.deepEqual(await logOf(page), ['contacts.popOne']);
  assert.equal(await page.getAttribute('body', 'data-view'), 'contacts');

  await page.evaluate(() => {
    window.leaveAnswer = new Promise((resolve) => { window.allowLeave = resolve; });
  });
  await page.click('#navHome');
  assert.equal(await page.getAttribute('body', 'data-view'), 'contacts');
  await page.evaluate(() => window.allowLeave(true));
  await expectAttr(page, 'body', 'data-view', 'home');
  assert.deepEqual(await logOf(page), ['contacts.popOne', 'contacts.close']);
  await page.close();
});

test('a hidden window is passed to the chat and stops the vault camera', async () => {
  const { page } = await openWith({ polls: [{ ...DISCONNECTED, windowVisible: false }], features: { known: true } });
  await page.waitForFunction(() => window.sectionLog.includes('vault.stopScan'));
  const log = await logOf(page);
  assert.ok(log.includes('chat.windowVisible(false)'), String(log));
  assert.ok(!log.includes('chat.windowVisible(true)'), String(log));
  await page.close();
});
