// What the page derives from a typed Ostrel address, by the same rule as the server.
// `derive(text)` gives the VPN and PBX addresses that empty overrides resolve to (null when the
// text names no host); `webmailDraft(ostrel, folder, draft)` gives the webmail address of a
// mail draft, or '' when anything is missing.
const DEFAULT_PORT = '443';
const DEFAULT_BASE = '/nuvro';

function isIPLiteral(host) {
  if (host.includes(':')) return true;
  const groups = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(host);
  return Boolean(groups) && groups.slice(1).every((g) => Number(g) <= 255);
}

// Host (bracketed when IPv6), the port as typed (null when none) and the path prefix.
function parse(text) {
  const typed = String(text || '').trim().replace(/^https?:\/\//i, '').replace(/\/+$/, '').trim();
  const slash = typed.indexOf('/');
  const authority = slash < 0 ? typed : typed.slice(0, slash);
  let path = slash < 0 ? '' : typed.slice(slash).split(/[?#]/)[0].trim().replace(/\/+$/, '');
  if (path === '/') path = '';
  let bare = authority;
  let port = null;
  const bracketed = /^(\[[^\]]*\]):(.*)$/.exec(authority);
  if (bracketed) [, bare, port] = bracketed;
  else if (authority.split(':').length === 2) [bare, port] = authority.split(':');
  bare = bare.replace(/^\[(.*)\]$/, '$1');
  const host = bare.includes(':') ? '[' + bare + ']' : bare;
  return { authority, host, port, path };
}

function derive(text) {
  const { authority, host, port } = parse(text);
  if (!host) return null;
  if (!isIPLiteral(host.replace(/^\[(.*)\]$/, '$1')) && host.includes('.')) {
    return { vpn: 'vpn.' + host, pbx: host };
  }
  return { vpn: host, pbx: port ? authority : host + ':' + DEFAULT_PORT };
}

function webmailDraft(ostrel, folder, draft) {
  const { host, port, path } = parse(ostrel);
  if (!host || typeof folder !== 'string' || folder === '' || !Number.isInteger(draft) || draft < 1) return '';
  const origin = 'https://' + host + (port && port !== DEFAULT_PORT ? ':' + port : '');
  const prefix = path === DEFAULT_BASE ? '' : path;
  return origin + prefix + '/tools/mail?folder=' + encodeURIComponent(folder) + '&draft=' + draft;
}


export default { derive, webmailDraft };
