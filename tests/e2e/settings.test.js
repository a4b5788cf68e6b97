// Settings and sign-in against the real client, the fake Ostrel server and a real keyring (run
// under tests/support/with_keyring.sh): set-up from an empty configuration, the derived
// placeholders, the password kept in the keyring only, the recorded certificates and their
// announcement, the switches that save at once, single sign-on through a second browser that
// stands for the user's own, sign-out and the domain-password panel. The tests run in order,
// each building on the client's state the one before left.
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');
const { setUp, launchBrowser, expectAttr, expectBanner, expectText, waitFor, screenshot } = require('./harness');
const { startFakeOstrel } = require('./fake-ostrel');

const USER = 'alice';
const PASSWORD = 'secret';
const SIGN_IN_WAIT_MS = 15000; // one poll of the sign-in wait, a features load, and slack

let fake;
let env;
let systemBrowser;
let opened; // the file where the stand-in for the system's browser opener writes each address
let work;

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'nuvro-e2e-settings-'));
  opened = path.join(work, 'opened');
  const opener = path.join(work, 'browser.sh');
  fs.writeFileSync(opener, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  fake = await startFakeOstrel();
  await fake.control('POST', '/modes', { cert: 'public' });
  // No desktop: the opener runs whatever BROWSER names, here the stand-in.
  const desktop = { DISPLAY: '', WAYLAND_DISPLAY: '', XDG_CURRENT_DESKTOP: '', DESKTOP_SESSION: '', BROWSER: opener };
  env = await setUp({ keyring: true, env: { ...desktop, SSL_CERT_FILE: fake.ca } });
  systemBrowser = await launchBrowser({ ignoreHTTPSErrors: true });
});

after(async () => {
  await systemBrowser?.close();
  await env?.tearDown();
  await fake?.stop();
  fs.rmSync(work, { recursive: true, force: true });
});

const configFile = () => path.join(env.client.home, '.config', 'nuvro', 'client.json');
const keyringPassword = (user) => {
  try {
    return execFileSync('secret-tool', ['lookup', 'service', 'nuvro-client', 'account', user], { encoding: 'utf8' });
  } catch (err) {
    return null; // nothing stored
  }
};

async function serverConfig() {
  const res = await fetch(env.client.base + '/api/config', { headers: { Authorization: 'Bearer ' + env.client.token } });
  return res.json();
}

// The fingerprint as the page groups it: the certificate's SHA-256 in colon-separated pairs.
const fingerprint = (name) => new crypto.X509Certificate(fake.pem(name)).fingerprint256;

async function openSettings(page) {
  await page.click('#navSettings');
  await expectAttr(page, 'body', 'data-view', 'settings');
}

async function save(page, fields) {
  for (const [id, value] of Object.entries(fields)) await page.fill('#' + id, value);
  await page.click('#configSave');
}

// Signs in at the identity provider in the user's own browser, at the address the client handed
// over, and gives the text of the page the browser lands on.
async function signInInBrowser(address) {
  const tab = await systemBrowser.context.newPage();
  await tab.goto(address);
  assert.match(tab.url(), new RegExp('^' + env.client.base + '/sso/callback\\?'));
  const text = await tab.textContent('p');
  await tab.close();
  return text;
}

const openedSoFar = () => (fs.existsSync(opened) ? fs.readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);

// The address that the opener was handed after the `before` first ones; the opener runs on
// its own, so it may still be on its way.
async function nextOpened(before) {
  const giveUpAt = Date.now() + SIGN_IN_WAIT_MS;
  while (openedSoFar().length <= before && Date.now() < giveUpAt) {
    await new Promise((resolve) => { setTimeout(resolve, 50); });
  }
  return openedSoFar()[before] || '';
}

async function waitSignedIn(page) {
  await page.waitForFunction(() => document.getElementById('ssoPrompt').hidden
    && document.getElementById('tileContacts').getAttribute('aria-disabled') === 'false', null, { timeout: SIGN_IN_WAIT_MS });
}

