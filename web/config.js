// The last configuration snapshot from /api/config, and what the shell reads from it: the
// platform, whether the client is configured, and the standing fault of its environment. Each
// new snapshot is announced to the sections that ask (`configChanged`).
import { setStandingFault } from './banner.js';
import { t } from './i18n.js';
import { sections } from './router.js';

let cfg = null;

export const getCfg = () => cfg;
export const platformKey = (base) => base + '.' + (cfg && cfg.platform === 'macos' ? 'macos' : 'linux');
export const keyringFault = () => t(platformKey('err.noKeyring'));
export const isConfigured = () => Boolean(cfg && cfg.ostrel && cfg.username && cfg.hasPassword);

// The dictionary key of what keeps the client from working here, or null.
export function environmentFault() {
  if (!cfg) return null;
  if (cfg.service === false) return 'err.noService';
  if (cfg.openconnect === false) return platformKey('err.noOpenconnect');
  if (cfg.keyring === false) return platformKey('err.noKeyring');
  return null;
}

export function takeConfig(next) {
  if (!next || typeof next !== 'object') return;
  cfg = next;
  if (typeof cfg.platform === 'string') document.body.dataset.platform = cfg.platform;
  setStandingFault(environmentFault());
  sections().forEach((s) => s.configChanged?.());
}
