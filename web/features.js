// The features answer (/api/features): what this account has. It sets the body's flags that
// entitle the sections, shows the features banner and the sign-in panels, restarts the
// sections that run in the background, leaves a view that is no longer entitled, draws the
// hub's tiles and lets a waiting notification target through. An answer that cannot be had
// counts as "unreachable", with the VPN and the phone.
import { api } from './api.js';
import { bannerKey } from './banner.js';
import { currentView, section, sections, showView } from './router.js';
import { featuresArrived } from './startup.js';
import { entitlementsArrived } from './targets.js';
import { showEntitlements } from './views/hub/hub.js';
import { showFor as showSignIn } from './views/hub/signin.js';
import { noteNewTrust } from './views/settings/trust.js';

const FEATURE_BANNERS = ['unreachable', 'rejected', 'serverError'];
const NOT_SET_UP = ['notConfigured', 'noCredentials'];

const flag = (value) => (value ? '1' : '0');

async function restart(s) {
  s.stop?.();
  try { await s.start(); } catch (e) { /* the section reports its own failures */ }
}

export async function loadFeatures() {
  let f = null;
  try { f = await api('/api/features'); } catch (e) { f = null; }
  if (!f || typeof f !== 'object' || Array.isArray(f)) f = { vpn: true, phone: true, reason: 'unreachable' };
  if (f.known !== true && FEATURE_BANNERS.includes(f.reason)) bannerKey('error', 'features.' + f.reason);
  showSignIn(f);
  const body = document.body;
  body.setAttribute('data-set-up', flag(!NOT_SET_UP.includes(f.reason)));
  featuresArrived();
  body.setAttribute('data-vpn', flag(f.vpn !== false));
  body.setAttribute('data-phone', flag(f.phone !== false));
  body.setAttribute('data-groupware', flag(f.groupware === true));
  body.setAttribute('data-vault', flag(f.strova === true));
  body.setAttribute('data-drive', flag(f.drive === true));
  body.setAttribute('data-notes', flag(f.notes === true));
  body.setAttribute('data-tasks', flag(f.tasks === true));
  await Promise.all(sections().filter((s) => s.start).map(restart));
  const shown = section(currentView());
  if (shown?.entitled && !shown.entitled()) showView('home');
  showEntitlements(f.known === true);
  entitlementsArrived();
  // Asking the appliance may have recorded its certificate for the first time.
  if (!NOT_SET_UP.includes(f.reason)) noteNewTrust();
}
