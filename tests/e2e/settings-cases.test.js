// Settings' own rules, on answers the test gives: how certificate records read, when a recorded
// certificate is announced, how a notification switch follows the server's answer, what a
// refused save says, the update row, the webmail draft address, and a sign-in wait that the
// browser never ends.
'use strict';
const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const { setUp, CONFIGURED, DISCONNECTED, expectAttr, expectBanner, expectText, waitFor } = require('./harness');

let env;
before(async () => { env = await setUp(); });
after(async () => { await env.tearDown(); });

const HEX = 'ab01cd23ef45ab01cd23ef45ab01cd23ef45ab01cd23ef45ab01cd23ef45ab01';
const GROUPED = 'AB:01:CD:23:EF:45:AB:01:CD:23:EF:45:AB:01:CD:23:EF:45:AB:01:CD:23:EF:45:AB:01:CD:23:EF:45:AB:01';
const BASE = { ...CONFIGURED, ostrel: 'ostrel.acme.test', version: '1.2.3', notifications: { chat: true, calendar: true, ostrel: true } };
const FEATURES = { known: true, vpn: true, phone: true };

// The trust announcement that the phone makes when it reaches the appliance.
function phoneStandIn() {
  window.onAppliance = () => window.NuvroSettings.noteNewTrust();
}

async function openSettings(answers, more = {}) {
  const opened = await env.open({ answers: { '/api/status': DISCONNECTED, '/api/features': FEATURES, ...answers }, ...more });
  await expectAttr(opened.page, 'body', 'data-set-up', '1');
  await opened.page.click('#navSettings');
  await expectAttr(opened.page, 'body', 'data-view', 'settings');
  return opened;
}

// A /api/config answer: GET gives `current()`, POST gives `saved` (or its error).
const configAnswer = (current, saved) => (route) => (route.request().method() === 'POST' ? saved : current());

test('certificate records read as the public sentence or as grouped pairs; an empty one hides its row', async () => {
  const cases = [
    { record: 'public', text: 'Publicly trusted certificate' },
    { record: 'PUBLIC', text: 'Publicly trusted certificate' },
    { record: ' public ', text: 'Publicly trusted certificate' },
    { record: HEX, text: GROUPED },
    { record: ' ', text: null },
  ];
  for (const c of cases) {
    const { page } = await openSettings({ '/api/config': { ...BASE, ostrelCert: c.record, pbxCert: c.record } });
    for (const row of ['ostrel', 'pbx']) {
      assert.equal(await page.evaluate((id) => document.getElementById(id).hidden, `${row}CertField`), c.text === null, `${row} ${JSON.stringify(c.record)}`);
      if (c.text) assert.equal(await page.textContent(`#${row}Cert`), c.text);
    }
    await page.close();
  }
  const { page } = await openSettings({ '/api/config': { ...BASE, pbxCert: HEX }, '/api/features': { ...FEATURES, phone: false } });
  await page.click('#advanced summary');
  assert.deepEqual(await page.evaluate(() => ['pbxCertField', 'pbxServer'].map((id) => document.getElementById(id).checkVisibility())), [false, false]);
  await page.close();
});

test('a recorded certificate is announced unless the last save cleared that very one on that host', async () => {
  const cleared = { ...BASE, ostrelCert: HEX, pbxSuggest: 'pbx.acme.test', pbxCert: 'public' };
  const cases = [
    { name: 'same host, same record', after: cleared, banner: 'Settings saved.' },
    { name: 'same host, same record in other letters', after: { ...cleared, ostrelCert: ' ' + HEX.toUpperCase() }, banner: 'Settings saved.' },
    { name: 'same host, new record', after: { ...cleared, ostrelCert: HEX.replace('ab', 'ff') }, banner: `Appliance certificate recorded — ostrel.acme.test: ${GROUPED.replace('AB', 'FF')}` },
    { name: 'same record, other host', after: { ...cleared, ostrel: 'ostrel2.acme.test' }, banner: `Appliance certificate recorded — ostrel2.acme.test: ${GROUPED}` },
    { name: 'the PBX, other host', after: { ...cleared, ostrelCert: '', pbxServer: 'pbx2.acme.test' }, banner: 'Appliance certificate recorded — pbx2.acme.test: Publicly trusted certificate' },
  ];
  for (const c of cases) {
    let current = cleared;
    const saved = { ...cleared, ostrelCert: '', pbxCert: '' };
    const { page } = await openSettings({ '/api/config': configAnswer(() => current, saved) }, { init: phoneStandIn });
    current = saved;
    await page.click('#configSave');
    await expectBanner(page, 'info', 'Settings saved.');
    current = c.after;
    await page.evaluate(() => window.onAppliance());
    await expectBanner(page, 'info', c.banner);
    await page.close();
  }
});