test('from an empty configuration the page opens Settings as set-up', async () => {
  const { page } = await env.open();
  await expectAttr(page, 'body', 'data-view', 'settings');
  await expectBanner(page, 'info', 'Set the server and your credentials to connect.');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'ostrel');
  await expectText(page, '#passwordHint', 'Stored in your system keyring (Secret Service).');
  assert.match(await page.textContent('#appVersion'), /^Version \S+$/);
  const shown = await page.evaluate(() => Object.fromEntries(
    ['ssoField', 'autostartField', 'ostrelCertField', 'pbxCertField', 'updateField'].map((id) => [id, !document.getElementById(id).hidden])));
  assert.deepEqual(shown, { ssoField: false, autostartField: false, ostrelCertField: false, pbxCertField: false, updateField: false });
  assert.equal(await page.evaluate(() => document.getElementById('advanced').open), false);
  assert.equal(await page.getAttribute('#password', 'autocomplete'), 'off');
  await page.close();
});

test('the VPN and PBX placeholders follow the typed address', async () => {
  const { page } = await env.open();
  await expectAttr(page, 'body', 'data-view', 'settings');
  const cases = [
    { typed: '', vpn: 'vpn.ostrel.example.com', pbx: 'ostrel.example.com' },
    { typed: 'HTTPS://Ostrel.Acme.test/nuvro/?x=1', vpn: 'vpn.Ostrel.Acme.test', pbx: 'Ostrel.Acme.test' },
    { typed: ' https://ostrel.acme.test:8443/nuvro/ ', vpn: 'vpn.ostrel.acme.test', pbx: 'ostrel.acme.test' },
    { typed: '192.168.1.20', vpn: '192.168.1.20', pbx: '192.168.1.20:443' },
    { typed: '192.168.001.020:8443/x', vpn: '192.168.001.020', pbx: '192.168.001.020:8443' },
    { typed: 'ostrel:', vpn: 'ostrel', pbx: 'ostrel:443' },
    { typed: 'ostrel.acme.test:', vpn: 'vpn.ostrel.acme.test', pbx: 'ostrel.acme.test' },
    { typed: '[fd00::1]:8443', vpn: '[fd00::1]', pbx: '[fd00::1]:8443' },
    { typed: 'fd00::1', vpn: '[fd00::1]', pbx: '[fd00::1]:443' },
    { typed: '300.1.1.1', vpn: 'vpn.300.1.1.1', pbx: '300.1.1.1' },
    { typed: 'https://', vpn: 'vpn.ostrel.example.com', pbx: 'ostrel.example.com' },
  ];
  for (const c of cases) {
    await page.fill('#ostrel', c.typed);
    const got = await page.evaluate(() => ({ vpn: document.getElementById('vpnServer').placeholder, pbx: document.getElementById('pbxServer').placeholder }));
    assert.deepEqual(got, { vpn: c.vpn, pbx: c.pbx }, JSON.stringify(c.typed));
  }
  await page.close();
});

test('saving asks for what is missing, keeps the password in the keyring only, and announces the certificate', async () => {
  const { page, requests } = await env.open();
  await expectAttr(page, 'body', 'data-view', 'settings');
  await save(page, { ostrel: ' ', username: USER });
  await expectBanner(page, 'warn', 'Server and username are required.');
  await save(page, { ostrel: fake.authority, username: USER });
  await expectBanner(page, 'warn', 'Enter your AD password.');
  await page.click('[data-lang="it"]');
  await expectBanner(page, 'warn', 'Inserisci la password AD.');
  await page.click('[data-lang="en"]');
  assert.equal(requests.filter((p) => p === '/api/config').length, 2, 'the start and the opening read, no save');

  await save(page, { password: PASSWORD });
  await expectAttr(page, 'body', 'data-view', 'home');
  // The features load reaches the fake for the first time, and its certificate is recorded.
  await expectBanner(page, 'info', `Appliance certificate recorded — ${fake.authority}: Publicly trusted certificate`);
  assert.equal(keyringPassword(USER), PASSWORD);
  assert.equal(fs.readFileSync(configFile(), 'utf8').includes(PASSWORD), false, 'no password in the configuration file');
  const cfg = await serverConfig();
  assert.deepEqual([cfg.hasPassword, cfg.configured, cfg.ostrelCert], [true, true, 'public']);

  await openSettings(page);
  assert.equal(await page.inputValue('#password'), '');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'password');
  await expectText(page, '#passwordHint', 'Leave blank to keep the current password.');
  await page.click('#advanced summary');
  await expectText(page, '#ostrelCert', 'Publicly trusted certificate');
  await page.close();
});

