// The groupware core in the page (NuvroGroupware): links that open only in the system browser,
// the collection menu's keys and placement, the select of collections, read-only forms and the
// failure line (with screenshots of both themes), the one collections read and its retry, the
// caller-name directory, and downloads that show their failure instead of leaving the page.
'use strict';
const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const { setUp, CONFIGURED, DISCONNECTED, expectAttr, expectBanner, screenshot, waitFor } = require('./harness');

let env;
before(async () => { env = await setUp(); });
after(async () => { await env.tearDown(); });

const FEATURES = { known: true, vpn: true, phone: true, groupware: true, tasks: true, notes: true };
const BOOKS = [
  { href: '/dav/anna/collected/', displayName: 'Collected addresses', writable: true },
  { href: '/dav/anna/personal/', displayName: 'Personal', writable: true },
  { href: '/dav/team/', displayName: 'Team', writable: false, shared: true },
  { href: '/dav/anna/projects/', displayName: 'Projects 2026', writable: true },
];

async function openPage({ answers = {}, features = FEATURES, ...options } = {}) {
  const opened = await env.open({
    answers: { '/api/config': CONFIGURED, '/api/status': DISCONNECTED, '/api/features': features, ...answers },
    ...options,
  });
  await expectAttr(opened.page, '#tileVpn', 'aria-disabled', 'false');
  return opened;
}

// Routes GET `pathname` (whatever its query) to `answer(request)`: { status, json, headers, body }.
async function routePath(page, pathname, answer) {
  const seen = [];
  await page.route((url) => url.pathname === pathname, async (route) => {
    const request = route.request();
    seen.push({ url: new URL(request.url()), headers: await request.allHeaders(), body: request.postData() });
    const a = await answer(request, seen.length);
    await route.fulfill({
      status: a.status || 200,
      headers: { 'Content-Type': 'application/json', ...a.headers },
      body: a.body !== undefined ? a.body : JSON.stringify(a.json),
    });
  });
  return seen;
}

const focused = (page) => page.evaluate(() => {
  const el = document.activeElement;
  return el.getAttribute('role') === 'menuitemradio' ? el.textContent : el.id;
});

// ---- links ---------------------------------------------------------------------------------

test('a link has no address of its own and opens through the local server on click, middle click and Enter', async () => {
  const opened = [];
  const { page } = await openPage({
    answers: { '/api/open-url': (route) => { opened.push(route.request().postDataJSON()); return { status: 202, json: { opened: true } }; } },
  });
  await page.evaluate(() => {
    const gw = NuvroGroupware;
    const p = document.createElement('p');
    p.append('See ', gw.linkNode('the agenda', 'https://intranet.example.com/agenda?week=42', (url) => gw.openInBrowser(url)), '.');
    document.querySelector('section#home').prepend(p);
  });
  const link = page.locator('a.gw-link');
  assert.deepEqual(await link.evaluate((a) => ({
    href: a.hasAttribute('href'), role: a.getAttribute('role'), tab: a.tabIndex, title: a.title, draggable: a.draggable,
  })), { href: false, role: 'link', tab: 0, title: 'https://intranet.example.com/agenda?week=42', draggable: false });
  assert.equal(await page.getByRole('link', { name: 'the agenda' }).count(), 1);

  const before = page.url();
  const windows = page.context().pages().length;
  await link.click();
  await link.click({ button: 'middle' });
  await link.click({ modifiers: ['Control'] });
  await link.focus();
  await page.keyboard.press('Enter');
  await waitForCount(() => opened.length, 4);
  assert.deepEqual(opened, Array(4).fill({ url: 'https://intranet.example.com/agenda?week=42' }));
  assert.equal(page.url(), before, 'the page stays where it was');
  assert.equal(page.context().pages().length, windows, 'no window of the web view opened');
  await page.close();
});

async function waitForCount(count, want) {
  for (let i = 0; i < 100 && count() < want; i += 1) await new Promise((r) => setTimeout(r, 50));
}

// ---- collection pickers --------------------------------------------------------------------

