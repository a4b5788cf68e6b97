// The VPN view's banners: a tunnel's error transition, and the environment faults of the
// configuration as a standing error in both languages.
'use strict';
const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const { setUp, CONFIGURED, DISCONNECTED, expectBanner } = require('./harness');
const { FEATURES, openVpn: openOn, statusSource } = require('./vpn-page');

let env;
before(async () => { env = await setUp(); });
after(async () => { await env.tearDown(); });

const openVpn = (options) => openOn(env, options);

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
