// The VPN round trip over a real tunnel, run by vpn_real.sh inside the tunnel lab's client
// namespace: with a profile for the lab's ocserv and the password in a private keyring, the
// ring, the one-time code and Connect bring up a tunnel whose address, traffic and latency the
// page shows, and the ring takes it down again. Screenshots of the hub and the connected VPN
// view in both themes are kept as artefacts of the run.
'use strict';
const assert = require('node:assert/strict');
const { execFile, spawn } = require('node:child_process');
const { after, before, test } = require('node:test');
const { promisify } = require('node:util');
const { setUp, expectAttr, expectBanner, expectText, screenshot } = require('./harness');

const LAB_NAMES = ['LAB_SERVER_ADDR', 'LAB_PORT', 'LAB_PIN', 'LAB_USER', 'LAB_PASSWORD', 'LAB_OTP', 'LAB_POOL_PEER'];
const lab = Object.fromEntries(LAB_NAMES.map((name) => [name.slice(4).toLowerCase(), process.env[name]]));
const TUNNEL = 'utun77';  // the interface the runner brings up
const CONNECT_MS = 45000;
const SETTLE_MS = 15000;
const LATENCY = /^Latency [<≤]?\s?\d+(\.\d+)? ms$/;

const run = promisify(execFile);

let env;
before(async () => {
  for (const name of LAB_NAMES) assert.ok(process.env[name], `${name} unset: run this test through vpn_real.sh`);
  for (const family of ['-4', '-6']) {
    assert.equal((await run('ip', [family, 'route', 'show', 'default'])).stdout, '', `no ${family} default route where the test runs`);
  }
  env = await setUp({ keyring: true });
});
after(async () => { await env?.tearDown(); });

async function waitForMatch(page, selector, pattern, ms) {
  await page.waitForFunction(([s, source]) => new RegExp(source).test(document.querySelector(s)?.textContent ?? ''),
    [selector, pattern.source], { timeout: ms }).catch(() => {});
}

// Waits up to `ms` for the text of `selector` to match, then asserts it, so a failure shows
// what the page held; `explain` may add what the client held.
async function expectMatch(page, selector, pattern, ms, explain = async () => '') {
  await waitForMatch(page, selector, pattern, ms);
  const text = await page.textContent(selector);
  if (!pattern.test(text)) assert.match(text, pattern, `${selector} ${await explain()}`);
}

async function eventually(check, ms) {
  const deadline = Date.now() + ms;
  while (!(await check()) && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 100));
  return check();
}

// The tunnel's IPv4 address: '' when it has none, null when there is no tunnel.
async function tunnelAddress() {
  try {
    const { stdout } = await run('ip', ['-4', '-o', 'addr', 'show', 'dev', TUNNEL]);
    return /inet (\S+)\//.exec(stdout)?.[1] ?? '';
  } catch {
    return null;
  }
}

// Whether the way to `peer` leads through the tunnel.
async function routedThroughTunnel(peer) {
  try {
    return new RegExp(` dev ${TUNNEL} `).test((await run('ip', ['route', 'get', peer])).stdout);
  } catch {
    return false;
  }
}

// Pings the far end of the tunnel with kilobyte packets until stopped; `stop` gives the output.
function pingAcrossTunnel() {
  const child = spawn('ping', ['-n', '-i', '0.1', '-s', '1000', '-w', '120', lab.pool_peer], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (chunk) => { output += chunk; });
  child.stderr.on('data', (chunk) => { output += chunk; });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return {
    async stop() {
      child.kill('SIGINT');
      await exited;
      return output;
    },
  };
}

async function readout(page) {
  return page.evaluate(() => {
    const text = (id) => document.getElementById(id).textContent;
    return { down: `${text('downValue')} ${text('downUnit')}`, up: `${text('upValue')} ${text('upUnit')}` };
  });
}

// The client's answer to a request of the test's own, beside the page's.
async function api(route, body) {
  const init = { headers: { Authorization: `Bearer ${env.client.token}` } };
  if (body) Object.assign(init, { method: 'POST', body: JSON.stringify(body) });
  const res = await fetch(env.client.base + route, init);
  return { status: res.status, json: await res.json() };
}

async function saveProfile() {
  const vpnServer = `${lab.server_addr}:${lab.port}`;
  const { status, json } = await api('/api/config', {
    ostrel: lab.server_addr, username: lab.user, password: lab.password, vpnServer, serverCert: lab.pin,
  });
  assert.equal(status, 200, JSON.stringify(json));
  const { keyring, hasPassword, configured, openconnect, serverCert } = json;
  assert.deepEqual({ keyring, hasPassword, configured, openconnect, vpnServer: json.vpnServer, serverCert },
    { keyring: true, hasPassword: true, configured: true, openconnect: true, vpnServer, serverCert: lab.pin });
}

