// The reminder offsets the event editor offers (minutes before the start) and their words:
// whole weeks, then days, then hours, else minutes; 0 is at the time of the event and a
// negative offset stands for an alarm at a fixed time.
import { tf } from './context.js';

export const REMINDER_CHOICES = Object.freeze([0, 5, 10, 15, 30, 60, 120, 1440, 2880, 10080]);

const UNITS = [[10080, 'gw.reminder.weeks'], [1440, 'gw.reminder.days'], [60, 'gw.reminder.hours']];

export function reminderLabel(minutes) {
  const n = Number(minutes);
  if (n === 0) return tf('gw.reminder.atTime');
  if (n < 0) return tf('gw.reminder.fixed');
  const unit = UNITS.find(([size]) => n % size === 0);
  return unit ? tf(unit[1], n / unit[0]) : tf('gw.reminder.minutes', n);
}