test('a new certificate is shown grouped and announced; the same one again after a save is not', async () => {
  // The recorded certificate refuses the new one until a save clears the record.
  await fake.control('POST', '/modes', { cert: 'self1' });
  const { page } = await env.open();
  await expectAttr(page, 'body', 'data-set-up', '1');
  await openSettings(page);
  await save(page, {});
  await expectBanner(page, 'info', `Appliance certificate recorded — ${fake.authority}: ${fingerprint('self1')}`);
  assert.equal((await serverConfig()).ostrelCert, crypto.createHash('sha256').update(new crypto.X509Certificate(fake.pem('self1')).raw).digest('hex'));

  await openSettings(page);
  await page.click('#advanced summary');
  await expectText(page, '#ostrelCert', fingerprint('self1'));
  assert.equal((await page.textContent('#ostrelCert')).split(':').length, 32);
  await fake.control('POST', '/disconnect');
  // After the save, the features load and then the reading that would announce a new record.
  const announcing = page.waitForEvent('requestfinished', (r) => r.url().endsWith('/api/config') && r.method() === 'GET');
  await save(page, {});
  await announcing;
  await page.evaluate(() => new Promise((resolve) => { requestAnimationFrame(resolve); }));
  await expectBanner(page, 'info', 'Settings saved.');
  assert.equal((await serverConfig()).ostrelCert.length, 64);
  await page.close();
});

test('the notification switches save at once, each alone', async () => {
  const { page } = await env.open();
  await expectAttr(page, 'body', 'data-set-up', '1');
  await openSettings(page);
  const boxes = () => page.evaluate(() => ['notifyChat', 'notifyCalendar', 'notifyOstrel'].map((id) => document.getElementById(id).checked));
  await waitFor(page, () => document.getElementById('notifyChat').checked);
  assert.deepEqual(await boxes(), [true, true, true]);
  const steps = [
    { click: '#notifyChat', want: { chat: false, calendar: true, ostrel: true } },
    { click: '#notifyOstrel', want: { chat: false, calendar: true, ostrel: false } },
    { click: '#notifyChat', want: { chat: true, calendar: true, ostrel: false } },
  ];
  for (const step of steps) {
    const posted = page.waitForRequest((r) => r.url().endsWith('/api/notifications'));
    const answered = page.waitForEvent('requestfinished', (r) => r.url().endsWith('/api/notifications'));
    await page.click(step.click);
    const half = step.click === '#notifyChat' ? 'chat' : 'ostrel';
    assert.deepEqual((await posted).postDataJSON(), { [half]: step.want[half] });
    await answered;
    assert.deepEqual((await serverConfig()).notifications, step.want);
  }
  // Leaving without saving keeps them: they were saved at the press.
  await page.keyboard.press('Escape');
  await page.reload();
  await expectAttr(page, 'body', 'data-set-up', '1');
  await openSettings(page);
  await waitFor(page, () => !document.getElementById('notifyOstrel').checked);
  assert.deepEqual(await boxes(), [true, true, false]);
  await page.close();
});

