// Records as the sections read them: every field filled out once, and the name a contact is
// shown by.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { contactLabel, fullContact, fullEvent } from '../../web/groupware/records.js';

test('a contact and an event get every field the gateway left out, and keep what it sent', () => {
  const contact = fullContact({ href: '/c/1.vcf', fn: 'Anna', tels: [{ type: 'cell', value: '333' }], org: null, collection: '/c/' });
  assert.deepEqual(contact, {
    href: '/c/1.vcf', etag: '', uid: '', fn: 'Anna', last: '', first: '', middle: '', prefix: '', suffix: '',
    org: '', department: '', title: '', note: '', birthday: '', emails: [], tels: [{ type: 'cell', value: '333' }],
    addresses: [], urls: [], categories: [], hasPhoto: false, collection: '/c/',
  });
  const event = fullEvent({ summary: 'Review', start: '2026-10-12', allDay: true, hasAlarm: 'yes' });
  assert.deepEqual(event, {
    href: '', etag: '', uid: '', summary: 'Review', description: '', location: '', start: '2026-10-12', end: '',
    tzid: '', rrule: '', status: '', transp: '', organizer: '', url: '', allDay: true, exception: false,
    hasAlarm: false, categories: [], attendees: [], reminders: [],
  });
  assert.equal(fullEvent(undefined).summary, '');
});

test('the name a contact is shown by', () => {
  const cases = [
    [{ fn: 'Anna Rossi', first: 'Anna', last: 'Bianchi' }, 'Anna Rossi'],
    [{ fn: '   ', prefix: 'Dr.', first: 'Anna', middle: 'Maria', last: 'Rossi', suffix: 'PhD' }, 'Dr. Anna Maria Rossi PhD'],
    [{ first: '  Anna ', last: '' }, 'Anna'],
    [{ org: 'Tesvan S.r.l.', emails: [{ value: 'info@example.com' }] }, 'Tesvan S.r.l.'],
    [{ emails: [{ type: 'work', value: ' ' }, { value: 'anna@example.com' }], tels: [{ value: '+39 06 1234' }] }, 'anna@example.com'],
    [{ tels: [{ type: 'cell', value: '+39 333 1234567' }] }, '+39 333 1234567'],
    [{}, '—'],
    [null, '—'],
  ];
  for (const [contact, want] of cases) assert.equal(contactLabel(contact), want, JSON.stringify(contact));
});
