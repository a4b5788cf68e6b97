// Theme and language: the theme button's cycle and label, the language pill and the choice of
// language at start, no dictionary key left on screen in either language, and screenshots of
// the hub and the VPN view in both themes and languages (kept as artefacts of the run).
'use strict';
const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const { setUp, CONFIGURED, expectAttr, expectBanner, expectText, screenshot } = require('./harness');

let env;
before(async () => { env = await setUp(); });
after(async () => { await env.tearDown(); });

const LIVE = { state: 'connected', ip: '10.8.0.12', uptime: 3725, downBps: 2345678, upBps: 1500, latencyMs: 23.4 };
const ANSWERS = { '/api/config': CONFIGURED, '/api/status': LIVE, '/api/features': { known: true, vpn: true, groupware: true, notes: true } };

async function themeButton(page) {
  return page.evaluate(() => ({
    theme: document.documentElement.dataset.theme,
    label: document.getElementById('navTheme').getAttribute('aria-label'),
    icon: document.querySelector('#navTheme use').getAttribute('href'),
    stored: localStorage.getItem('nuvro.theme'),
  }));
}

// Every visible text and name that still looks like a dotted dictionary key. Example host
// names under the documentation domain look alike but are examples, written as they are.
async function rawKeys(page) {
  return page.evaluate(() => {
    const key = /^(?![a-z.]+\.example\.com$)[a-z]+(\.[A-Za-z]+)+$/;
    const found = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    while (walker.nextNode()) {
      const text = walker.currentNode.textContent.trim();
      if (key.test(text)) found.push(text);
    }
    document.querySelectorAll('[aria-label], [title], [placeholder]').forEach((el) => {
      for (const name of ['aria-label', 'title', 'placeholder']) {
        const value = el.getAttribute(name);
        const unnamed = name === 'aria-label' && value === '';
        if (value !== null && (key.test(value) || unnamed)) found.push(`${el.id || el.tagName}[${name}]=${value}`);
      }
    });
    return found;
  });
}

test('the theme button cycles auto, light and dark, stores the mode and follows the system in auto', async () => {
  const { page } = await env.open({ answers: ANSWERS, colorScheme: 'dark' });
  await expectAttr(page, '#navTheme', 'aria-label', 'Theme: automatic (dark)');
  const steps = [
    { act: () => page.emulateMedia({ colorScheme: 'light' }), want: { theme: 'light', label: 'Theme: automatic (light)', icon: '#theme-auto', stored: null } },
    { act: () => page.click('#navTheme'), want: { theme: 'light', label: 'Theme: light', icon: '#theme-light', stored: 'light' } },
    { act: () => page.emulateMedia({ colorScheme: 'dark' }), want: { theme: 'light', label: 'Theme: light', icon: '#theme-light', stored: 'light' } },
    { act: () => page.click('#navTheme'), want: { theme: 'dark', label: 'Theme: dark', icon: '#theme-dark', stored: 'dark' } },
    { act: () => page.click('#navTheme'), want: { theme: 'dark', label: 'Theme: automatic (dark)', icon: '#theme-auto', stored: 'auto' } },
    { act: () => page.click('[data-lang="it"]'), want: { theme: 'dark', label: 'Tema: automatico (scuro)', icon: '#theme-auto', stored: 'auto' } },
    { act: () => page.emulateMedia({ colorScheme: 'light' }), want: { theme: 'light', label: 'Tema: automatico (chiaro)', icon: '#theme-auto', stored: 'auto' } },
    { act: () => page.click('#navTheme'), want: { theme: 'light', label: 'Tema: chiaro', icon: '#theme-light', stored: 'light' } },
    { act: () => page.click('#navTheme'), want: { theme: 'dark', label: 'Tema: scuro', icon: '#theme-dark', stored: 'dark' } },
  ];
  for (const [i, step] of steps.entries()) {
    await step.act();
    await expectAttr(page, '#navTheme', 'aria-label', step.want.label);
    assert.deepEqual(await themeButton(page), step.want, `step ${i}`);
  }
  await page.reload();
  assert.deepEqual(await themeButton(page), { theme: 'dark', label: 'Tema: scuro', icon: '#theme-dark', stored: 'dark' }, 'kept across a reload');
  await page.close();
});

test('an unknown stored theme counts as automatic', async () => {
  const { page } = await env.open({ answers: ANSWERS, colorScheme: 'light', storage: { 'nuvro.theme': 'purple' } });
  await expectAttr(page, '#navTheme', 'aria-label', 'Theme: automatic (light)');
  assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
  await page.close();
});

