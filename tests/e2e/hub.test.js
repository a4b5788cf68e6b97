// The shell and the hub: the missing-token page, the loading state, the lamps, the tiles and
// banners that the features answer decides, and the hub's navigation.
'use strict';
const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const { setUp, HOLD, CONFIGURED, DISCONNECTED, expectAttr, expectBanner, expectText, waitFor } = require('./harness');

let env;
before(async () => { env = await setUp(); });
after(async () => { await env.tearDown(); });

const TILES = ['tilePhone', 'tileChat', 'tileContacts', 'tileCalendar', 'tileTasks', 'tileNotes', 'tileFiles', 'tileVault', 'tileVpn'];

async function enabledTiles(page) {
  return page.evaluate((ids) => ids.filter((id) => document.getElementById(id).getAttribute('aria-disabled') === 'false'), TILES);
}

// The lamp's colour as the name of the theme colour it is drawn in.
async function lampColour(page, tileId) {
  return page.evaluate((id) => {
    const probe = document.createElement('span');
    document.body.append(probe);
    const named = {};
    for (const name of ['faint', 'accent', 'amber', 'danger']) {
      probe.style.color = `var(--${name})`;
      named[getComputedStyle(probe).color] = name;
    }
    probe.remove();
    const lamp = getComputedStyle(document.querySelector(`#${id} .lamp`));
    return { colour: named[lamp.backgroundColor] || lamp.backgroundColor, pulsing: lamp.animationName !== 'none' };
  }, tileId);
}

test('without a token the page shows only the token banner and sends no request', async () => {
  const { page, requests } = await env.open({ token: '' });
  await expectBanner(page, 'error', 'Session token missing: restart the application.');
  await page.waitForLoadState('load');
  assert.deepEqual(requests.filter((p) => p.startsWith('/api/')), []);
  assert.equal(await page.getAttribute('body', 'data-state'), 'loading');
  assert.deepEqual(await enabledTiles(page), []);
  await page.close();
});

test('before the first status answer the ring and the VPN tile read the loading label', async () => {
  const { page } = await env.open({ answers: { '/api/config': CONFIGURED, '/api/status': HOLD, '/api/features': { known: true, vpn: true } } });
  await expectAttr(page, '#tileVpn', 'aria-disabled', 'false');
  assert.equal(await page.textContent('#ringLabel'), '···');
  assert.equal(await page.getAttribute('#tileVpn', 'aria-label'), 'Roadwarrior VPN — ···');
  assert.deepEqual(await lampColour(page, 'tileVpn'), { colour: 'faint', pulsing: false });
  await page.close();
});

test('lamps follow the tunnel state and the phone registration', async () => {
  const { page } = await env.open({ answers: { '/api/config': CONFIGURED, '/api/status': HOLD, '/api/features': HOLD } });
  const cases = [
    { attrs: { 'data-state': 'disconnected' }, tile: 'tileVpn', want: { colour: 'faint', pulsing: false } },
    { attrs: { 'data-state': 'connecting' }, tile: 'tileVpn', want: { colour: 'amber', pulsing: true } },
    { attrs: { 'data-state': 'connected' }, tile: 'tileVpn', want: { colour: 'accent', pulsing: false } },
    { attrs: { 'data-state': 'error' }, tile: 'tileVpn', want: { colour: 'danger', pulsing: false } },
    { attrs: {}, tile: 'tilePhone', want: { colour: 'faint', pulsing: false } },
    { attrs: { 'data-reg': 'registered' }, tile: 'tilePhone', want: { colour: 'accent', pulsing: false } },
    { attrs: { 'data-reg': 'failed' }, tile: 'tilePhone', want: { colour: 'danger', pulsing: false } },
    { attrs: { 'data-reg': 'registered', 'data-call': 'active' }, tile: 'tilePhone', want: { colour: 'amber', pulsing: false } },
    { attrs: { 'data-reg': 'registered', 'data-call': 'outgoing' }, tile: 'tilePhone', want: { colour: 'amber', pulsing: false } },
    { attrs: { 'data-reg': 'registered', 'data-dnd': '1' }, tile: 'tilePhone', want: { colour: 'amber', pulsing: false } },
    { attrs: { 'data-reg': 'registered', 'data-call': 'incoming' }, tile: 'tilePhone', want: { colour: 'amber', pulsing: true } },
  ];
  for (const c of cases) {
    await page.evaluate((attrs) => {
      ['data-reg', 'data-call', 'data-dnd'].forEach((name) => document.body.removeAttribute(name));
      Object.entries(attrs).forEach(([name, value]) => document.body.setAttribute(name, value));
    }, c.attrs);
    assert.deepEqual(await lampColour(page, c.tile), c.want, JSON.stringify(c.attrs));
  }
  await page.close();
});