test('start at sign-in is hidden headless, and a refused change puts the box back', async () => {
  const plain = await env.open();
  await expectAttr(plain.page, 'body', 'data-set-up', '1');
  await openSettings(plain.page);
  assert.equal(await plain.page.isHidden('#autostartField'), true);
  assert.deepEqual([(await serverConfig()).autostartSupported, (await serverConfig()).autostart], [false, false]);
  await plain.page.close();

  // A page told that start at sign-in is supported meets the server's refusal.
  const claimed = async (route) => {
    if (route.request().method() !== 'GET') return { status: 405, json: { error: 'GET only in this test' } };
    return { ...(await (await route.fetch()).json()), autostartSupported: true };
  };
  const { page } = await env.open({ answers: { '/api/config': claimed } });
  await expectAttr(page, 'body', 'data-set-up', '1');
  await openSettings(page);
  await expectAttr(page, '#autostartField', 'hidden', null);
  await page.click('#autostart');
  await expectBanner(page, 'error', 'That setting could not be changed. this build cannot start itself at sign-in');
  assert.equal(await page.isChecked('#autostart'), false);
  await page.click('[data-lang="it"]');
  await expectBanner(page, 'error', 'Non è stato possibile cambiare questa impostazione. this build cannot start itself at sign-in');
  await page.close();
});

test('single sign-on: the browser signs in at the identity provider and the hub turns signed-in', async () => {
  // The appliance turns single sign-on on and forgets the password session.
  await fake.control('POST', '/modes', { sso: { enabled: true } });
  await fake.control('POST', '/expire');
  const { page } = await env.open();
  await expectAttr(page, '#ssoPrompt', 'hidden', null);
  await expectText(page, '#ssoStart', 'Sign in');
  assert.equal(await page.isHidden('#adPassword'), true);
  const before = openedSoFar().length;
  await page.click('#ssoStart');
  await expectAttr(page, '#ssoWaiting', 'hidden', null);
  await expectText(page, '#ssoStart', 'Open the browser again');
  assert.equal(await page.isHidden('#ssoManual'), true, 'the browser was opened');
  const address = await nextOpened(before);
  assert.match(address, new RegExp(`^https://${fake.authority}/idp/authorize\\?`));
  assert.equal(new URL(address).searchParams.get('ui_locales'), 'en');
  assert.equal(await signInInBrowser(address), 'Signed in. You can close this tab and go back to Nuvro Client.');
  await waitSignedIn(page);
  assert.equal(await page.isHidden('#adPassword'), true, 'a password is stored');
  await page.close();
});

test('sign-out, then a sign-on right after a save, with the address shown to copy when no browser opened', async () => {
  const { page } = await env.open();
  await waitSignedIn(page);
  await openSettings(page);
  await expectAttr(page, '#ssoField', 'hidden', null);
  await page.click('#ssoSignOut');
  await expectBanner(page, 'info', 'Signed out.');
  assert.equal(await page.isHidden('#ssoField'), true);
  assert.equal((await (await fetch(env.client.base + '/api/sso', { headers: { Authorization: 'Bearer ' + env.client.token } })).json()).signedIn, false);

  // This time the opener fails, as on a desktop without a browser.
  await page.route(env.client.base + '/api/sso/start', async (route) => {
    const answer = await (await route.fetch()).json();
    await route.fulfill({ json: { ...answer, opened: false } });
  });
  await save(page, {});
  await expectAttr(page, 'body', 'data-view', 'home');
  await expectAttr(page, '#ssoPrompt', 'hidden', null);
  await page.click('[data-lang="it"]');
  const before = openedSoFar().length;
  await page.click('#ssoStart');
  await expectAttr(page, '#ssoManual', 'hidden', null);
  await expectText(page, '#ssoStart', 'Riapri il browser');
  const shown = await page.textContent('#ssoUrl');
  assert.equal(shown, await nextOpened(before), 'the address the client made');
  assert.equal(new URL(shown).searchParams.get('ui_locales'), 'it');
  assert.equal(await page.locator('#ssoManual a, #ssoPrompt a').count(), 0, 'no link to follow');
  assert.equal(await signInInBrowser(shown), 'Accesso eseguito. Puoi chiudere questa scheda e tornare a Nuvro Client.');
  await waitSignedIn(page);
  await page.close();
});