// A bar like a section's, with the address-book button at its right end, in the contacts view.
async function withBookButton(page, { style = '' } = {}) {
  await page.click('#tileContacts');
  await expectAttr(page, 'body', 'data-view', 'contacts');
  await page.evaluate(([books, buttonStyle]) => {
    const view = document.getElementById('contactsView');
    view.innerHTML = `<header style="display:flex;align-items:center;gap:8px;padding:4px 0 12px">
        <h1 class="settings-title" data-i18n="tile.contacts">Contacts</h1><span class="titlebar-gap"></span>
        <button type="button" id="bookButton" class="icon-btn" style="${buttonStyle}"><svg class="icon"><use href="#book"/></svg></button>
      </header>
      <button type="button" id="otherButton" class="btn" style="align-self:flex-start">Other</button>`;
    window.picks = [];
    window.fillBooks = (chosen, list = books) => NuvroGroupware.fillCollectionMenu(document.getElementById('bookButton'), list, chosen,
      NuvroGroupware.t('gw.contacts.book'), (href) => window.picks.push(href));
    window.fillBooks('/dav/anna/personal/');
  }, [BOOKS, style]);
}

const menuState = (page) => page.evaluate(() => {
  const menu = document.querySelector('.gw-menu');
  const button = document.getElementById('bookButton');
  if (!menu) return { open: false, expanded: button.getAttribute('aria-expanded') };
  return {
    open: true,
    role: menu.getAttribute('role'),
    label: menu.getAttribute('aria-label'),
    expanded: button.getAttribute('aria-expanded'),
    controls: button.getAttribute('aria-controls') === menu.id,
    items: Array.from(menu.children).map((i) => `${i.getAttribute('role')}:${i.getAttribute('aria-checked')}:${i.textContent}`),
  };
});

test('the collection menu: names, keys, picking, and the ways it closes', async () => {
  const { page } = await openPage();
  await withBookButton(page);
  assert.deepEqual(await page.evaluate(() => {
    const b = document.getElementById('bookButton');
    return [b.title, b.getAttribute('aria-label'), b.getAttribute('aria-haspopup'), b.hidden];
  }), ['Address book: Personal', 'Address book: Personal', 'menu', false]);

  await page.click('#bookButton');
  assert.deepEqual(await menuState(page), {
    open: true, role: 'menu', label: 'Address book', expanded: 'true', controls: true,
    items: ['menuitemradio:false:Collected addresses', 'menuitemradio:true:Personal',
      'menuitemradio:false:Team (read-only)', 'menuitemradio:false:Projects 2026'],
  });
  const keys = [
    ['(open)', 'Personal'], ['ArrowDown', 'Team (read-only)'], ['ArrowDown', 'Projects 2026'], ['ArrowDown', 'Collected addresses'],
    ['ArrowUp', 'Projects 2026'], ['Home', 'Collected addresses'], ['ArrowUp', 'Projects 2026'], ['End', 'Projects 2026'],
  ];
  for (const [key, want] of keys) {
    if (key !== '(open)') await page.keyboard.press(key);
    assert.equal(await focused(page), want, `after ${key}`);
  }

  // Escape closes the menu only: the view stays.
  await page.keyboard.press('Escape');
  assert.deepEqual(await menuState(page), { open: false, expanded: 'false' });
  assert.equal(await focused(page), 'bookButton');
  assert.equal(await page.getAttribute('body', 'data-view'), 'contacts');

  // Enter on the button opens it; picking another book reports it and gives the focus back.
  await page.keyboard.press('Enter');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  assert.deepEqual(await page.evaluate(() => window.picks), ['/dav/anna/projects/']);
  assert.equal((await menuState(page)).open, false);
  assert.equal(await focused(page), 'bookButton');

  // Picking the chosen one again reports nothing; pressing the button again closes it.
  await page.click('#bookButton');
  await page.click('.gw-menu [aria-checked="true"]');
  await page.click('#bookButton');
  await page.click('#bookButton');
  assert.equal((await menuState(page)).open, false);
  assert.deepEqual(await page.evaluate(() => window.picks), ['/dav/anna/projects/']);

  // Tab closes it and moves on from the button; a press outside and a resize close it too.
  await page.click('#bookButton');
  await page.keyboard.press('Tab');
  assert.equal((await menuState(page)).open, false);
  assert.equal(await focused(page), 'otherButton');
  await page.click('#bookButton');
  await page.mouse.click(30, 600);
  assert.equal((await menuState(page)).open, false);
  await page.click('#bookButton');
  await page.setViewportSize({ width: 430, height: 720 });
  await waitFor(page, () => !document.querySelector('.gw-menu'));
  assert.equal((await menuState(page)).open, false);

  // A language switch closes it; redrawn, the button speaks the new language.
  await page.click('#bookButton');
  await page.click('[data-lang="it"]');
  assert.equal((await menuState(page)).open, false);
  await page.evaluate(() => window.fillBooks('/dav/team/'));
  assert.equal(await page.getAttribute('#bookButton', 'aria-label'), 'Rubrica: Team');
  await page.click('#bookButton');
  assert.ok((await menuState(page)).items.includes('menuitemradio:true:Team (sola lettura)'));
  await page.keyboard.press('Escape');

  // Fewer than two books: no button.
  await page.evaluate(() => window.fillBooks('/dav/anna/personal/', [{ href: '/dav/anna/personal/', displayName: 'Personal', writable: true }]));
  assert.equal(await page.isHidden('#bookButton'), true);
  await page.close();
});

