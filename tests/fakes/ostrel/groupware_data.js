'use strict';
// The groupware gateway's and the vault's records as the fake starts with them: address
// books, calendars and notes collections, contacts (with photos in five image formats),
// events, tasks, notes, the notes board, calendar shares and settings, and a vault snapshot;
// and the two document forms the gateway writes (vCard 3.0 and iCalendar, CRLF lines).

// 1×1 pictures, one per format the proxy recognises.
const PHOTOS = {
  jpeg: '/9j/4AAQSkZJRgABAQEAYABgAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/wAALCAABAAEBAREA/8QAHwAAAQUBAQEBAQEAAAAAAAAAAAECAwQFBgcICQoL/8QAtRAAAgEDAwIEAwUFBAQAAAF9AQIDAAQRBRIhMUEGE1FhByJxgZEUMqGxwQgjQrHBFVLR8CQzYnKCCQoWFxgZGiUmJygpKjQ1Njc4OTpDREVGR0hJSlNUVVZXWFlaY2RlZmdoaWpzdHV1dnd4eXqDhIWGh4iJipKTlJWWl5iZmqKjpKWmp6ipqrKztLW2t7i5usLDxMXGx8jJytLT1NXW19jZ2uHi4+Tl5ufo6erx8vP09fb3+Pn6/9oACAEBAAA/APn+/9k=',
  png: 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  gif: 'R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7',
  webp: 'UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==',
  bmp: 'Qk06AAAAAAAAADYAAAAoAAAAAQAAAAEAAAABABgAAAAAAAQAAAAAAAAAAAAAAAAAAAAAAAAAzGYzAA==',
};

function photo(format) {
  return Object.hasOwn(PHOTOS, format) ? Buffer.from(PHOTOS[format], 'base64') : null;
}

const BOOKS = {
  collected: '/dav/addressbooks/alice/collected/',
  personal: '/dav/addressbooks/alice/personal/',
  company: '/dav/addressbooks/shared/company/',
};
const CALENDARS = {
  personal: '/dav/calendars/alice/personal/',
  team: '/dav/calendars/bob/team/',
  notes: '/dav/calendars/alice/notes/',
};

function contact(book, uid, fields) {
  return {
    href: `${book}${uid}.vcf`, etag: '"1"', uid, emails: [], tels: [], hasPhoto: false, ...fields,
  };
}

function event(calendar, uid, fields) {
  return { href: `${calendar}${uid}.ics`, etag: '"1"', uid, ...fields };
}

function seed() {
  const full = { read: true, update: true, create: true, delete: true };
  return {
    collections: {
      // The collected book comes first and is writable: the interface must not open it by default.
      contacts: [
        { href: BOOKS.collected, displayName: 'Collected addresses', writable: true, shared: false },
        { href: BOOKS.personal, displayName: 'Personal', writable: true, shared: false, default: true },
        { href: BOOKS.company, displayName: 'Company directory', writable: false, shared: true, owner: 'admin' },
      ],
      calendars: [
        {
          href: CALENDARS.personal, displayName: 'Personal', writable: true, shared: false,
          default: true, kind: 'calendar', components: ['VEVENT', 'VTODO'], color: '#3366CC', owner: 'alice',
        },
        {
          href: CALENDARS.team, displayName: 'Team', writable: false, shared: true,
          kind: 'calendar', components: ['VEVENT'], color: '#CC6633', owner: 'bob',
        },
      ],
      addresses: ['alice@example.test', 'a.rossi@example.test'],
      notes: [
        { href: CALENDARS.notes, displayName: 'Notes', writable: true, shared: false, kind: 'notes', default: true },
      ],
    },
    contacts: [
      contact(BOOKS.collected, 'c-collected-1', { fn: 'Zeno Collected', emails: [{ type: 'other', value: 'zeno@example.test' }] }),
      contact(BOOKS.personal, 'c-bianchi', {
        fn: 'Marta Bianchi', first: 'Marta', last: 'Bianchi', org: 'Tesvan', title: 'Engineer',
        emails: [{ type: 'work', value: 'marta.bianchi@example.test' }],
        tels: [{ type: 'cell', value: '+39 333 123 4567' }], hasPhoto: true, photo: 'jpeg',
      }),
      contact(BOOKS.personal, 'c-conti', {
        fn: 'Luca Conti', first: 'Luca', last: 'Conti',
        tels: [{ type: 'work', value: '0612345678' }], hasPhoto: true, photo: 'png',
      }),
      contact(BOOKS.personal, 'c-ferri', {
        fn: 'Sara Ferri, MD', first: 'Sara', last: 'Ferri', note: 'Line one\nline two; with a semicolon',
        hasPhoto: true, photo: 'gif',
      }),
      contact(BOOKS.company, 'c-desk', {
        fn: 'Help Desk', org: 'Tesvan', tels: [{ type: 'work', value: '201' }], hasPhoto: true, photo: 'webp',
      }),
      contact(BOOKS.company, 'c-greco', {
        fn: 'Paolo Greco', first: 'Paolo', last: 'Greco', tels: [{ type: 'work', value: '202' }],
        hasPhoto: true, photo: 'bmp',
      }),
    ],
    events: [
      event(CALENDARS.personal, 'e-standup', {
        summary: 'Stand-up', location: 'Room 2', start: '2026-01-05T09:00:00Z', end: '2026-01-05T09:15:00Z',
        tzid: 'Europe/Rome', rrule: 'FREQ=WEEKLY;BYDAY=MO,WE,FR', status: 'CONFIRMED',
        hasAlarm: true, reminders: [10],
      }),
      event(CALENDARS.personal, 'e-holiday', {
        summary: 'Holiday', start: '2026-01-10', end: '2026-01-11', allDay: true, transp: 'TRANSPARENT',
      }),
      event(CALENDARS.team, 'e-review', {
        summary: 'Quarterly review', description: 'Numbers, plans, questions', location: 'Main hall',
        start: '2026-01-07T14:00:00Z', end: '2026-01-07T16:00:00Z', organizer: 'bob@example.test',
        attendees: [{ email: 'alice@example.test', name: 'Alice', partstat: 'NEEDS-ACTION' }],
      }),
    ],
    tasks: [
      { href: `${CALENDARS.personal}t-report.ics`, etag: '"1"', uid: 't-report', collection: CALENDARS.personal,
        summary: 'Write the report', due: '2026-01-09T17:00:00Z', status: 'NEEDS-ACTION', priority: 1 },
      { href: `${CALENDARS.personal}t-call.ics`, etag: '"1"', uid: 't-call', collection: CALENDARS.personal,
        summary: 'Call the supplier', status: 'COMPLETED', completed: '2026-01-02T11:00:00Z' },
    ],
    notes: [
      { href: `${CALENDARS.notes}n-ideas.ics`, etag: '"1"', uid: 'n-ideas', collection: CALENDARS.notes,
        title: 'Ideas', body: 'A board for the team\nFewer meetings', color: 'yellow', writable: true },
      { href: `${CALENDARS.notes}n-wifi.ics`, etag: '"1"', uid: 'n-wifi', collection: CALENDARS.notes,
        title: 'Guest Wi-Fi', body: 'Ask the desk', color: 'blue', writable: true },
    ],
    board: { 'n-ideas': { x: 40, y: 40, w: 240, h: 180, z: 1, pinned: false } },
    shares: {
      [CALENDARS.personal]: [{ grantee: { kind: 'user', name: 'bob' }, access: 'read' }],
    },
    principals: { users: ['bob', 'carla', 'dario'], groups: ['staff', 'sales'], unavailable: false },
    calendarSettings: { replyMail: true },
    vault: {
      addcConfigured: true,
      configured: true,
      folders: [
        { id: 'f-servers', name: 'Servers', parentId: null, owner: 'alice', permissions: full,
          created: '2025-11-03T08:00:00Z', updated: '2025-12-01T10:30:00Z' },
      ],
      records: [
        { id: 'r-router', name: 'Office router', url: 'https://router.example.test', login: 'admin',
          notes: '', folderId: 'f-servers', owner: 'alice', hasSecret: true, hasOtp: false, permissions: full },
      ],
      passkeys: [],
      folderOps: true,
      allUserIds: ['alice', 'bob', 'carla'],
      allGroupIds: ['staff'],
    },
  };
}

