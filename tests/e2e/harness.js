// Browser-test harness: runs the real `nuvro-client -serve` (path in NUVRO_CLIENT) with a
// private HOME, drives Debian's Chromium headless with a fresh profile, and stops both. Helpers
// wait for the page to reach a state and then assert, so a failure shows what the page held.
'use strict';
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const CHROMIUM_FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  // Nothing but loopback resolves, so no test can reach another address.
  '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
];
const ARTIFACTS = process.env.NUVRO_E2E_ARTIFACTS || path.join(os.tmpdir(), 'nuvro-e2e-artifacts');
const WAIT_MS = 5000;
// The client finds an openconnect whatever this machine has installed: in a mount namespace of
// its own, a stand-in that root owns fills /usr/local/sbin, the client's second place to look
// (a real /usr/sbin/openconnect, which the tunnel tests need, still comes first).
const WITH_OPENCONNECT = `mount -t tmpfs -o mode=0755 nuvro-e2e /usr/local/sbin &&
  printf '#!/bin/sh\\nexit 0\\n' > /usr/local/sbin/openconnect &&
  chmod 0755 /usr/local/sbin/openconnect && exec "$@"`;

// With keyring, the client keeps the session bus this process was given (a private one with a
// keyring on it, from with_keyring.sh); otherwise it has no bus. `env` adds variables.
function startClient({ keyring = false, env: extra = {} } = {}) {
  const binary = process.env.NUVRO_CLIENT;
  assert.ok(binary, 'NUVRO_CLIENT must name the nuvro-client binary');
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'nuvro-e2e-home-'));
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), ...extra };
  if (!keyring) delete env.DBUS_SESSION_BUS_ADDRESS;
  const child = spawn('unshare', ['--mount', '--propagation', 'private', 'sh', '-c', WITH_OPENCONNECT, 'sh', binary, '-serve'],
    { env, stdio: ['ignore', 'ignore', 'pipe'] });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    await exited;
    fs.rmSync(home, { recursive: true, force: true });
  };
  return new Promise((resolve, reject) => {
    let stderr = '';
    child.stderr.on('data', (chunk) => {
      stderr += chunk;
      const match = /serving at (http:\/\/127\.0\.0\.1:\d+)\/\?token=([0-9a-f]{64})/.exec(stderr);
      if (match) resolve({ base: match[1], token: match[2], home, stop });
    });
    child.once('exit', (code) => reject(new Error(`nuvro-client exited (${code}) before serving:\n${stderr}`)));
  });
}

// ignoreHTTPSErrors: for a browser that stands for the user's own, which trusts the company's
// servers.
async function launchBrowser({ ignoreHTTPSErrors = false } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'nuvro-e2e-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: { width: 440, height: 720 },
    locale: 'en-US',
    ignoreHTTPSErrors,
  });
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// One client and one browser for a test file. `open` gives a fresh page with:
// - answers: /api paths whose answers the test gives (a value, or a function of the
//   intercepted request giving one; see `reply`);
// - storage: the page's local storage before its scripts run;
// - colorScheme and language: the system's colour scheme and the browser's language;
// - init: a script of the test's that runs before the page's;
// - module: the source of a module of the test's that loads after the page's sections have
//   registered and before the page starts (it may import the page's modules, e.g. './router.js'
//   to register stand-in sections);
// - clock: a start time; the page's timers are then fakes that the test pauses and moves on.
async function setUp({ keyring = false, env = {} } = {}) {
  const client = await startClient({ keyring, env });
  let browser;
  try {
    browser = await launchBrowser();
  } catch (err) {
    await client.stop();
    throw err;
  }
  return {
    client,
    async open({ answers = {}, token = client.token, storage = {}, colorScheme = 'dark', language = 'en-US', init = null, module = null, clock = null } = {}) {
      const page = await browser.context.newPage();
      await page.emulateMedia({ colorScheme });
      await page.addInitScript((lang) => {
        Object.defineProperty(Navigator.prototype, 'language', { get: () => lang });
      }, language);
      const requests = [];
      page.on('request', (req) => requests.push(new URL(req.url()).pathname));
      for (const [route, answer] of Object.entries(answers)) {
        await page.route(client.base + route, async (r) => {
          const value = typeof answer === 'function' ? await answer(r) : answer;
          if (value !== HOLD) await r.fulfill(reply(value));
        });
      }
      // Each page starts from the given storage alone; a reload keeps what the page stored.
      await page.addInitScript((items) => {
        if (sessionStorage.getItem('nuvro-e2e-page')) return;
        sessionStorage.setItem('nuvro-e2e-page', '1');
        localStorage.clear();
        for (const [key, value] of Object.entries(items)) localStorage.setItem(key, value);
      }, storage);
      if (init) await page.addInitScript(init);
      if (module) await addModule(page, client.base, module);
      if (clock) await page.clock.install({ time: clock });
      await page.goto(token ? `${client.base}/?token=${token}` : `${client.base}/`);
      return { page, requests };
    },
    async tearDown() {
      await browser.close();
      await client.stop();
    },
  };
}

// The page's list of sections gets one more import: the test's module.
async function addModule(page, base, source) {
  await page.route(base + '/sections.js', async (route) => {
    const response = await route.fetch();
    await route.fulfill({ response, body: (await response.text()) + "import './e2e-module.js';\n" });
  });
  await page.route(base + '/e2e-module.js', (route) => route.fulfill({ contentType: 'text/javascript', body: source }));
}

// An answer is a JSON value (status 200), { status, json } for another status, or HOLD: the
// request is never answered (a held status poll keeps the page from polling again).
const HOLD = Symbol('hold');
function reply(answer) {
  if (answer && answer.status) return { status: answer.status, contentType: 'application/json', body: JSON.stringify(answer.json) };
  return { status: 200, contentType: 'application/json', body: JSON.stringify(answer) };
}

// A client with an address, a user and a stored password, on this build's platform.
const CONFIGURED = { ostrel: 'ostrel.example.com', username: 'anna', hasPassword: true, platform: 'linux', keyring: true, openconnect: true, service: true };
const DISCONNECTED = { state: 'disconnected', windowVisible: true };

async function waitFor(page, fn, arg) {
  try {
    await page.waitForFunction(fn, arg, { timeout: WAIT_MS });
  } catch (err) { /* the caller's assertion reports what the page holds */ }
}

async function expectText(page, selector, want) {
  await waitFor(page, ([s, w]) => document.querySelector(s)?.textContent === w, [selector, want]);
  assert.equal(await page.textContent(selector), want, selector);
}

async function expectAttr(page, selector, name, want) {
  await waitFor(page, ([s, n, w]) => document.querySelector(s)?.getAttribute(n) === w, [selector, name, want]);
  assert.equal(await page.getAttribute(selector, name), want, `${selector} [${name}]`);
}

async function expectBanner(page, kind, text) {
  if (kind === null) {
    await waitFor(page, () => document.getElementById('banner').hidden);
    assert.equal(await page.isHidden('#banner'), true, 'banner hidden');
    return;
  }
  await expectText(page, '#banner', text);
  assert.equal(await page.getAttribute('#banner', 'data-kind'), kind);
}

async function screenshot(page, name) {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  await page.screenshot({ path: path.join(ARTIFACTS, name + '.png'), animations: 'disabled' });
}

module.exports = { setUp, launchBrowser, HOLD, CONFIGURED, DISCONNECTED, waitFor, expectText, expectAttr, expectBanner, screenshot };
