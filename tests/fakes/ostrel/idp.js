'use strict';
// A fake identity provider's authorization endpoint. It plays the user's browser sign-in:
// it checks the request a client builds (response type, client, PKCE method and challenge)
// and redirects at once to the client's redirect address with a code and the state, or with
// an OAuth error when the modes ask for one. The code remembers the challenge, so that the
// exchange can check the verifier.
const { sendJSON, randomWord } = require('./http_util');

const AUTHORIZE_PATH = '/idp/authorize';

function handleAuthorize(state, issuer, req, res, url) {
  const q = url.searchParams;
  const sso = state.modes.sso;
  state.counters.authorizations += 1;
  const problems = [];
  if (q.get('response_type') !== 'code') problems.push('response_type');
  if (q.get('client_id') !== sso.clientId) problems.push('client_id');
  if (q.get('code_challenge_method') !== 'S256') problems.push('code_challenge_method');
  if (!/^[A-Za-z0-9_-]{43}$/.test(q.get('code_challenge') || '')) problems.push('code_challenge');
  if (!q.get('state')) problems.push('state');
  let redirect;
  try {
    redirect = new URL(q.get('redirect_uri') || '');
  } catch {
    problems.push('redirect_uri');
  }
  if (problems.length) return sendJSON(res, 400, { error: 'invalid_request', fields: problems });

  redirect.searchParams.set('state', q.get('state'));
  if (sso.idpError) {
    redirect.searchParams.set('error', sso.idpError);
    if (sso.idpErrorDescription) redirect.searchParams.set('error_description', sso.idpErrorDescription);
  } else {
    const code = randomWord();
    state.codes.set(code, {
      user: sso.idpUser || q.get('login_hint') || '',
      challenge: q.get('code_challenge'),
      redirectUri: q.get('redirect_uri'),
      clientId: q.get('client_id'),
    });
    redirect.searchParams.set('code', code);
    redirect.searchParams.set('iss', issuer);
  }
  res.writeHead(302, { location: redirect.toString(), 'content-length': 0 });
  return res.end();
}

module.exports = { AUTHORIZE_PATH, handleAuthorize };