// vCard and iCalendar text values: backslash, comma, semicolon and line breaks escaped.
function escapeText(s) {
  return String(s).replace(/[\\,;]/g, (c) => `\\${c}`).replace(/\r?\n/g, '\\n');
}

// Folds a content line at 75 octets, as both formats require.
function fold(line) {
  const out = [];
  let rest = Buffer.from(line);
  let width = 75;
  while (rest.length > width) {
    let cut = width;
    while (cut > 0 && (rest[cut] & 0xc0) === 0x80) cut -= 1; // not inside a UTF-8 sequence
    out.push(rest.subarray(0, cut).toString());
    rest = rest.subarray(cut);
    width = 74; // a continuation line begins with a space
  }
  out.push(rest.toString());
  return out.join('\r\n ');
}

function lines(list) {
  return list.filter((l) => l !== null).map(fold).join('\r\n') + '\r\n';
}

// The address book as the gateway exports it: a byte-order mark, then CRLF lines.
function vcards(contacts) {
  const cards = contacts.map((c) => lines([
    'BEGIN:VCARD',
    'VERSION:3.0',
    `UID:${c.uid}`,
    `FN:${escapeText(c.fn || '')}`,
    `N:${[c.last, c.first, c.middle, c.prefix, c.suffix].map((p) => escapeText(p || '')).join(';')}`,
    c.org ? `ORG:${escapeText(c.org)}` : null,
    c.title ? `TITLE:${escapeText(c.title)}` : null,
    ...c.emails.map((e) => `EMAIL;TYPE=${e.type.toUpperCase()}:${e.value}`),
    ...c.tels.map((t) => `TEL;TYPE=${t.type.toUpperCase()}:${t.value}`),
    c.note ? `NOTE:${escapeText(c.note)}` : null,
    'END:VCARD',
  ]));
  return `\ufeff${cards.join('')}`;
}

function icsStamp(iso) {
  return iso.replace(/[-:]/g, '').replace(/\.\d+/, '');
}

function icsDate(prop, value) {
  if (/^\d{4}-\d{2}-\d{2}$/.test(value)) return `${prop};VALUE=DATE:${value.replace(/-/g, '')}`;
  return `${prop}:${icsStamp(value)}`;
}

function icalendar(events) {
  const body = events.map((e) => lines([
    'BEGIN:VEVENT',
    `UID:${e.uid}`,
    'DTSTAMP:20260101T000000Z',
    icsDate('DTSTART', e.start),
    e.end ? icsDate('DTEND', e.end) : null,
    `SUMMARY:${escapeText(e.summary || '')}`,
    e.location ? `LOCATION:${escapeText(e.location)}` : null,
    e.description ? `DESCRIPTION:${escapeText(e.description)}` : null,
    e.rrule ? `RRULE:${e.rrule}` : null,
    'END:VEVENT',
  ]));
  return lines(['BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//Nuvro//Fake Ostrel//EN']) +
    body.join('') + lines(['END:VCALENDAR']);
}

module.exports = { seed, photo, vcards, icalendar };