test('the language comes from storage, else from the browser, and the pill switches it', async () => {
  const starts = [
    { storage: {}, language: 'en-US', want: 'en' },
    { storage: {}, language: 'it-IT', want: 'it' },
    { storage: { 'nuvro.lang': 'it' }, language: 'en-GB', want: 'it' },
    { storage: { 'nuvro.lang': 'en' }, language: 'it', want: 'en' },
    { storage: { 'nuvro.lang': 'de' }, language: 'it-CH', want: 'it' },
  ];
  for (const s of starts) {
    const { page } = await env.open({ answers: ANSWERS, storage: s.storage, language: s.language });
    await expectText(page, '#ringLabel', s.want === 'it' ? 'CONNESSO' : 'CONNECTED');
    assert.equal(await page.getAttribute('html', 'lang'), s.want, JSON.stringify(s));
    assert.equal(await page.getAttribute(`[data-lang="${s.want}"]`, 'aria-pressed'), 'true');
    await page.close();
  }

  const { page } = await env.open({ answers: { ...ANSWERS, '/api/features': { status: 502, json: { error: 'unreachable' } } } });
  await expectBanner(page, 'error', 'The appliance could not be reached, so only the VPN and the phone are shown — the rest of what this account has is unknown, not absent. Check the address in Settings.');
  await page.click('[data-lang="it"]');
  const italian = {
    lang: 'it', stored: 'it', pressed: ['true', 'false'], tile: 'Contatti', ring: 'CONNESSO', hint: 'Tocca per disconnettere',
    vpnName: 'VPN Roadwarrior — CONNESSO', home: 'ESC per pagina precedente', refresh: 'Aggiorna', settings: 'Impostazioni',
    banner: 'Il nodo non è raggiungibile, quindi vedi solo VPN e telefono: il resto di ciò che questo account ha non è noto, non è assente. Controlla l’indirizzo in Impostazioni.',
  };
  const english = {
    lang: 'en', stored: 'en', pressed: ['false', 'true'], tile: 'Contacts', ring: 'CONNECTED', hint: 'Tap to disconnect',
    vpnName: 'Roadwarrior VPN — CONNECTED', home: 'ESC for the previous page', refresh: 'Refresh', settings: 'Settings',
    banner: 'The appliance could not be reached, so only the VPN and the phone are shown — the rest of what this account has is unknown, not absent. Check the address in Settings.',
  };
  const read = () => page.evaluate(() => ({
    lang: document.documentElement.lang,
    stored: localStorage.getItem('nuvro.lang'),
    pressed: ['it', 'en'].map((l) => document.querySelector(`[data-lang="${l}"]`).getAttribute('aria-pressed')),
    tile: document.querySelector('#tileContacts .tile-name').textContent,
    ring: document.getElementById('ringLabel').textContent,
    hint: document.getElementById('ringHint').textContent,
    vpnName: document.getElementById('tileVpn').getAttribute('aria-label'),
    home: document.getElementById('navHome').title,
    refresh: document.getElementById('navRefresh').getAttribute('aria-label'),
    settings: document.getElementById('navSettings').getAttribute('aria-label'),
    banner: document.getElementById('banner').textContent,
  }));
  assert.deepEqual(await read(), italian);
  await page.click('[data-lang="en"]');
  assert.deepEqual(await read(), english);
  await page.close();
});

test('both languages leave no dictionary key on screen, in both themes (screenshots kept)', async () => {
  for (const theme of ['dark', 'light']) {
    for (const lang of ['en', 'it']) {
      const name = `${theme}-${lang}`;
      const { page } = await env.open({ answers: ANSWERS, storage: { 'nuvro.theme': theme, 'nuvro.lang': lang } });
      await expectText(page, '#ringLabel', lang === 'it' ? 'CONNESSO' : 'CONNECTED');
      await expectAttr(page, '#tileNotes', 'aria-disabled', 'false');
      assert.equal(await page.getAttribute('html', 'data-theme'), theme);
      assert.deepEqual(await rawKeys(page), [], `hub ${name}`);
      await page.evaluate(() => document.fonts.ready);
      await screenshot(page, `hub-${name}`);

      await page.click('#tileVpn');
      await expectAttr(page, 'body', 'data-view', 'vpn');
      await page.evaluate(() => document.fonts.ready);
      assert.deepEqual(await rawKeys(page), [], `VPN view ${name}`);
      await screenshot(page, `vpn-${name}`);

      await page.evaluate(() => {
        NuvroAsk.choose('Replace the file?', { warning: 'It changed meanwhile.', hint: 'Both copies stay in the history.', allLabel: 'Also for the others', altLabel: 'Keep both', altValue: 'both', confirmLabel: 'Replace', confirmValue: 'replace', cancelValue: 'skip', danger: true });
      });
      await expectAttr(page, '#askOverlay', 'hidden', null);
      assert.deepEqual(await rawKeys(page), [], `question ${name}`);
      await screenshot(page, `ask-${name}`);
      await page.keyboard.press('Escape');

      await page.route(env.client.base + '/api/status', (r) => r.fulfill({ json: { state: 'disconnected' } }));
      await expectText(page, '#ringLabel', lang === 'it' ? 'NON CONNESSO' : 'DISCONNECTED');
      await page.click('#ring');
      await expectAttr(page, '#otpOverlay', 'hidden', null);
      await page.keyboard.type('314');
      assert.deepEqual(await rawKeys(page), [], `one-time code ${name}`);
      await screenshot(page, `otp-${name}`);
      await page.close();
    }
  }
});