async function shoot(page, theme, name) {
  await page.mouse.move(5, 715);  // a blank corner: no hover effect in the picture
  await page.emulateMedia({ colorScheme: theme });
  await expectAttr(page, 'html', 'data-theme', theme);
  await page.evaluate(() => document.fonts.ready);
  await screenshot(page, `vpn-real-${name}-${theme}`);
}

test('ring, code and Connect bring up the tunnel the page watches; the ring takes it down', async () => {
  await saveProfile();
  const { page } = await env.open({ storage: { 'nuvro.lang': 'en' } });
  await expectAttr(page, '#tileVpn', 'aria-disabled', 'false');
  await page.click('#tileVpn');
  await expectAttr(page, 'body', 'data-view', 'vpn');
  await expectText(page, '#ringLabel', 'DISCONNECTED');
  await expectText(page, '#ringHint', 'Tap to connect');

  await page.click('#ring');
  await expectAttr(page, '#otpOverlay', 'hidden', null);
  await page.keyboard.type(lab.otp);
  await page.click('#otpConnect');
  await expectMatch(page, '#ringLabel', /^CONNECTED$/, CONNECT_MS, async () => JSON.stringify((await api('/api/status')).json));
  await expectBanner(page, null);
  const address = await tunnelAddress();
  assert.match(address, /^\d+\.\d+\.\d+\.\d+$/, `${TUNNEL} has an address`);
  await expectMatch(page, '#sessionText', new RegExp(`^Session \\d\\d:\\d\\d:\\d\\d · ${address.replaceAll('.', '\\.')}$`), SETTLE_MS);
  await expectText(page, '#ringHint', 'Tap to disconnect');
  assert.equal(await page.getAttribute('#tileVpn', 'aria-label'), 'Roadwarrior VPN — CONNECTED');

  // "connected" comes with the address; the tunnel's routes follow a moment later.
  assert.equal(await eventually(() => routedThroughTunnel(lab.pool_peer), SETTLE_MS), true, `a route through ${TUNNEL}`);
  const ping = pingAcrossTunnel();
  let pinged;
  try {
    const moving = /^([1-9]\d* kb\/s|\d+\.\d Mb\/s)$/;
    await page.waitForFunction((source) => ['down', 'up'].every((d) =>
      new RegExp(source).test(`${document.getElementById(d + 'Value').textContent} ${document.getElementById(d + 'Unit').textContent}`)),
    moving.source, { timeout: SETTLE_MS }).catch(() => {});
    const rates = await readout(page);
    assert.match(rates.down, moving, 'download rate');
    assert.match(rates.up, moving, 'upload rate');
    // The client measures the round trip to the server first; the page then shows it. The
    // pictures come before the page's latency is asserted, so that a failure keeps them.
    let latencyMs = 0;
    await eventually(async () => (latencyMs = (await api('/api/status')).json.latencyMs) > 0, SETTLE_MS);
    assert.ok(latencyMs > 0, `the client measured a latency (${latencyMs} ms)`);
    await waitForMatch(page, '#latencyText', LATENCY, SETTLE_MS);

    for (const theme of ['dark', 'light']) await shoot(page, theme, 'vpn');
    await page.click('#navHome');
    await expectAttr(page, 'body', 'data-view', 'home');
    for (const theme of ['light', 'dark']) await shoot(page, theme, 'hub');
    await page.click('#tileVpn');
    await expectAttr(page, 'body', 'data-view', 'vpn');
    await expectMatch(page, '#latencyText', LATENCY, SETTLE_MS, async () => `for a round trip of ${latencyMs} ms`);
  } finally {
    pinged = await ping.stop();
  }
  assert.match(pinged, new RegExp(`bytes from ${lab.pool_peer.replaceAll('.', '\\.')}: icmp_seq=`), pinged);

  await page.click('#ring');
  await expectMatch(page, '#ringLabel', /^DISCONNECTED$/, SETTLE_MS);
  const idle = await page.evaluate(() => ['ringHint', 'sessionText', 'downValue', 'upValue', 'latencyText'].map((id) => document.getElementById(id).textContent));
  assert.deepEqual(idle, ['Tap to connect', '', '—', '—', 'Latency —']);
  await expectBanner(page, null);
  assert.equal(await eventually(async () => (await tunnelAddress()) === null, SETTLE_MS), true, `${TUNNEL} is gone`);
  await page.close();
});
