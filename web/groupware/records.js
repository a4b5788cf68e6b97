// The gateway leaves empty fields out of its records; each record is filled out once, where it
// arrives, so the sections can read every field without checking. Members the gateway adds
// beyond these are kept. `contactLabel` is the one name a contact is shown by.
const CONTACT_TEXTS = ['href', 'etag', 'uid', 'fn', 'last', 'first', 'middle', 'prefix', 'suffix',
  'org', 'department', 'title', 'note', 'birthday'];
const CONTACT_LISTS = ['emails', 'tels', 'addresses', 'urls', 'categories'];
const EVENT_TEXTS = ['href', 'etag', 'uid', 'summary', 'description', 'location', 'start', 'end',
  'tzid', 'rrule', 'status', 'transp', 'organizer', 'url'];
const EVENT_FLAGS = ['allDay', 'exception', 'hasAlarm'];
const EVENT_LISTS = ['categories', 'attendees', 'reminders'];

function filled(record, { texts = [], lists = [], flags = [] }) {
  const from = record && typeof record === 'object' ? record : {};
  const out = { ...from };
  texts.forEach((k) => { out[k] = typeof from[k] === 'string' ? from[k] : ''; });
  lists.forEach((k) => { out[k] = Array.isArray(from[k]) ? from[k] : []; });
  flags.forEach((k) => { out[k] = from[k] === true; });
  return out;
}

export const fullContact = (c) => filled(c, { texts: CONTACT_TEXTS, lists: CONTACT_LISTS, flags: ['hasPhoto'] });
export const fullEvent = (e) => filled(e, { texts: EVENT_TEXTS, lists: EVENT_LISTS, flags: EVENT_FLAGS });

const text = (v) => (typeof v === 'string' ? v.trim() : '');
const firstValue = (lines) => (Array.isArray(lines) ? lines.map((l) => text(l && l.value)).find(Boolean) : '') || '';

export function contactLabel(contact) {
  const c = contact || {};
  const fn = text(c.fn);
  if (fn) return fn;
  const name = ['prefix', 'first', 'middle', 'last', 'suffix'].map((k) => text(c[k])).filter(Boolean).join(' ');
  return name || text(c.org) || firstValue(c.emails) || firstValue(c.tels) || '—';
}
