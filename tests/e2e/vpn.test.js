// The VPN view's status: how a snapshot reads as ring, hint, session line, readout and tile
// name, in both languages.
'use strict';
const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const { setUp, CONFIGURED, expectText } = require('./harness');
const { LIVE, openVpn: openOn } = require('./vpn-page');

let env;
before(async () => { env = await setUp(); });
after(async () => { await env.tearDown(); });

const openVpn = (options) => openOn(env, options);

test('a status snapshot reads as ring, hint, session, rates and latency in both languages', async () => {
  const cases = [
    { lang: 'en', s: LIVE, ring: 'CONNECTED', hint: 'Tap to disconnect', session: 'Session 01:02:05 · 10.8.0.12', down: ['2.3', 'Mb/s'], up: ['2', 'kb/s'], latency: 'Latency 23 ms', tile: 'Roadwarrior VPN — CONNECTED' },
    { lang: 'it', s: LIVE, ring: 'CONNESSO', hint: 'Tocca per disconnettere', session: 'Sessione 01:02:05 · 10.8.0.12', down: ['2,3', 'Mb/s'], up: ['2', 'kb/s'], latency: 'Latenza 23 ms', tile: 'VPN Roadwarrior — CONNESSO' },
    { lang: 'en', s: { state: 'connected', uptime: 400000, downBps: 999, upBps: 0, latencyMs: 0 }, ring: 'CONNECTED', hint: 'Tap to disconnect', session: 'Session 111:06:40', down: ['0', 'Mb/s'], up: ['0', 'Mb/s'], latency: 'Latency —' },
    { lang: 'en', s: { state: 'connected', uptime: -4, downBps: 1000000, upBps: 999999, latencyMs: 0.6 }, ring: 'CONNECTED', hint: 'Tap to disconnect', session: 'Session 00:00:00', down: ['1.0', 'Mb/s'], up: ['1000', 'kb/s'], latency: 'Latency 1 ms' },
    { lang: 'en', s: { state: 'connected', uptime: 1, latencyMs: 0.04 }, ring: 'CONNECTED', hint: 'Tap to disconnect', session: 'Session 00:00:01', down: ['0', 'Mb/s'], up: ['0', 'Mb/s'], latency: 'Latency 0 ms' },
    { lang: 'en', s: { ...LIVE, state: 'connecting' }, ring: 'CONNECTING…', hint: 'Connecting…', session: 'Authenticating…', down: ['—', ''], up: ['—', ''], latency: 'Latency —', tile: 'Roadwarrior VPN — CONNECTING…' },
    { lang: 'it', s: { state: 'connecting' }, ring: 'CONNESSIONE…', hint: 'Connessione in corso…', session: 'Autenticazione e handshake…', down: ['—', ''], up: ['—', ''], latency: 'Latenza —' },
    { lang: 'en', s: { state: 'disconnected' }, ring: 'DISCONNECTED', hint: 'Tap to connect', session: '', down: ['—', ''], up: ['—', ''], latency: 'Latency —', tile: 'Roadwarrior VPN — DISCONNECTED' },
    { lang: 'it', s: {}, ring: 'NON CONNESSO', hint: 'Tocca per connettere', session: '', down: ['—', ''], up: ['—', ''], latency: 'Latenza —' },
    { lang: 'en', s: { state: 'disconnected', inUse: true }, ring: 'DISCONNECTED', hint: 'In use by another user', session: '', down: ['—', ''], up: ['—', ''], latency: 'Latency —' },
    { lang: 'it', s: { state: 'disconnected', inUse: true }, ring: 'NON CONNESSO', hint: 'In uso da un altro utente', session: '', down: ['—', ''], up: ['—', ''], latency: 'Latenza —' },
    { lang: 'en', cfg: { ...CONFIGURED, hasPassword: false }, s: { state: 'disconnected' }, ring: 'DISCONNECTED', hint: 'Tap to set up', session: '', down: ['—', ''], up: ['—', ''], latency: 'Latency —' },
    { lang: 'it', cfg: { ...CONFIGURED, username: '' }, s: { state: 'disconnected' }, ring: 'NON CONNESSO', hint: 'Tocca per configurare', session: '', down: ['—', ''], up: ['—', ''], latency: 'Latenza —' },
    { lang: 'en', s: { state: 'error', error: 'x' }, ring: 'ERROR', hint: 'Tap to connect', session: 'Connection interrupted', down: ['—', ''], up: ['—', ''], latency: 'Latency —', tile: 'Roadwarrior VPN — ERROR' },
    { lang: 'it', s: { state: 'error' }, ring: 'ERRORE', hint: 'Tocca per connettere', session: 'Connessione interrotta', down: ['—', ''], up: ['—', ''], latency: 'Latenza —', tile: 'VPN Roadwarrior — ERRORE' },
  ];
  for (const c of cases) {
    const { page } = await openVpn({ status: c.s, cfg: c.cfg, lang: c.lang });
    const label = `${c.lang} ${JSON.stringify(c.s)}`;
    await expectText(page, '#ringLabel', c.ring);
    const read = await page.evaluate(() => {
      const text = (id) => document.getElementById(id).textContent;
      return {
        hint: text('ringHint'), session: text('sessionText'), latency: text('latencyText'),
        down: [text('downValue'), text('downUnit')], up: [text('upValue'), text('upUnit')],
        tile: document.getElementById('tileVpn').getAttribute('aria-label'),
      };
    });
    const want = { hint: c.hint, session: c.session, latency: c.latency, down: c.down, up: c.up, tile: c.tile || read.tile };
    assert.deepEqual(read, want, label);
    assert.equal(await page.getAttribute('#tileVpn', 'title'), read.tile, label);
    await page.close();
  }
});
