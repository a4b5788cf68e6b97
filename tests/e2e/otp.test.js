// The one-time-code prompt: its six cells under typing, Backspace, arrows and paste; what
// Connect sends; the ways it closes; and the order in which Escape unwinds the screen.
'use strict';
const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const { setUp, CONFIGURED, DISCONNECTED, expectAttr, expectBanner, expectText } = require('./harness');

let env;
before(async () => { env = await setUp(); });
after(async () => { await env.tearDown(); });

// A page with the prompt open; every code posted to /api/connect is kept in `posted`.
async function openPrompt() {
  const posted = [];
  const { page } = await env.open({
    answers: {
      '/api/config': CONFIGURED,
      // Like the backend, the state stays connecting once a code went out, so a poll
      // landing after Connect cannot flip the page back.
      '/api/status': () => (posted.length ? { ...DISCONNECTED, state: 'connecting' } : DISCONNECTED),
      '/api/features': { known: true, vpn: true },
      '/api/connect': (route) => { posted.push(route.request().postDataJSON()); return { state: 'connecting' }; },
    },
  });
  await expectAttr(page, '#tileVpn', 'aria-disabled', 'false');
  await page.click('#tileVpn');
  await expectText(page, '#ringHint', 'Tap to connect');
  await page.click('#ring');
  await expectAttr(page, '#otpOverlay', 'hidden', null);
  return { page, posted };
}

async function cells(page) {
  return page.evaluate(() => {
    const all = Array.from(document.querySelectorAll('.otp-cell'));
    return { values: all.map((c) => c.value).join('|'), focus: all.indexOf(document.activeElement) };
  });
}

async function paste(page, cell, text) {
  await page.evaluate(([i, t]) => {
    const data = new DataTransfer();
    data.setData('text/plain', t);
    document.querySelectorAll('.otp-cell')[i].dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, [cell, text]);
}

test('the cells take typing, Backspace, arrows and pastes', async () => {
  const { page } = await openPrompt();
  assert.deepEqual(await cells(page), { values: '|||||', focus: 0 });
  const steps = [
    { name: 'digits move on', keys: ['1', '2', '3'], want: { values: '1|2|3|||', focus: 3 } },
    { name: 'a non-digit is dropped', keys: ['x'], want: { values: '1|2|3|||', focus: 3 } },
    { name: 'Backspace in an empty cell clears the one before', keys: ['Backspace'], want: { values: '1|2||||', focus: 2 } },
    { name: 'left arrow', keys: ['ArrowLeft', 'ArrowLeft'], want: { values: '1|2||||', focus: 0 } },
    { name: 'left arrow stops at the first cell', keys: ['ArrowLeft'], want: { values: '1|2||||', focus: 0 } },
    { name: 'a digit replaces a filled cell', keys: ['9'], want: { values: '9|2||||', focus: 1 } },
    { name: 'right arrow', keys: ['ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowRight'], want: { values: '9|2||||', focus: 5 } },
    { name: 'the last cell keeps the last digit typed', keys: ['7', '8'], want: { values: '9|2||||8', focus: 5 } },
    { name: 'Backspace in a filled cell empties it and stays', keys: ['Backspace'], want: { values: '9|2||||', focus: 5 } },
  ];
  for (const step of steps) {
    for (const key of step.keys) await page.keyboard.press(key);
    assert.deepEqual(await cells(page), step.want, step.name);
  }
  const pastes = [
    { cell: 0, text: '1-2 3 4 5 6', want: { values: '1|2|3|4|5|6', focus: 5 } },
    { cell: 4, text: '987', want: { values: '9|8|7|||', focus: 3 } },
    { cell: 2, text: 'code: 12 34 56 78', want: { values: '1|2|3|4|5|6', focus: 5 } },
    { cell: 1, text: 'no digits', want: { values: '1|2|3|4|5|6', focus: 5 } },
  ];
  for (const p of pastes) {
    await paste(page, p.cell, p.text);
    assert.deepEqual(await cells(page), p.want, `paste ${JSON.stringify(p.text)}`);
  }
  await page.close();
});

test('Connect sends the digits typed, also a short code, and refuses an empty one', async () => {
  const { page, posted } = await openPrompt();
  await page.keyboard.press('Enter');
  await expectBanner(page, 'warn', 'Enter your one-time code.');
  assert.equal(await page.isVisible('#otpOverlay'), true);
  assert.deepEqual(posted, []);

  await page.keyboard.type('123');
  await page.click('#otpConnect');
  await expectAttr(page, '#otpOverlay', 'hidden', '');
  await expectAttr(page, 'body', 'data-state', 'connecting');
  assert.deepEqual(posted, [{ otp: '123' }]);
  await page.close();
});

test('Cancel, Escape and a click on the backdrop close the prompt without sending', async () => {
  const ways = {
    Cancel: (page) => page.click('#otpCancel'),
    Escape: (page) => page.keyboard.press('Escape'),
    backdrop: (page) => page.mouse.click(5, 5),
  };
  for (const [name, close] of Object.entries(ways)) {
    const { page, posted } = await openPrompt();
    await page.keyboard.type('55');
    await close(page);
    await expectAttr(page, '#otpOverlay', 'hidden', '');
    assert.equal(await page.getAttribute('body', 'data-view'), 'vpn', name);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'ring', name);
    assert.deepEqual(posted, [], name);
    await page.close();
  }
});

test('while the prompt is up the title bar does nothing and the page behind is out of reach', async () => {
  const { page } = await openPrompt();
  // The buttons are out of the pointer's reach, so the clicks are dispatched to them directly.
  await page.evaluate(() => ['navHome', 'navSettings', 'navTheme'].forEach((id) => {
    document.getElementById(id).dispatchEvent(new MouseEvent('click', { bubbles: true }));
  }));
  assert.equal(await page.getAttribute('body', 'data-view'), 'vpn');
  assert.equal(await page.isVisible('#otpOverlay'), true);
  assert.equal(await page.evaluate(() => NuvroTheme.mode), 'auto');
  assert.equal(await page.evaluate(() => document.querySelector('main').inert), true);
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('navHome')).opacity), '0.4');
  await page.close();
});

test('Escape dismisses a question first, then the prompt, then steps back a view', async () => {
  const { page } = await openPrompt();
  await page.evaluate(() => { window.answer = NuvroAsk.confirm('Drop the code?'); });
  await expectAttr(page, '#askOverlay', 'hidden', null);

  await page.keyboard.press('Escape');
  await expectAttr(page, '#askOverlay', 'hidden', '');
  assert.equal(await page.evaluate(() => window.answer), false);
  assert.equal(await page.isVisible('#otpOverlay'), true);

  await page.keyboard.press('Escape');
  await expectAttr(page, '#otpOverlay', 'hidden', '');
  assert.equal(await page.getAttribute('body', 'data-view'), 'vpn');

  await page.keyboard.press('Escape');
  await expectAttr(page, 'body', 'data-view', 'home');
  await page.keyboard.press('Escape');
  assert.equal(await page.getAttribute('body', 'data-view'), 'home');
  await page.close();
});
