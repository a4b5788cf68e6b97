// Wall times in a named time zone, for date-and-time inputs. `usableZone` turns a stored zone
// name into one the web view knows (a vendor prefix before an IANA name is dropped; else the
// machine's zone, else "UTC"). `toLocalInput(instant, zone)` writes the instant's wall time there
// as "YYYY-MM-DDTHH:MM"; `fromLocalInput(value, zone)` solves a typed wall time back to an ISO
// instant in two passes, so the zone's real offset at that instant is used: a wall time inside a
// clock change's gap comes out one gap's length away. Empty and date-only values pass unchanged
// both ways. An event in Rome opened on a machine set to London still reads and saves as Rome time.
const DATE_ONLY = /^\d{4}-\d{2}-\d{2}$/;
const WALL = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?$/;

const formats = new Map(); // zone -> Intl.DateTimeFormat giving its wall time to the second

function wallFormat(zone) {
  let f = formats.get(zone);
  if (!f) {
    f = new Intl.DateTimeFormat('en-US', {
      timeZone: zone, hourCycle: 'h23', year: 'numeric', month: '2-digit', day: '2-digit',
      hour: '2-digit', minute: '2-digit', second: '2-digit',
    });
    formats.set(zone, f);
  }
  return f;
}

function knows(zone) {
  if (!zone) return false;
  try {
    wallFormat(zone);
    return true;
  } catch (e) {
    return false;
  }
}

export function machineZone() {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
  } catch (e) {
    return 'UTC';
  }
}

export function usableZone(zone) {
  const name = typeof zone === 'string' ? zone.trim() : '';
  if (knows(name)) return name;
  const parts = name.split('/');
  for (let i = 1; i < parts.length; i += 1) {
    const tail = parts.slice(i).join('/');
    if (knows(tail)) return tail;
  }
  return machineZone();
}

// The wall time at `ms` in `zone`, as its fields.
function wallParts(ms, zone) {
  const p = {};
  wallFormat(zone).formatToParts(new Date(ms)).forEach(({ type, value }) => { p[type] = Number(value); });
  return { year: p.year, month: p.month, day: p.day, hour: p.hour % 24, minute: p.minute, second: p.second };
}

// The zone's offset at the instant, in ms: its wall time there, read as UTC, minus the instant
// (taken to the second, as the wall time is).
function offsetAt(ms, zone) {
  const w = wallParts(ms, zone);
  const wallAsUtc = Date.UTC(w.year, w.month - 1, w.day, w.hour, w.minute, w.second);
  return wallAsUtc - Math.floor(ms / 1000) * 1000;
}

const pad = (n, width = 2) => String(n).padStart(width, '0');

export function toLocalInput(instant, zone) {
  if (instant === '' || instant == null) return '';
  const text = String(instant);
  if (DATE_ONLY.test(text)) return text;
  const ms = Date.parse(text);
  if (Number.isNaN(ms)) return '';
  const w = wallParts(ms, usableZone(zone));
  return pad(w.year, 4) + '-' + pad(w.month) + '-' + pad(w.day) + 'T' + pad(w.hour) + ':' + pad(w.minute);
}

export function fromLocalInput(value, zone) {
  if (value === '' || value == null) return '';
  const text = String(value);
  if (DATE_ONLY.test(text)) return text;
  const m = WALL.exec(text);
  if (!m) return '';
  const wallAsUtc = Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +(m[6] || 0));
  const z = usableZone(zone);
  const guess = wallAsUtc - offsetAt(wallAsUtc, z);
  return new Date(wallAsUtc - offsetAt(guess, z)).toISOString();
}
