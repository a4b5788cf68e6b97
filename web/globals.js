// The page's names on window, for the native side and other pages to call (the theme puts
// window.NuvroTheme there itself, before first paint).
import address from './address.js';
import ask from './ask.js';
import groupware from './groupware/index.js';
import modal from './modal.js';
import strings from './strings.js';
import * as signIn from './views/hub/signin.js';
import { settings } from './views/settings/settings.js';
import settingsStrings from './views/settings/strings.js';
import format from './views/vpn/format.js';
import otpCells from './views/vpn/otp-cells.js';

Object.assign(window, {
  NuvroAddress: address,
  NuvroAsk: ask,
  NuvroGroupware: groupware,
  NuvroModal: modal,
  NuvroOtp: otpCells,
  NuvroSettings: settings,
  NuvroSettingsStrings: settingsStrings,
  NuvroSignIn: { showFor: signIn.showFor, start: signIn.start, retranslate: signIn.retranslate },
  NuvroStrings: strings,
  NuvroVpnFormat: format,
});
