// The account's collections: which one a section opens, the one shared read and its retry after
// a failure, the re-read of one stored item.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { chooseCollection, collections, writable } from '../../web/groupware/collections.js';
import { init } from '../../web/groupware/context.js';
import { requestError } from '../../web/groupware/errors.js';
import { storedVersion } from '../../web/groupware/stored.js';

// A request function whose answers come from `answer(path)` (an Error is thrown), and the paths asked.
function fakeApi(answer) {
  const asked = [];
  init({ api: async (path) => {
    asked.push(path);
    const a = answer(path, asked.length);
    if (a instanceof Error) throw a;
    return a;
  } });
  return asked;
}

const COLLECTED = { href: '/dav/anna/collected/', displayName: 'Collected addresses', writable: true };
const PERSONAL = { href: '/dav/anna/personal', displayName: 'Personal', writable: true };
const SHARED = { href: '/dav/team/', displayName: 'Team', writable: false, shared: true };
const OTHER = { href: '/dav/anna/work/', displayName: 'Work', writable: true };

test('which collection opens', () => {
  const cases = [
    { name: 'the remembered one, while it is there', list: [COLLECTED, PERSONAL, OTHER], remembered: OTHER.href, want: OTHER.href },
    { name: 'the personal one when the remembered one is gone, not the collected one listed first', list: [COLLECTED, PERSONAL, OTHER], remembered: '/dav/anna/gone/', want: PERSONAL.href },
    { name: 'personal with a trailing slash', list: [COLLECTED, { ...PERSONAL, href: '/dav/anna/personal/' }], remembered: '', want: '/dav/anna/personal/' },
    { name: 'else the first writable', list: [SHARED, OTHER], remembered: '', want: OTHER.href },
    { name: 'else the first', list: [SHARED, { ...SHARED, href: '/dav/b/' }], remembered: '', want: SHARED.href },
    { name: 'else none', list: [], remembered: 'x', want: '' },
    { name: 'no list', list: undefined, remembered: '', want: '' },
    { name: 'a name that only contains personal', list: [{ href: '/dav/personalia/', writable: false }, OTHER], remembered: '', want: OTHER.href },
  ];
  for (const c of cases) assert.equal(chooseCollection(c.list, c.remembered), c.want, c.name);
  assert.deepEqual([writable([PERSONAL, SHARED], PERSONAL.href), writable([PERSONAL, SHARED], SHARED.href), writable([PERSONAL], '/x')], [true, false, false]);
});

test('one read is shared; a failed read is asked again by the next caller; fresh reads again', async () => {
  const asked = fakeApi((path, n) => (n === 1 ? requestError(502, { error: 'groupwareUnavailable' }) : { contacts: [PERSONAL] }));
  collections(true).catch(() => {});
  await assert.rejects(collections(), { message: 'groupwareUnavailable', status: 502 });
  const [a, b] = await Promise.all([collections(), collections()]);
  assert.equal(a, b);
  assert.deepEqual(a, { contacts: [PERSONAL], calendars: [], addresses: [] });
  await collections();
  assert.equal(asked.length, 2, 'kept after a success');
  await collections(true);
  assert.deepEqual(asked, Array(3).fill('/api/groupware/collections'));
});

test('one stored item is read through its whole collection', async () => {
  const task = { href: '/cal/t2.ics', etag: '"2"', summary: 'Call back' };
  const asked = fakeApi(() => ({ tasks: [{ href: '/cal/t1.ics' }, task] }));
  assert.deepEqual(await storedVersion('tasks', '/cal/anna personal/', '/cal/t2.ics'), task);
  assert.deepEqual(asked, ['/api/groupware/tasks?collection=%2Fcal%2Fanna%20personal%2F']);
  await assert.rejects(storedVersion('tasks', '/cal/', '/cal/gone.ics'), { message: 'notFound', status: 404 });
  fakeApi(() => ({}));
  await assert.rejects(storedVersion('notes', '/notes/', '/notes/1'), { message: 'notFound' });
});