test('the features answer decides the tiles, the banner and the empty-hub line', async () => {
  const unreachable = 'The appliance could not be reached, so only the VPN and the phone are shown — the rest of what this account has is unknown, not absent. Check the address in Settings.';
  const cases = [
    {
      name: 'failed call', features: { status: 500, json: { error: 'boom' } },
      tiles: ['tileVpn'], banner: ['error', unreachable], attrs: { 'data-vpn': '1', 'data-phone': '1', 'data-groupware': '0', 'data-set-up': '1' },
    },
    {
      name: 'not an object', features: [1, 2],
      tiles: ['tileVpn'], banner: ['error', unreachable], attrs: { 'data-vpn': '1', 'data-phone': '1' },
    },
    {
      name: 'rejected', features: { known: false, reason: 'rejected' },
      tiles: ['tileVpn'], banner: ['error', 'The appliance refused these credentials, so only the VPN and the phone are shown. Check the username and password in Settings.'],
    },
    {
      name: 'server error', features: { known: false, reason: 'serverError' },
      tiles: ['tileVpn'], banner: ['error', 'The appliance answered, but not as it should, so only the VPN and the phone are shown — it was reached, and the address in Settings is not what is wrong. It may need updating.'],
    },
    {
      name: 'entitled sections', features: { known: true, vpn: true, phone: true, groupware: true, strova: true, notes: true, tasks: false, drive: false },
      tiles: ['tileContacts', 'tileCalendar', 'tileNotes', 'tileVault', 'tileVpn'], banner: null,
      attrs: { 'data-groupware': '1', 'data-vault': '1', 'data-notes': '1', 'data-tasks': '0', 'data-drive': '0' },
    },
    {
      name: 'nothing entitled', features: { known: true, vpn: false, phone: false },
      tiles: [], banner: null, attrs: { 'data-vpn': '0', 'data-phone': '0' },
      empty: 'The appliance says this account has none of these: the groupware tools, the vault, the chat.',
    },
    {
      name: 'nothing entitled, unknown', features: { known: false, reason: 'unreachable', vpn: false },
      tiles: [], banner: ['error', unreachable],
      empty: 'The appliance has not been reached from this device yet, so there is nothing to show. Check the address and the credentials in Settings, and that the appliance can be reached from this network.',
    },
  ];
  for (const c of cases) {
    const { page } = await env.open({ answers: { '/api/config': CONFIGURED, '/api/status': DISCONNECTED, '/api/features': c.features } });
    await waitFor(page, () => document.body.hasAttribute('data-set-up') && document.querySelector('[aria-disabled="false"], #homeEmpty:not([hidden])'));
    assert.deepEqual(await enabledTiles(page), c.tiles, c.name);
    if (c.banner) await expectBanner(page, ...c.banner);
    else await expectBanner(page, null);
    for (const [name, value] of Object.entries(c.attrs || {})) assert.equal(await page.getAttribute('body', name), value, `${c.name}: ${name}`);
    if (c.empty) await expectText(page, '#homeEmpty', c.empty);
    else assert.equal(await page.isHidden('#homeEmpty'), true, c.name);
    await page.close();
  }
});