test('one collection menu at a time, a notification target closes it', async () => {
  const { page } = await openPage();
  await withBookButton(page);
  await page.evaluate((books) => {
    const second = document.getElementById('otherButton');
    NuvroGroupware.fillCollectionMenu(second, books, '/dav/team/', 'Calendar', () => {});
  }, BOOKS);
  await page.click('#bookButton');
  await page.click('#otherButton');
  assert.equal(await page.locator('.gw-menu').count(), 1);
  assert.equal(await page.getAttribute('.gw-menu', 'aria-label'), 'Calendar');
  assert.equal(await page.getAttribute('#bookButton', 'aria-expanded'), 'false');
  assert.equal(await page.evaluate(() => NuvroGroupware.closePickerMenu(true)), true);
  assert.equal(await focused(page), 'otherButton');
  await page.close();
});

test('the collection menu lies under its button, inside the window, and never too short', async () => {
  const cases = [
    { name: 'button at the bar\'s end', style: '' },
    { name: 'button at the window\'s right edge', style: 'position:fixed;right:0;top:120px' },
    { name: 'button near the foot', style: 'position:fixed;right:60px;bottom:20px' },
  ];
  for (const c of cases) {
    const { page } = await openPage();
    await withBookButton(page, { style: c.style });
    // A long list, so the room below decides the height.
    await page.evaluate(() => window.fillBooks('/dav/b7/', Array.from({ length: 30 }, (_, i) => ({
      href: `/dav/b${i}/`, displayName: `Book ${i}`, writable: i % 3 !== 0,
    }))));
    await page.click('#bookButton');
    const m = await page.evaluate(() => {
      const b = document.getElementById('bookButton').getBoundingClientRect();
      const menu = document.querySelector('.gw-menu');
      menu.getAnimations().forEach((a) => a.finish());
      const r = menu.getBoundingClientRect();
      return { bBottom: b.bottom, bRight: b.right, top: r.top, right: r.right, height: r.height, maxHeight: parseFloat(menu.style.maxHeight), innerW: innerWidth, innerH: innerHeight };
    });
    const near = (a, b) => Math.abs(a - b) < 0.5;
    assert.ok(near(m.top, m.bBottom + 4), `${c.name}: 4 px under the button (${m.top}, ${m.bBottom})`);
    assert.ok(near(m.right, Math.min(m.bRight, m.innerW - 8)), `${c.name}: right edge (${m.right}, ${m.bRight})`);
    assert.equal(m.maxHeight, Math.max(120, m.innerH - m.bBottom - 16), `${c.name}: height`);
    assert.ok(m.height <= m.maxHeight, `${c.name}: ${m.height} within ${m.maxHeight}`);
    assert.equal(await focused(page), 'Book 7', `${c.name}: the chosen one focused`);
    await page.close();
  }
});

test('the select of collections, and the row it hides with it', async () => {
  const { page } = await openPage();
  const drawn = await page.evaluate((books) => {
    const form = document.createElement('form');
    form.innerHTML = '<div id="labelled"><label for="withLabel">Calendar</label><select id="withLabel"></select></div>'
      + '<label id="alone">Calendar <select id="single"></select></label>';
    document.querySelector('section#home').prepend(form);
    const gw = NuvroGroupware;
    const state = () => ({
      options: Array.from(document.querySelectorAll('#withLabel option')).map((o) => `${o.value}|${o.textContent}|${o.selected}`),
      labelled: [document.getElementById('withLabel').hidden, document.getElementById('labelled').hidden],
      alone: [document.getElementById('single').hidden, document.getElementById('alone').hidden],
    });
    gw.fillCollections(document.getElementById('withLabel'), books, '/dav/team/');
    gw.fillCollections(document.getElementById('single'), books, '/dav/team/');
    const many = state();
    gw.fillCollections(document.getElementById('withLabel'), books.slice(0, 1), books[0].href);
    gw.fillCollections(document.getElementById('single'), books.slice(0, 1), books[0].href);
    return { many, one: state() };
  }, BOOKS);
  assert.deepEqual(drawn.many, {
    options: ['/dav/anna/collected/|Collected addresses|false', '/dav/anna/personal/|Personal|false',
      '/dav/team/|Team (read-only)|true', '/dav/anna/projects/|Projects 2026|false'],
    labelled: [false, false],
    alone: [false, false],
  });
  assert.deepEqual(drawn.one.labelled, [true, false], 'a row with a label stays');
  assert.deepEqual(drawn.one.alone, [true, true], 'a row of the select alone goes with it');
  await page.close();
});

