// Date windows of the calendar in the machine's time, and dates in words. A window (`rangeFor`,
// mode `day`, `week` or `month`) runs from local midnight of its first day to 23:59:59.999 of its
// last, as { from, to }; a week begins on Monday in both languages. `stepAnchor` moves the anchor
// one day, seven days or one month (a day of the month the next one lacks becomes its last day).
// `rangeLabel` names a window; `dateText` formats in the page's language, but writes a month's
// short name capitalised, and a full month name capitalised only where it begins the text.
const LOCALES = { en: 'en-GB', it: 'it-IT' };
const localeOf = (lang) => LOCALES[lang] || LOCALES.en;

const dayStart = (d) => new Date(d.getFullYear(), d.getMonth(), d.getDate());
const dayEnd = (y, m, d) => new Date(y, m, d, 23, 59, 59, 999);

export function rangeFor(mode, anchor) {
  const a = dayStart(new Date(anchor));
  const y = a.getFullYear();
  const m = a.getMonth();
  if (mode === 'month') return { from: new Date(y, m, 1), to: dayEnd(y, m + 1, 0) };
  if (mode === 'week') {
    const monday = a.getDate() - ((a.getDay() + 6) % 7);
    return { from: new Date(y, m, monday), to: dayEnd(y, m, monday + 6) };
  }
  return { from: a, to: dayEnd(y, m, a.getDate()) };
}

export function stepAnchor(mode, anchor, direction) {
  const a = new Date(anchor);
  const step = direction < 0 ? -1 : 1;
  if (mode === 'month') {
    const target = new Date(a.getFullYear(), a.getMonth() + step, 1, a.getHours(), a.getMinutes(), a.getSeconds(), a.getMilliseconds());
    const lastDay = new Date(target.getFullYear(), target.getMonth() + 1, 0).getDate();
    target.setDate(Math.min(a.getDate(), lastDay));
    return target;
  }
  const moved = new Date(a);
  moved.setDate(a.getDate() + step * (mode === 'week' ? 7 : 1));
  return moved;
}

const capitalised = (s) => s.charAt(0).toLocaleUpperCase() + s.slice(1);

export function dateText(date, lang, options = {}) {
  const parts = new Intl.DateTimeFormat(localeOf(lang), options).formatToParts(new Date(date));
  const first = parts.findIndex((p) => p.type !== 'literal');
  return parts.map((p, i) => {
    if (p.type !== 'month') return p.value;
    if (options.month === 'short') return capitalised(p.value);
    if (options.month === 'long' && i === first) return capitalised(p.value);
    return p.value;
  }).join('');
}

export function rangeLabel(mode, anchor, lang) {
  const { from, to } = rangeFor(mode, anchor);
  if (mode === 'month') return dateText(from, lang, { month: 'long', year: 'numeric' });
  if (mode === 'day') return dateText(from, lang, { weekday: 'short', day: 'numeric', month: 'short', year: 'numeric' });
  const oneMonth = from.getMonth() === to.getMonth() && from.getFullYear() === to.getFullYear();
  const start = oneMonth ? dateText(from, lang, { day: 'numeric' }) : dateText(from, lang, { day: 'numeric', month: 'short' });
  return start + ' – ' + dateText(to, lang, { day: 'numeric', month: 'short', year: 'numeric' });
}
