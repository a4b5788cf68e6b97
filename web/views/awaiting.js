// The sections whose tiles the hub already shows but whose views are still empty: each opens
// its blank view once entitled, and those that notifications point at already take the screen
// for them. A section's own file replaces its line here when it arrives.
import { flagNotOff, flagOn } from '../dom.js';
import { register } from '../router.js';

const takesTargets = { openTarget() {} };

[
  {
    id: 'phone', tile: 'tilePhone', entitled: () => flagNotOff('data-phone'), ready: () => flagOn('data-phone-avail'),
  },
  { id: 'contacts', tile: 'tileContacts', entitled: () => flagOn('data-groupware') },
  { id: 'calendar', tile: 'tileCalendar', entitled: () => flagOn('data-groupware'), ...takesTargets },
  { id: 'tasks', tile: 'tileTasks', entitled: () => flagOn('data-tasks') },
  { id: 'notes', tile: 'tileNotes', entitled: () => flagOn('data-notes'), ...takesTargets },
  { id: 'files', tile: 'tileFiles', entitled: () => flagOn('data-drive') },
  { id: 'vault', tile: 'tileVault', entitled: () => flagOn('data-vault') },
].forEach(register);
