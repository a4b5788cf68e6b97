// The VPN view: how a status snapshot reads in both languages, the banners that tunnel
// transitions, environment faults and refused requests put up, and what the ring does.
'use strict';
const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const { setUp, HOLD, CONFIGURED, DISCONNECTED, expectAttr, expectBanner, expectText, waitFor } = require('./harness');

let env;
before(async () => { env = await setUp(); });
after(async () => { await env.tearDown(); });

const FEATURES = { known: true, vpn: true, phone: true };
const LIVE = { state: 'connected', ip: '10.8.0.12', uptime: 3725, downBps: 2345678, upBps: 1500, latencyMs: 23.4 };

// A page on the VPN view whose status answers come from `status()` and whose other answers
// may be replaced.
async function openVpn({ status, cfg = CONFIGURED, lang = 'en', answers = {} }) {
  const opened = await env.open({
    answers: { '/api/config': cfg, '/api/status': status, '/api/features': FEATURES, ...answers },
    storage: { 'nuvro.lang': lang },
  });
  await expectAttr(opened.page, '#tileVpn', 'aria-disabled', 'false');
  await opened.page.click('#tileVpn');
  return opened;
}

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

// A status answer that the test changes, and a way to wait until the page has taken more polls.
function statusSource(first) {
  const source = { current: first, polls: 0, waiters: [] };
  source.answer = () => {
    source.polls += 1;
    source.waiters = source.waiters.filter((w) => (source.polls >= w.count ? (w.resolve(), false) : true));
    return source.current;
  };
  // Polls run one at a time, so once `n + 1` more have been asked, `n` more were rendered.
  source.rendered = (n) => new Promise((resolve) => source.waiters.push({ count: source.polls + n + 1, resolve }));
  return source;
}

test('an error transition shows its banner once; leaving error clears it back to the standing fault', async () => {
  const status = statusSource(DISCONNECTED);
  const { page } = await openVpn({ status: status.answer, cfg: { ...CONFIGURED, openconnect: false } });
  const fault = 'openconnect was not found. Install it to connect (sudo apt install openconnect).';
  await expectBanner(page, 'error', fault);
  await page.evaluate(() => {
    window.bannerChanges = 0;
    new MutationObserver(() => { window.bannerChanges += 1; }).observe(document.getElementById('banner'), { childList: true });
  });

  status.current = { state: 'error', error: 'the tunnel ended: exit status 2' };
  await expectBanner(page, 'error', 'the tunnel ended: exit status 2');
  await status.rendered(2);
  assert.equal(await page.evaluate(() => window.bannerChanges), 1);

  status.current = DISCONNECTED;
  await expectBanner(page, 'error', fault);
  assert.equal(await page.textContent('#sessionText'), '');
  await page.close();
});

test('environment faults of the configuration show as a standing error in both languages', async () => {
  const cases = [
    { lang: 'en', cfg: { service: false, openconnect: false }, text: 'The NUVRO VPN service is not running. Reinstall the app, or start the “nuvro-client” service.' },
    { lang: 'it', cfg: { service: false }, text: 'Il servizio VPN NUVRO non è in esecuzione. Reinstalla l’app oppure avvia il servizio “nuvro-client”.' },
    { lang: 'en', cfg: { openconnect: false, keyring: false }, text: 'openconnect was not found. Install it to connect (sudo apt install openconnect).' },
    { lang: 'it', cfg: { openconnect: false }, text: 'openconnect non è stato trovato. Installalo per connetterti (sudo apt install openconnect).' },
    { lang: 'en', cfg: { keyring: false }, text: 'The system keyring (Secret Service) is unavailable, so the password cannot be stored.' },
    { lang: 'it', cfg: { keyring: false }, text: 'Il portachiavi di sistema (Secret Service) non è disponibile, quindi la password non può essere salvata.' },
    { lang: 'en', cfg: { platform: 'macos', openconnect: false }, text: 'openconnect was not found. Install it to connect (brew install openconnect).' },
    { lang: 'en', cfg: { status: 500, json: { error: 'open /home/anna/.config: permission denied' } }, text: 'Could not read configuration: open /home/anna/.config: permission denied' },
    { lang: 'it', cfg: { status: 404 }, text: 'Impossibile leggere la configurazione: error 404' },
  ];
  for (const c of cases) {
    const cfg = c.cfg.status ? c.cfg : { ...CONFIGURED, ...c.cfg };
    const { page } = await env.open({ answers: { '/api/config': cfg, '/api/status': DISCONNECTED, '/api/features': FEATURES }, storage: { 'nuvro.lang': c.lang } });
    await expectBanner(page, 'error', c.text);
    await page.close();
  }
});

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