// ---- forms ---------------------------------------------------------------------------------

// A task form like the tasks section's, with its failure line, in the tasks view.
async function taskForm(page) {
  await page.click('#tileTasks');
  await expectAttr(page, 'body', 'data-view', 'tasks');
  await page.evaluate(() => {
    document.getElementById('tasksView').innerHTML = `
      <form id="taskForm" class="settings" novalidate>
        <header class="settings-head"><h1 class="settings-title">Quarterly report</h1></header>
        <div id="fault"><p id="faultText"></p><button type="button" id="faultReload" class="btn" data-i18n="gw.reload">Reload</button></div>
        <p id="faultInfo"></p>
        <div class="settings-group">
          <div class="setting"><label for="taskTitle" data-i18n="gw.event.title">Title</label><input id="taskTitle" class="field" value="Quarterly report"></div>
          <div class="setting"><label for="taskDue">Due</label><input id="taskDue" class="field" type="date" value="2026-10-12"></div>
          <div class="setting"><label for="taskPriority">Priority</label><select id="taskPriority" class="field"><option>None</option><option selected>High</option></select></div>
          <label class="setting setting-switch"><span class="setting-text"><span class="setting-label">Completed</span></span><input id="taskDone" type="checkbox" class="switch" role="switch"></label>
          <div class="setting"><label for="taskNotes">Notes</label><textarea id="taskNotes" class="field" rows="3">Figures from the sales team, then the summary for the board. See https://intranet.example.com/q3</textarea></div>
        </div>
        <footer class="settings-foot"><button type="button" id="taskDelete" class="btn" disabled>Delete</button><button type="submit" id="taskSave" class="btn btn-primary">Save</button></footer>
      </form>`;
    const $ = (id) => document.getElementById(id);
    window.line = NuvroGroupware.faultLine($('fault'), $('faultText'), $('faultReload'), $('faultInfo'));
    window.line.hide();
  });
}

const lineState = (page) => page.evaluate(() => {
  const shown = (id) => (document.getElementById(id).hidden ? null : document.getElementById(id).textContent);
  return { fault: document.getElementById('fault').hidden ? null : shown('faultText'), reload: !document.getElementById('faultReload').hidden, info: shown('faultInfo') };
});

test('the failure line: a conflict with Reload, other errors without it, the reloaded notice, and hiding', async () => {
  const { page } = await openPage();
  await taskForm(page);
  const conflict = 'Someone else saved this while you were changing it. Reload takes the saved version and keeps your edits on top of it: saving then writes them over it.';
  const steps = [
    ['fail', { status: 409, code: 'conflict' }, { fault: conflict, reload: true, info: null }],
    ['reloaded', null, { fault: null, reload: false, info: 'Saved version reloaded, with your edits on top: save to write them.' }],
    ['fail', { status: 403, code: 'forbidden' }, { fault: 'You may not change this.', reload: false, info: null }],
    ['say', 'The title is longer than 1000 characters: shorten it to save.', { fault: 'The title is longer than 1000 characters: shorten it to save.', reload: false, info: null }],
    ['hide', null, { fault: null, reload: false, info: null }],
  ];
  for (const [method, arg, want] of steps) {
    await page.evaluate(([m, a]) => {
      if (m === 'fail') window.line.fail(NuvroGroupware.requestError(a.status, { error: a.code }));
      else window.line[m](a);
    }, [method, arg]);
    assert.deepEqual(await lineState(page), want, method);
  }
  assert.deepEqual(await page.evaluate(() => [document.getElementById('faultText').getAttribute('role'), document.getElementById('faultInfo').getAttribute('role')]), ['alert', 'status']);
  await page.close();
});