test('a notification switch shows what was asked, overlaid with what the answer states', async () => {
  const cases = [
    { name: 'empty answer', answer: null, want: [false, true, true], banner: null },
    { name: 'answer under notifications', answer: { notifications: { chat: true, calendar: false } }, want: [true, false, true], banner: null },
    { name: 'answer at the top level', answer: { chat: true, ostrel: false }, want: [true, true, false], banner: null },
    { name: 'refused', answer: { status: 500, json: { error: 'could not save the preference: disk full' } }, want: [true, true, true], banner: 'That setting could not be changed. could not save the preference: disk full' },
  ];
  for (const c of cases) {
    const { page } = await openSettings({ '/api/config': BASE, '/api/notifications': c.answer === null ? { status: 202, json: undefined } : c.answer });
    await page.click('#notifyChat');
    if (c.banner) await expectBanner(page, 'error', c.banner);
    else await waitFor(page, (want) => ['notifyChat', 'notifyCalendar', 'notifyOstrel'].every((id, i) => document.getElementById(id).checked === want[i]), c.want);
    assert.deepEqual(await page.evaluate(() => ['notifyChat', 'notifyCalendar', 'notifyOstrel'].map((id) => document.getElementById(id).checked)), c.want, c.name);
    await page.close();
  }
  const legacy = await openSettings({ '/api/config': { ...BASE, notifications: false } });
  await waitFor(legacy.page, () => !document.getElementById('notifyCalendar').checked);
  assert.deepEqual(await legacy.page.evaluate(() => ['notifyChat', 'notifyCalendar', 'notifyOstrel'].map((id) => document.getElementById(id).checked)), [false, false, false]);
  await legacy.page.close();
});

test('a refused save names what was and was not saved', async () => {
  const kept = 'Leave blank to keep the current password.';
  const cases = [
    {
      name: 'password not stored', cfg: BASE, error: 'passwordNotStored: the keyring is locked',
      banner: 'The address and the username were saved, but the password could not be stored. The keyring did not take it — unlock it and save again. the keyring is locked',
      hint: 'Stored in your system keyring (Secret Service).',
    },
    {
      name: 'password not stored, no keyring', cfg: { ...BASE, keyring: false }, error: 'passwordNotStored: no keyring',
      banner: 'The address and the username were saved, but the password could not be stored. The system keyring (Secret Service) is unavailable, so the password cannot be stored. no keyring',
      hint: 'The system keyring (Secret Service) is unavailable, so the password cannot be stored.',
    },
    {
      name: 'password not moved', cfg: BASE, error: 'passwordNotMoved: no stored password',
      banner: 'Nothing was saved: the password stored for the previous username could not be carried over to the new one. Enter it and save again. no stored password',
      hint: kept,
    },
    { name: 'other', cfg: BASE, error: 'the Ostrel address needs a host, not just a port', banner: 'the Ostrel address needs a host, not just a port', hint: kept },
  ];
  for (const c of cases) {
    let current = c.cfg;
    const { page } = await openSettings({ '/api/config': configAnswer(() => current, { status: 500, json: { error: c.error } }) });
    await expectText(page, '#passwordHint', kept);
    // What a reading after the refusal finds: the profile saved without the password.
    current = { ...c.cfg, hasPassword: false };
    await page.fill('#password', 'typed');
    await page.click('#configSave');
    await expectBanner(page, 'error', c.banner);
    assert.equal(await page.getAttribute('body', 'data-view'), 'settings', c.name);
    await expectText(page, '#passwordHint', c.hint);
    await page.close();
  }
});

