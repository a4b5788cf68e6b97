// The VPN view's ring: connecting with a code, disconnecting, the banners of refused
// requests, and a busy or unconfigured client that asks for no code.
'use strict';
const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const { setUp, CONFIGURED, DISCONNECTED, expectAttr, expectBanner, expectText } = require('./harness');
const { LIVE, openVpn: openOn, statusSource } = require('./vpn-page');

let env;
before(async () => { env = await setUp(); });
after(async () => { await env.tearDown(); });

const openVpn = (options) => openOn(env, options);

test('a refused connect shows its message, translated by its code', async () => {
  const cases = [
    { lang: 'en', error: "serverNotAllowed: vpn.example.com is not in /etc/nuvro-client/vpn-servers", text: "This computer's administrator does not allow the VPN server in Settings." },
    { lang: 'it', error: 'serverNotAllowed: vpn.example.com', text: "L'amministratore di questo computer non consente il server VPN indicato nelle impostazioni." },
    { lang: 'en', error: 'vpnInUse: another user holds the tunnel', text: 'The VPN is in use by another user of this computer.' },
    { lang: 'it', error: 'vpnInUse: x', text: 'La VPN è in uso da un altro utente di questo computer.' },
    { lang: 'en', error: 'noKeyring: no credential store is available, so no password is stored', text: 'The system keyring (Secret Service) is unavailable, so the password cannot be stored.' },
    { lang: 'en', error: 'no stored password — open settings and save your credentials', text: 'no stored password — open settings and save your credentials' },
    { lang: 'en', error: '<b>not markup</b>', text: '<b>not markup</b>' },
  ];
  for (const c of cases) {
    const posted = [];
    const { page } = await openVpn({
      status: statusSource(DISCONNECTED).answer,
      lang: c.lang,
      answers: { '/api/connect': (route) => { posted.push(route.request().postDataJSON()); return { status: 400, json: { error: c.error } }; } },
    });
    await expectText(page, '#ringLabel', c.lang === 'it' ? 'NON CONNESSO' : 'DISCONNECTED');
    // Later polls stay unanswered, so the error rendering is the page's own.
    await page.route(env.client.base + '/api/status', () => {});
    await page.click('#ring');
    await page.keyboard.type('123456');
    await page.keyboard.press('Enter');
    await expectBanner(page, 'error', c.text);
    assert.equal(await page.getAttribute('body', 'data-state'), 'error');
    assert.equal(await page.evaluate(() => document.querySelector('#banner *')), null, 'no markup from the server');
    assert.deepEqual(posted, [{ otp: '123456' }]);
    await page.close();
  }
});

test('pressing Connect shows connecting at once and renders the answer', async () => {
  let answer;
  const answered = new Promise((resolve) => { answer = resolve; });
  const { page } = await openVpn({
    status: DISCONNECTED,
    answers: { '/api/connect': async () => { await answered; return { state: 'connecting' }; } },
  });
  await expectText(page, '#ringLabel', 'DISCONNECTED');
  await page.route(env.client.base + '/api/status', () => {});
  await page.click('#ring');
  await page.keyboard.type('4242');
  await page.click('#otpConnect');
  await expectText(page, '#ringLabel', 'CONNECTING…');
  assert.equal(await page.isHidden('#otpOverlay'), true);
  assert.equal(await page.textContent('#sessionText'), 'Authenticating…');
  answer();
  await expectAttr(page, 'body', 'data-state', 'connecting');
  await expectBanner(page, null);
  await page.close();
});

test('the ring disconnects a live tunnel, and a refused disconnect shows the reason', async () => {
  const cases = [
    { answer: { state: 'disconnected' }, ring: 'DISCONNECTED', banner: null },
    { answer: { status: 409, json: { error: 'vpnInUse: the tunnel belongs to another user' } }, ring: 'CONNECTED', banner: ['error', 'The VPN is in use by another user of this computer.'] },
    { answer: { status: 409, json: { error: 'not connected' } }, ring: 'CONNECTED', banner: ['error', 'not connected'] },
  ];
  for (const c of cases) {
    let disconnects = 0;
    const { page } = await openVpn({ status: LIVE, answers: { '/api/disconnect': () => { disconnects += 1; return c.answer; } } });
    await expectText(page, '#ringLabel', 'CONNECTED');
    await page.route(env.client.base + '/api/status', () => {});
    await page.click('#ring');
    if (c.banner) await expectBanner(page, ...c.banner);
    await expectText(page, '#ringLabel', c.ring);
    assert.equal(disconnects, 1);
    assert.equal(await page.isHidden('#otpOverlay'), true);
    await page.close();
  }
});

test('the ring of a busy or unconfigured client does not ask for a code', async () => {
  const busy = await openVpn({ status: { state: 'disconnected', inUse: true } });
  await expectText(busy.page, '#ringHint', 'In use by another user');
  await busy.page.click('#ring');
  await expectBanner(busy.page, 'info', 'The VPN is in use by another user of this computer.');
  assert.equal(await busy.page.isHidden('#otpOverlay'), true);
  await busy.page.close();

  const bare = await openVpn({ status: DISCONNECTED, cfg: { ...CONFIGURED, hasPassword: false } });
  await expectText(bare.page, '#ringHint', 'Tap to set up');
  await bare.page.click('#ring');
  await expectAttr(bare.page, 'body', 'data-view', 'settings');
  await expectBanner(bare.page, 'info', 'Set the server and your credentials to connect.');
  assert.equal(await bare.page.isHidden('#otpOverlay'), true);
  await bare.page.keyboard.press('Escape');
  await expectAttr(bare.page, 'body', 'data-view', 'vpn');
  await bare.page.close();
});
