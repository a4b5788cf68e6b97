// What the page hands the groupware core once at start (`init`): the request function `api`,
// the translators `t` and `tf`, `getLang`, `banner` (kind, text) and the bearer `token`. Nothing
// here assumes the main page: a page that passes no translator gets the core's own words in the
// language `getLang` names (English when it names none), and one without a banner shows none.
import gwStrings from './strings.js';
import vaultStrings from './vault-strings.js';

export const strings = {
  en: { ...gwStrings.en, ...vaultStrings.en },
  it: { ...gwStrings.it, ...vaultStrings.it },
};

function ownTf(key, ...args) {
  const words = strings[services.getLang()] || strings.en;
  const entry = Object.hasOwn(words, key) ? words[key] : undefined;
  if (typeof entry === 'function') return entry(...args);
  return typeof entry === 'string' ? entry : key;
}

const noRequest = () => Promise.reject(new Error('the groupware core was not given a request function'));

const services = {
  api: noRequest,
  tf: ownTf,
  t: (key) => ownTf(key),
  getLang: () => 'en',
  banner: () => {},
  token: '',
};

export function init(deps = {}) {
  services.api = deps.api || noRequest;
  services.getLang = deps.getLang || (() => 'en');
  services.tf = deps.tf || ownTf;
  services.t = deps.t || ((key) => services.tf(key));
  services.banner = deps.banner || (() => {});
  services.token = typeof deps.token === 'string' ? deps.token : '';
}

export const api = (path, opts) => services.api(path, opts);
export const t = (key) => services.t(key);
export const tf = (key, ...args) => services.tf(key, ...args);
export const lang = () => services.getLang();
export const banner = (kind, text) => services.banner(kind, text);
export const token = () => services.token;
// The functions themselves, for the getters of NuvroGroupware.
export const given = () => services;