test('a client that is not set up greys the VPN tile and opens Settings after the first poll', async () => {
  let release;
  const statusHeld = new Promise((resolve) => { release = resolve; });
  const { page } = await env.open({
    answers: {
      '/api/config': { ...CONFIGURED, ostrel: '', username: '', hasPassword: false },
      '/api/status': async () => { await statusHeld; return DISCONNECTED; },
      '/api/features': { known: false, reason: 'notConfigured' },
    },
  });
  await expectAttr(page, 'body', 'data-set-up', '0');
  assert.equal(await page.getAttribute('body', 'data-view'), 'home');
  assert.equal(await page.getAttribute('#tileVpn', 'aria-disabled'), 'true');
  release();
  await expectAttr(page, 'body', 'data-view', 'settings');
  await expectBanner(page, 'info', 'Set the server and your credentials to connect.');
  await page.keyboard.press('Escape');
  await expectAttr(page, 'body', 'data-view', 'home');
  await expectText(page, '#homeEmpty', 'This client is not set up yet. Enter the appliance address and your credentials in Settings.');
  await page.close();
});

test('tiles open their views; Home, Escape and the title bar lead back', async () => {
  const { page } = await env.open({ answers: { '/api/config': CONFIGURED, '/api/status': DISCONNECTED, '/api/features': { known: true, vpn: true } } });
  await expectAttr(page, '#tileVpn', 'aria-disabled', 'false');
  await page.click('#tileContacts', { force: true });
  assert.equal(await page.getAttribute('body', 'data-view'), 'home', 'a greyed tile does nothing');
  assert.equal(await page.isVisible('#navRefresh'), true);
  assert.equal(await page.isHidden('#navHome'), true);

  await page.click('#tileVpn');
  await expectAttr(page, 'body', 'data-view', 'vpn');
  assert.equal(await page.isVisible('#vpnView'), true);
  assert.equal(await page.isHidden('#home'), true);
  assert.equal(await page.isHidden('#navRefresh'), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'navHome');
  assert.equal(await page.getAttribute('#navHome', 'title'), 'ESC for the previous page');

  await page.keyboard.press('Escape');
  await expectAttr(page, 'body', 'data-view', 'home');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'tileVpn');

  await page.click('#navSettings');
  await expectAttr(page, 'body', 'data-view', 'settings');
  assert.equal(await page.isHidden('#navSettings'), true);
  await page.click('#navHome');
  await expectAttr(page, 'body', 'data-view', 'home');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'navSettings');
  await page.close();
});

test('Refresh clears the banner and reloads the features, refusing a second press meanwhile', async () => {
  let calls = 0;
  let release = () => {};
  const { page } = await env.open({
    answers: {
      '/api/config': CONFIGURED,
      '/api/status': DISCONNECTED,
      '/api/features': async () => {
        calls += 1;
        if (calls === 1) return { known: false, reason: 'rejected' };
        await new Promise((resolve) => { release = resolve; });
        return { known: true, vpn: true, notes: true };
      },
    },
  });
  await waitFor(page, () => !document.getElementById('banner').hidden);
  await page.click('#navRefresh');
  await expectAttr(page, '#navRefresh', 'aria-busy', 'true');
  await expectBanner(page, null);
  await page.click('#navRefresh');
  release();
  await expectAttr(page, '#tileNotes', 'aria-disabled', 'false');
  await waitFor(page, () => !document.getElementById('navRefresh').hasAttribute('aria-busy'));
  assert.equal(await page.getAttribute('#navRefresh', 'aria-busy'), null);
  assert.equal(calls, 2);
  await page.close();
});

test("with the real server's answers a fresh client reads disconnected and starts in Settings", async () => {
  const { page } = await env.open();
  await expectAttr(page, 'body', 'data-view', 'settings');
  assert.equal(await page.getAttribute('body', 'data-platform'), 'linux');
  assert.equal(await page.getAttribute('body', 'data-state'), 'disconnected');
  assert.equal(await page.getAttribute('body', 'data-set-up'), '0');
  // The harness runs the client without a session bus, so no keyring is reachable.
  await expectBanner(page, 'error', 'The system keyring (Secret Service) is unavailable, so the password cannot be stored.');
  await page.click('#navHome');
  await expectText(page, '#ringLabel', 'DISCONNECTED');
  assert.equal(await page.textContent('#ringHint'), 'Tap to set up');
  assert.deepEqual(await enabledTiles(page), []);
  await expectText(page, '#homeEmpty', 'This client is not set up yet. Enter the appliance address and your credentials in Settings.');
  await page.close();
});
