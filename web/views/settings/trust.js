// The certificates recorded on first contact with the appliance and the PBX: their rows in
// Settings, and `noteNewTrust`, which announces a record made since the last snapshot unless
// the last save cleared that very record on that very host.
import { api } from '../../api.js';
import { putBanner } from '../../banner.js';
import { getCfg, takeConfig } from '../../config.js';
import { $ } from '../../dom.js';
import { t, tf } from '../../i18n.js';
import { drawVersion } from './updates.js';

const ENDPOINTS = {
  ostrel: { host: (c) => c.ostrel, record: 'ostrelCert' },
  pbx: { host: (c) => c.pbxServer || c.pbxSuggest, record: 'pbxCert' },
};

const restoredTrust = { ostrel: null, pbx: null }; // { host, record } that the last save cleared

const cfg = () => getCfg() || {};
const trimmed = (value) => String(value ?? '').trim();

function certText(record) {
  const value = trimmed(record);
  if (value.toLowerCase() === 'public') return t('config.publicCert');
  return value.match(/.{1,2}/g).join(':').toUpperCase();
}

function drawCertRow(fieldId, valueId, record) {
  const value = trimmed(record);
  $(fieldId).hidden = value === '';
  const out = $(valueId);
  out.textContent = value ? certText(value) : '';
  out.classList.toggle('cert-public', value.toLowerCase() === 'public');
}

export function drawCertRows() {
  drawCertRow('ostrelCertField', 'ostrelCert', cfg().ostrelCert);
  drawCertRow('pbxCertField', 'pbxCert', cfg().pbxCert);
}

// Before a save, which clears both records.
export function rememberClearedTrust() {
  const c = cfg();
  Object.entries(ENDPOINTS).forEach(([name, end]) => {
    const record = trimmed(c[end.record]);
    restoredTrust[name] = record ? { host: trimmed(end.host(c)), record } : null;
  });
}

function sameTrust(a, b) {
  return trimmed(a.host).toLowerCase() === trimmed(b.host).toLowerCase()
    && trimmed(a.record).toLowerCase() === trimmed(b.record).toLowerCase();
}

// One reading at a time, so that each compares with what the one before it took.
let trustChecks = Promise.resolve();
export function noteNewTrust() {
  trustChecks = trustChecks.then(checkNewTrust);
  return trustChecks;
}

async function checkNewTrust() {
  const before = cfg();
  let after;
  try {
    after = await api('/api/config');
  } catch (err) {
    return;
  }
  if (!after || typeof after !== 'object') return;
  takeConfig(after);
  drawVersion();
  Object.entries(ENDPOINTS).forEach(([name, end]) => {
    const record = trimmed(after[end.record]);
    if (trimmed(before[end.record]) !== '' || record === '') return;
    const host = trimmed(end.host(after));
    const cleared = restoredTrust[name];
    if (cleared && sameTrust(cleared, { host, record })) {
      restoredTrust[name] = null;
      return;
    }
    putBanner('info', () => tf('trust.recorded', host || '—', certText(record)));
  });
}