test('a read-only form keeps its values legible and gives back only what it took', async () => {
  const { page } = await openPage();
  await taskForm(page);
  const controls = () => page.evaluate(() => Array.from(document.querySelectorAll('#taskForm :is(input, select, textarea, button)'))
    .map((el) => `${el.id}:${el.readOnly ? 'ro' : ''}${el.disabled ? 'off' : ''}`));
  await page.evaluate(() => NuvroGroupware.setReadOnly(document.getElementById('taskForm'), true));
  assert.deepEqual(await controls(), ['faultReload:off', 'taskTitle:ro', 'taskDue:ro', 'taskPriority:off', 'taskDone:off', 'taskNotes:ro', 'taskDelete:off', 'taskSave:off']);
  assert.equal(await page.getAttribute('#taskForm', 'data-readonly'), '1');
  const ink = await page.evaluate(() => [getComputedStyle(document.getElementById('taskPriority')).opacity, getComputedStyle(document.getElementById('taskPriority')).color === getComputedStyle(document.body).color]);
  assert.deepEqual(ink, ['1', true], 'a disabled select keeps the ink colour');
  await page.evaluate(() => NuvroGroupware.setReadOnly(document.getElementById('taskForm'), false));
  assert.deepEqual(await controls(), ['faultReload:', 'taskTitle:', 'taskDue:', 'taskPriority:', 'taskDone:', 'taskNotes:', 'taskDelete:off', 'taskSave:'],
    'the delete button, disabled before, stays disabled');
  assert.equal(await page.getAttribute('#taskForm', 'data-readonly'), null);
  await page.close();
});

test('screenshots: the collection menu and the failure line in both themes', async () => {
  for (const theme of ['light', 'dark']) {
    for (const language of ['en-US', 'it-IT']) {
      const tag = `${theme}-${language.slice(0, 2)}`;
      const { page } = await openPage({ storage: { 'nuvro.theme': theme }, language });
      await withBookButton(page);
      await page.evaluate(() => window.fillBooks('/dav/anna/personal/'));
      await page.click('#bookButton');
      await page.keyboard.press('ArrowDown');
      await screenshot(page, `groupware-menu-${tag}`);
      await page.keyboard.press('Escape');
      await page.click('#navHome');
      await taskForm(page);
      await page.evaluate(() => {
        window.line.fail(NuvroGroupware.requestError(409, { error: 'conflict' }));
        document.getElementById('faultReload').textContent = NuvroGroupware.t('gw.reload');
        const notes = document.getElementById('taskNotes').closest('.setting');
        const p = document.createElement('p');
        p.className = 'setting-hint';
        p.append('Link: ', NuvroGroupware.linkNode('intranet.example.com/q3', 'https://intranet.example.com/q3', () => {}));
        notes.append(p);
      });
      await screenshot(page, `groupware-fault-${tag}`);
      await page.evaluate(() => NuvroGroupware.setReadOnly(document.getElementById('taskForm'), true));
      await screenshot(page, `groupware-readonly-${tag}`);
      await page.close();
    }
  }
});

// ---- collections and the caller-name directory ---------------------------------------------

test('a collections read that fails is asked again by the next caller, and shared while it runs', async () => {
  const { page } = await openPage();
  const seen = await routePath(page, '/api/groupware/collections', (request, n) => (n === 1
    ? { status: 502, json: { error: 'groupwareUnavailable' } }
    : { json: { contacts: BOOKS, calendars: [{ href: '/cal/anna/personal/', displayName: 'Personal', writable: true }] } }));
  const answers = await page.evaluate(async () => {
    const gw = NuvroGroupware;
    const first = await Promise.allSettled([gw.collections(), gw.collections()]);
    const second = await Promise.all([gw.collections(), gw.collections()]);
    return {
      failed: first.map((r) => r.status === 'rejected' && gw.errorText(r.reason)),
      books: second[0].contacts.length,
      shared: second[0] === second[1],
      addresses: second[0].addresses,
    };
  });
  assert.deepEqual(answers, {
    failed: ['The appliance is not answering. Try again shortly.', 'The appliance is not answering. Try again shortly.'],
    books: 4, shared: true, addresses: [],
  });
  assert.equal(seen.length, 2);
  assert.equal(seen[1].headers.authorization, `Bearer ${env.client.token}`);
  await page.close();
});

