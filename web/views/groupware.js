// The groupware core's place in the page: its dictionary is folded into the page's, and it is
// given the page's request function, translators, language, banner and token once at start.
// Registered before the sections that use it, so it is ready when their own start runs.
import { pageToken } from '../api.js';
import groupware from '../groupware/index.js';
import { closePickerMenu } from '../groupware/pickers.js';
import { register } from '../router.js';

register({
  id: 'groupware',
  noView: true,
  strings: groupware.strings,
  init(shared) { groupware.init({ ...shared, token: pageToken() }); },
  // The open picker menu, on a notification that takes the screen or a language switch.
  dismiss: () => closePickerMenu(false),
  retranslate: () => closePickerMenu(false),
});
