// The phone's caller-name directory: which numbers are the same, which card names a caller, and
// when the address books are read. The page's groupware flag is a stand-in body attribute.
import assert from 'node:assert/strict';
import { beforeEach, test } from 'node:test';
import { collections } from '../../web/groupware/collections.js';
import { init } from '../../web/groupware/context.js';
import { callerName, forgetDirectory, sameNumber, warmDirectory } from '../../web/groupware/directory.js';
import { requestError } from '../../web/groupware/errors.js';

const flags = { 'data-groupware': '1' };
globalThis.document = { body: { getAttribute: (name) => flags[name] ?? null } };

const BOOKS = {
  contacts: [
    { href: '/dav/anna/collected/', displayName: 'Collected', writable: true },
    { href: '/dav/team/', displayName: 'Team', writable: false },
    { href: '/dav/anna/personal/', displayName: 'Personal', writable: true },
  ],
};
const CARDS = {
  '/dav/anna/collected/': [{ emails: [{ value: 'mario@example.com' }], tels: [{ value: '+39 06 1234 5678' }] }],
  '/dav/team/': [
    { fn: 'Mario Team', tels: [{ type: 'work', value: '+39 06 1234 5678' }, { value: 'n/a' }] },
    { first: 'Lucia', last: 'Verdi', tels: [{ value: '201' }] },
    { org: 'Tesvan Help Desk', tels: [{ value: '800 123 456' }] },
    { emails: [{ value: 'nobody@example.com' }], tels: [{ value: '0299999999' }] },
  ],
  '/dav/anna/personal/': [{ fn: ' Mario Rossi ', tels: [{ type: 'cell', value: '06-1234-5678' }] }],
};

let asked = [];
let failing = new Set(); // paths that fail
function serve() {
  asked = [];
  init({ api: async (path) => {
    asked.push(path);
    if (failing.has(path)) throw requestError(502, { error: 'groupwareUnavailable' });
    if (path === '/api/groupware/collections') return BOOKS;
    const book = decodeURIComponent(path.split('collection=')[1]);
    return { contacts: CARDS[book] };
  } });
}
const bookReads = () => asked.filter((p) => p.startsWith('/api/groupware/contacts')).length;

beforeEach(async () => {
  failing = new Set();
  flags['data-groupware'] = '1';
  serve();
  forgetDirectory();
  await collections(true);
  asked = [];
});

test('which numbers are the same', () => {
  const cases = [
    ['0612345678', '+39 06 1234 5678', true], // a national number and the same with the country prefix
    ['06 1234 5678', '0612345678', true],
    ['201', '201', true],
    ['201', '0201', false], // extensions match only exactly
    ['123456', '99123456', false], // six digits are still short
    ['1234567', '+1 1234567', true], // seven digits compare on all seven
    ['+44 20 7946 0958', '+44 20 7946 0959', false],
    ['+44 20 7946 0958', '020 7946 0958', true], // the last nine digits agree
    ['', '', false],
    ['n/a', 'n/a', false],
    [null, '201', false],
  ];
  for (const [a, b, want] of cases) {
    assert.equal(sameNumber(a, b), want, `${a} / ${b}`);
    assert.equal(sameNumber(b, a), want, `${b} / ${a}`);
  }
});

test('the personal book names a caller first; a card without a name never does', async () => {
  const cases = [
    ['+390612345678', 'Mario Rossi'],
    ['201', 'Lucia Verdi'],
    ['800123456', 'Tesvan Help Desk'],
    ['0299999999', ''],
    ['555', ''],
    ['', ''],
    ['anonymous', ''],
  ];
  for (const [number, want] of cases) assert.equal(await callerName(number), want, number);
  assert.equal(asked[0], '/api/groupware/contacts?collection=%2Fdav%2Fanna%2Fpersonal%2F');
  assert.equal(bookReads(), 3, 'every book read once, for every number');
});

test('a book that fails is skipped; collections that fail give no name and are asked again', async () => {
  failing.add('/api/groupware/contacts?collection=%2Fdav%2Fanna%2Fpersonal%2F');
  assert.equal(await callerName('0612345678'), 'Mario Team');

  forgetDirectory();
  await collections(true).catch(() => {});
  failing = new Set(['/api/groupware/collections']);
  await collections(true).catch(() => {});
  assert.equal(await callerName('0612345678'), '');
  failing = new Set();
  assert.equal(await callerName('0612345678'), 'Mario Rossi');
});

test('one read at a time, kept 15 minutes, forgotten after a card is saved', async (t) => {
  const clock = t.mock.timers;
  clock.enable({ apis: ['Date'], now: 1_000_000 });
  const names = await Promise.all([callerName('201'), callerName('0612345678'), callerName('201')]);
  assert.deepEqual(names, ['Lucia Verdi', 'Mario Rossi', 'Lucia Verdi']);
  assert.equal(bookReads(), 3);

  clock.tick(899_999);
  await callerName('201');
  assert.equal(bookReads(), 3, 'still fresh');
  clock.tick(1);
  await callerName('201');
  assert.equal(bookReads(), 6, 'read again after 15 minutes');

  CARDS['/dav/anna/personal/'].push({ fn: 'Nuovo Collega', tels: [{ value: '3331112222' }] });
  assert.equal(await callerName('3331112222'), '', 'not in the kept directory');
  forgetDirectory();
  assert.equal(await callerName('3331112222'), 'Nuovo Collega');
  CARDS['/dav/anna/personal/'].pop();
});

test('without the groupware entitlement nothing is read and no caller is named', async () => {
  flags['data-groupware'] = '0';
  warmDirectory();
  assert.equal(await callerName('0612345678'), '');
  assert.deepEqual(asked, []);
  flags['data-groupware'] = '1';
  warmDirectory();
  await new Promise((resolve) => setImmediate(resolve));
  assert.ok(bookReads() > 0, 'warmed ahead of the first call');
});