test('the caller-name directory reads the address books, the personal one first, and names callers by their number', async () => {
  const cards = {
    '/dav/anna/collected/': [{ emails: [{ value: 'mario@example.com' }], tels: [{ value: '0612345678' }] }],
    '/dav/anna/personal/': [{ fn: 'Mario Rossi', tels: [{ type: 'cell', value: '06 1234 5678' }] }],
    '/dav/team/': [{ first: 'Lucia', last: 'Verdi', tels: [{ type: 'work', value: '201' }] }, { fn: 'Mario (Team)', tels: [{ value: '+39 06 1234 5678' }] }],
  };
  for (const [groupware, want] of [[true, ['Mario Rossi', 'Lucia Verdi', '', '']], [false, ['', '', '', '']]]) {
    const { page } = await openPage({ features: { ...FEATURES, groupware } });
    await routePath(page, '/api/groupware/collections', () => ({ json: { contacts: BOOKS } }));
    const books = await routePath(page, '/api/groupware/contacts', (request) => {
      const book = new URL(request.url()).searchParams.get('collection');
      return book === '/dav/anna/projects/' ? { status: 502, json: { error: 'groupwareUnavailable' } } : { json: { contacts: cards[book] } };
    });
    const names = await page.evaluate(() => Promise.all(['+39 06 1234 5678', '201', '0201', 'anonymous'].map((n) => NuvroGroupware.callerName(n))));
    assert.deepEqual(names, want, `groupware ${groupware}`);
    if (groupware) {
      assert.equal(books[0].url.searchParams.get('collection'), '/dav/anna/personal/', 'the personal book first');
      assert.equal(books.length, 4, 'each book read once for all the numbers');
    } else {
      assert.equal(books.length, 0, 'nothing read without the entitlement');
    }
    await page.close();
  }
});

// ---- downloads -----------------------------------------------------------------------------

test('a download that the server refuses shows the error sentence and the page stays', async () => {
  const { page } = await openPage();
  let answer = null;
  const seen = await routePath(page, '/api/files/download', () => answer);
  const cases = [
    { answer: { status: 404, json: { error: 'notFound' } }, wording: null, sentence: 'It is no longer there — it was deleted while this was open.' },
    { answer: { status: 403, json: { error: 'denied' } }, wording: { denied: 'Access denied.' }, sentence: 'Access denied.' },
    { answer: { status: 502, body: '<html>Bad gateway</html>', headers: { 'Content-Type': 'text/html' } }, wording: null, sentence: 'The appliance is not answering. Try again shortly.' },
  ];
  for (const c of cases) {
    answer = c.answer;
    seen.length = 0;
    const before = page.url();
    const started = await page.evaluate((words) => NuvroGroupware.download({ share: 'Projects', path: 'Q3/report.pdf' },
      words ? (err) => words[err.message] : undefined), c.wording);
    assert.equal(started, false);
    await expectBanner(page, 'error', c.sentence);
    assert.equal(page.url(), before);
    assert.equal(await page.isVisible('section#home'), true);
    assert.equal(seen.length, 1, 'only the probe was sent');
    assert.equal(seen[0].url.search, '?share=Projects&path=Q3%2Freport.pdf', 'the token is not in the probe\'s address');
    assert.equal(seen[0].headers.authorization, `Bearer ${env.client.token}`);
  }
  await page.close();
});

// The web view's download itself bypasses the page's routes, so it reaches the client, which
// has no appliance here: the server fails it after the probe passed, as a file removed in
// between would be failed.
test('a download the probe allows goes to the web view\'s downloads, and one failed after the probe leaves the page alone', async () => {
  const { page } = await openPage();
  const seen = await routePath(page, '/api/files/download', () => ({
    status: 200, headers: { 'Content-Type': 'application/pdf', 'Content-Disposition': 'attachment; filename="report.pdf"' }, body: '%PDF-1.4',
  }));
  const before = page.url();
  const saved = page.waitForEvent('download');
  assert.equal(await page.evaluate(() => NuvroGroupware.download({ share: 'Projects', path: 'Q3/report.pdf' })), true);
  const download = await saved;
  assert.equal(download.url(), `${env.client.base}/api/files/download?share=Projects&path=Q3%2Freport.pdf&token=${env.client.token}`);
  assert.equal(seen.length, 1, 'one probe');
  assert.equal(seen[0].headers.authorization, `Bearer ${env.client.token}`);
  assert.notEqual(await download.failure(), null, 'the failed answer is a failed download');
  assert.equal(page.url(), before);
  assert.equal(await page.isVisible('section#home'), true);
  assert.equal(await page.isHidden('#banner'), true, 'the probe saw no failure to tell');
  await page.close();
});