test('the domain-password panel: refused, too many attempts, then kept', async () => {
  // Signed in by single sign-on, with the password gone from the keyring.
  execFileSync('secret-tool', ['clear', 'service', 'nuvro-client', 'account', USER]);
  const { page, requests } = await env.open();
  await expectAttr(page, '#adPassword', 'hidden', null);
  await page.click('#adPasswordSave');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'adPasswordField');
  assert.equal(requests.includes('/api/password'), false);

  const cases = [
    { lockoutAfter: 3, typed: 'wrong', error: 'The appliance refused this password.' },
    { lockoutAfter: 1, typed: 'wrong', error: 'Too many wrong passwords: the account is held for a while. Try again later.' },
  ];
  for (const c of cases) {
    await fake.control('POST', '/modes', { unlock: { lockoutAfter: c.lockoutAfter } });
    await page.fill('#adPasswordField', c.typed);
    await page.click('#adPasswordSave');
    await expectText(page, '#adPasswordError', c.error);
    assert.deepEqual(await page.evaluate(() => {
      const field = document.getElementById('adPasswordField');
      return [document.activeElement.id, field.selectionStart, field.selectionEnd];
    }), ['adPasswordField', 0, c.typed.length], 'the text is selected for retyping');
    assert.equal(await page.isEnabled('#adPasswordSave'), true);
  }
  assert.equal(keyringPassword(USER), null);

  await fake.control('POST', '/modes', { unlock: { lockoutAfter: 3 } });
  await page.fill('#adPasswordField', PASSWORD);
  await page.click('#adPasswordSave');
  await expectBanner(page, 'info', 'Password saved.');
  await expectAttr(page, '#adPassword', 'hidden', '');
  assert.equal(await page.inputValue('#adPasswordField'), '');
  assert.equal(keyringPassword(USER), PASSWORD);
  await page.close();
});

test('screenshots of Settings and the sign-in panels in both languages and themes', async () => {
  const looks = [
    { lang: 'en', scheme: 'dark' }, { lang: 'en', scheme: 'light' },
    { lang: 'it', scheme: 'dark' }, { lang: 'it', scheme: 'light' },
  ];
  const signInAnswers = {
    '/api/features': { known: false, reason: 'signIn', vpn: true, phone: true },
    '/api/sso/start': { url: `https://${fake.authority}/idp/authorize?response_type=code&client_id=nuvro-client&state=kq3xv9`, opened: false },
  };
  for (const { lang, scheme } of looks) {
    const name = `${scheme}-${lang}`;
    const storage = { 'nuvro.lang': lang };
    const settings = await env.open({ colorScheme: scheme, storage });
    await waitSignedIn(settings.page);
    await openSettings(settings.page);
    await expectAttr(settings.page, '#ssoField', 'hidden', null);
    await settings.page.click('#advanced summary');
    await settings.page.fill('#ostrel', fake.authority + '/');
    await settings.page.evaluate(() => { document.getElementById('configView').scrollTop = 0; });
    await screenshot(settings.page, `settings-${name}`);
    await settings.page.evaluate(() => {
      const view = document.getElementById('configView');
      view.scrollTop = view.scrollHeight;
    });
    await screenshot(settings.page, `settings-advanced-${name}`);
    await settings.page.close();

    const sso = await env.open({ colorScheme: scheme, storage, answers: signInAnswers });
    await expectAttr(sso.page, '#ssoPrompt', 'hidden', null);
    await sso.page.click('#ssoStart');
    await expectAttr(sso.page, '#ssoManual', 'hidden', null);
    await screenshot(sso.page, `sso-prompt-${name}`);
    await sso.page.close();

    const ad = await env.open({
      colorScheme: scheme, storage,
      answers: { '/api/config': { ...(await serverConfig()), hasPassword: false }, '/api/password': { status: 403, json: { ok: false, error: 'invalid' } } },
    });
    await expectAttr(ad.page, '#adPassword', 'hidden', null);
    await ad.page.fill('#adPasswordField', 'wrong');
    await ad.page.click('#adPasswordSave');
    await expectAttr(ad.page, '#adPasswordError', 'hidden', null);
    await screenshot(ad.page, `ad-password-${name}`);
    await ad.page.close();
  }
});
