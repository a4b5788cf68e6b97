// The client's side of the VPN connect benchmark, run by bench/vpn_connect.sh inside the tunnel
// lab's client namespace with a keyring of its own: the real client (NUVRO_CLIENT, -serve)
// with a profile for the lab's ocserv, timed through its API and through its page in Chromium.
// Prints one line per measurement, "<name>_ms <milliseconds>":
//   api_connect      POST /api/connect to the first /api/status that reads "connected"
//   api_reply        POST /api/connect to its answer (the client's part before the runner)
//   api_address      POST /api/connect to utun77 having its IPv4 address
//   api_disconnect   POST /api/disconnect to the first status that reads "disconnected"
//   api_gone         the same request to utun77 gone
//   page_connect     Connect pressed on the one-time-code prompt to the ring reading CONNECTED
//   page_address     the same press to utun77 having its IPv4 address
//   page_disconnect  the ring pressed to it reading DISCONNECTED
//   node vpn_connect_client.js <rounds>
'use strict';
const { execFile } = require('node:child_process');
const os = require('node:os');
const { promisify } = require('node:util');
const { setUp, expectAttr } = require('../tests/e2e/harness');

const rounds = Number(process.argv[2] || 10);
const lab = {
  server: `${process.env.LAB_SERVER_ADDR}:${process.env.LAB_PORT}`,
  addr: process.env.LAB_SERVER_ADDR, pin: process.env.LAB_PIN,
  user: process.env.LAB_USER, password: process.env.LAB_PASSWORD, otp: process.env.LAB_OTP,
};
const LIMIT_MS = 30000;
const run = promisify(execFile);

const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });
const say = (name, ms) => console.log(`${name}_ms ${ms.toFixed(1)}`);

async function until(check, what) {
  const deadline = performance.now() + LIMIT_MS;
  while (!(await check())) {
    if (performance.now() > deadline) throw new Error(`no ${what} within ${LIMIT_MS} ms`);
    await sleep(5);
  }
}

const tunnelAddressed = () => (os.networkInterfaces().utun77 || []).some((a) => a.family === 'IPv4');

async function tunnelGone() {
  try {
    await run('ip', ['link', 'show', 'utun77']);
    return false;
  } catch {
    return true;
  }
}

async function main() {
  const env = await setUp({ keyring: true });
  const api = async (route, body) => {
    const init = { headers: { Authorization: `Bearer ${env.client.token}` } };
    if (body) Object.assign(init, { method: 'POST', body: JSON.stringify(body) });
    const res = await fetch(env.client.base + route, init);
    const json = await res.json();
    if (!res.ok) throw new Error(`${route}: ${res.status} ${JSON.stringify(json)}`);
    return json;
  };
  const state = async () => (await api('/api/status')).state;
  try {
    await api('/api/config', { ostrel: lab.addr, username: lab.user, password: lab.password, vpnServer: lab.server, serverCert: lab.pin });

    for (let i = 0; i < rounds; i += 1) {
      let start = performance.now();
      await api('/api/connect', { otp: lab.otp });
      say('api_reply', performance.now() - start);
      await until(async () => tunnelAddressed(), 'address on utun77');
      say('api_address', performance.now() - start);
      await until(async () => (await state()) === 'connected', '"connected"');
      say('api_connect', performance.now() - start);
      start = performance.now();
      await api('/api/disconnect', {});
      await until(async () => (await state()) === 'disconnected', '"disconnected"');
      say('api_disconnect', performance.now() - start);
      await until(tunnelGone, 'end of utun77');
      say('api_gone', performance.now() - start);
    }

    const { page } = await env.open({ storage: { 'nuvro.lang': 'en' } });
    await expectAttr(page, '#tileVpn', 'aria-disabled', 'false');
    await page.click('#tileVpn');
    const ringReads = (text) => page.waitForFunction((t) => document.getElementById('ringLabel').textContent === t,
      text, { timeout: LIMIT_MS });
    await ringReads('DISCONNECTED');
    for (let i = 0; i < rounds; i += 1) {
      await page.click('#ring');
      await page.keyboard.type(lab.otp);
      let start = performance.now();
      const addressed = until(async () => tunnelAddressed(), 'address on utun77')
        .then(() => performance.now() - start);
      await page.click('#otpConnect');
      await ringReads('CONNECTED');
      say('page_connect', performance.now() - start);
      say('page_address', await addressed);
      start = performance.now();
      await page.click('#ring');
      await ringReads('DISCONNECTED');
      say('page_disconnect', performance.now() - start);
      await until(tunnelGone, 'end of utun77');
    }
    await page.close();
  } finally {
    await env.tearDown();
  }
}

main().catch((err) => {
  console.error(err);
  process.exitCode = 1;
});