test('the update row: up to date, installing, and the refusals', async () => {
  const cases = [
    { name: 'up to date', update: { busy: false, staged: '' }, status: 'Up to date — version 1.2.3.', enabled: true },
    { name: 'staged', update: { busy: false, staged: '1.3.0' }, status: 'Version 1.3.0 is ready. Installing now; the window will close and reopen.', enabled: false, applies: true },
    { name: 'tunnel up', update: { busy: false, staged: '1.3.0' }, apply: { status: 409, json: { error: 'tunnelUp: disconnect the VPN first: installing restarts the client' } }, status: 'Version 1.3.0 is ready, but the VPN is connected and installing restarts the client, which would drop the tunnel. Disconnect it and search again.', enabled: true, applies: true },
    { name: 'disabled', check: { status: 409, json: { error: 'updatesDisabled: updating is turned off on this computer by its administrator' } }, status: 'Updating is turned off on this computer by its administrator.', enabled: true },
    { name: 'failed check', update: { busy: false, error: 'manifest: HTTP 500' }, status: 'Could not check for updates: manifest: HTTP 500', enabled: true },
  ];
  for (const c of cases) {
    const { page, requests } = await openSettings({
      '/api/config': { ...BASE, updates: true },
      '/api/update/check': c.check || { status: 202, json: { started: true } },
      '/api/update': c.update || { busy: false },
      '/api/update/apply': c.apply || { status: 202, json: { applying: true } },
    });
    await page.click('#advanced summary');
    await page.click('#updateCheck');
    await expectText(page, '#updateStatus', c.status);
    await expectAttr(page, '#updateCheck', 'disabled', c.enabled ? null : '');
    assert.equal(requests.includes('/api/update/apply'), Boolean(c.applies), c.name);
    await page.close();
  }
});

test('an update check still busy is read again every 1.5 seconds until it finishes', async () => {
  let reads = 0;
  const { page } = await openSettings({
    '/api/config': { ...BASE, updates: true },
    '/api/update/check': { status: 202, json: { started: true } },
    '/api/update': () => { reads += 1; return { busy: reads < 3, staged: '' }; },
  }, { clock: new Date('2026-03-02T09:00:00Z') });
  await page.click('#advanced summary');
  await page.click('#updateCheck');
  await expectText(page, '#updateStatus', 'Looking for updates…');
  const done = 'Up to date — version 1.2.3.';
  for (let step = 0; step < 10 && await page.textContent('#updateStatus') !== done; step += 1) {
    await page.clock.runFor(1500);
  }
  await expectText(page, '#updateStatus', done);
  assert.equal(reads, 3);
  await page.close();
});

test('the webmail draft address is made from the profile, or is empty', async () => {
  const { page } = await openSettings({ '/api/config': BASE });
  const cases = [
    { ostrel: 'https://ostrel.acme.test/nuvro/', folder: 'Drafts', draft: 7, want: 'https://ostrel.acme.test/tools/mail?folder=Drafts&draft=7' },
    { ostrel: 'ostrel.acme.test:8443/suite', folder: 'Bozze & co', draft: 12, want: 'https://ostrel.acme.test:8443/suite/tools/mail?folder=Bozze%20%26%20co&draft=12' },
    { ostrel: 'ostrel.acme.test:443', folder: 'Drafts', draft: 1, want: 'https://ostrel.acme.test/tools/mail?folder=Drafts&draft=1' },
    { ostrel: 'ostrel.acme.test', folder: '', draft: 1, want: '' },
    { ostrel: 'ostrel.acme.test', folder: 'Drafts', draft: 0, want: '' },
    { ostrel: ':8443', folder: 'Drafts', draft: 1, want: '' },
  ];
  for (const c of cases) {
    assert.equal(await page.evaluate((a) => NuvroAddress.webmailDraft(a.ostrel, a.folder, a.draft), c), c.want, JSON.stringify(c));
  }
  await page.close();
});

test('a sign-in whose browser never comes back stops waiting after ten minutes', async () => {
  let polls = 0;
  const { page } = await env.open({
    answers: {
      '/api/config': BASE, '/api/status': DISCONNECTED,
      '/api/features': { known: false, reason: 'signIn', vpn: true, phone: true },
      '/api/sso/start': { url: 'https://ostrel.acme.test/idp/authorize?state=x', opened: true },
      '/api/sso': () => { polls += 1; return { signedIn: false }; },
    },
    clock: new Date('2026-03-02T09:00:00Z'),
  });
  await expectAttr(page, '#ssoPrompt', 'hidden', null);
  await page.click('#ssoStart');
  await expectAttr(page, '#ssoWaiting', 'hidden', null);
  assert.equal(await page.isHidden('#ssoManual'), true);
  const polled = page.waitForRequest((r) => r.url().endsWith('/api/sso'));
  await page.clock.runFor(2500);
  await polled;
  await page.clock.runFor(10 * 60 * 1000);
  await expectAttr(page, '#ssoWaiting', 'hidden', '');
  await expectText(page, '#ssoStart', 'Open the browser again');
  const settled = polls;
  await page.clock.runFor(60 * 1000);
  assert.equal(polls, settled, 'no more polls');
  await page.close();
});
