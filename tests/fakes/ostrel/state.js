'use strict';
// Everything the fake remembers: the modes a test sets, the counters it reads, the request
// log, and the server's own records (sessions, sign-on codes, refresh tokens, lock-outs).
// reset() brings all of it back to the defaults below.

const MERGED_GROUPS = new Set(['sso', 'unlock', 'mail', 'files', 'chat']);

function defaultModes() {
  return {
    // Which certificate the HTTPS and PBX listeners present: self1, self2, public, wrongName.
    cert: 'self1',
    // User name → password; the password also unlocks the account unless unlock says otherwise.
    users: { alice: 'secret' },
    // How a call without a valid session is answered: "401" or "redirect" (302 to the login page).
    expiredAs: '401',
    // The next this-many signed-in calls are answered as expired, whatever their cookie.
    expireNext: 0,
    // The login answers 303 without the session cookie.
    loginNoCookie: false,
    // Path under the base path → { status, contentType, body }: answered instead of the route.
    answers: {},
    sso: {
      enabled: false,
      clientId: 'nuvro-client',
      scope: 'openid profile',
      // Empty: this fake's own identity provider, with a query of its own.
      authorizationEndpoint: '',
      // Who signs in at the identity provider (empty: the login_hint).
      idpUser: '',
      // An OAuth error word the identity provider answers with instead of a code.
      idpError: '',
      idpErrorDescription: '',
      // The exchange answers "refused" to every grant.
      refuse: false,
      // A refresh exchange hands out a new refresh token and revokes the old one.
      rotate: false,
      // The exchange answers without the session cookie.
      noCookie: false,
    },
    unlock: {
      // User name → domain password; a user missing here unlocks with the login password.
      passwords: {},
      // Wrong passwords in a row after which the account is locked out.
      lockoutAfter: 3,
    },
    features: {
      vpn: true, phone: true, groupware: true, strova: false, drive: true, notes: true,
      tasks: true, notify: true, mail: false, groupwareImport: false,
      groupwareImportEvents: false, groupwareExport: false, mailDraftLink: false,
    },
    softphone: {
      configured: true, extension: '201', password: 'sip-secret', displayName: 'Alice',
      iceServers: [{ urls: 'stun:stun.example:3478' }],
    },
    cdr: [{ id: 1, from: '201', to: '202', start: '2026-01-01T10:00:00Z', seconds: 42 }],
    // Groupware and vault paths (groupware.js). Echo: answer {method, path, query (raw),
    // body} instead of the records.
    groupwareEcho: false,
    // "METHOD /path" → milliseconds the answer is held back (a slow import, a slow read).
    groupwareDelay: {},
    // "/path" → bytes: the answer is padded with trailing blanks to that length.
    groupwareSize: {},
    // jpeg, png, gif, webp or bmp: every contact photo in that format (empty: each its own).
    groupwarePhoto: '',
    // The composer's answer: status, and body (null: {"ok":true,"draftId":…}; a body that is
    // not a string is sent as JSON); oversize: a JSON answer one byte over 4 MiB.
    mail: { status: 200, body: null, oversize: false },
    // Downloads (files.js): contentType replaces the file's type when not empty; disposition
    // replaces the default Content-Disposition when not null ("" sends none).
    files: { contentType: '', disposition: null },
    // The chat configuration and server (chat_*.js). config: "ok", or the answer of both
    // config calls: "404", "500", "nonObject" (a JSON array), "unconfigured"; rotateOnRead:
    // every read of the configuration hands out a new token (the old one turns stale);
    // maxAttachmentBytes: null leaves it out; uploadLimit: larger uploads answer 413;
    // mediaContentType: not empty, the type of every download and thumbnail; autoJoin: people
    // a client invites accept at once.
    chat: {
      config: 'ok', rotateOnRead: false, maxAttachmentBytes: 25165824,
      uploadLimit: 600 * 1024 * 1024, mediaContentType: '', autoJoin: false,
    },
  };
}

function defaultCounters() {
  return {
    requests: 0,
    logins: 0, loginsOK: 0, loginsRefused: 0,
    discoveries: 0, exchanges: 0, exchangesOK: 0, pkceFailures: 0,
    authorizations: 0, unlocks: 0, unlocksOK: 0,
    expiredAnswers: 0, handshakes: 0, pbxHandshakes: 0, resumedHandshakes: 0,
    groupwareRequests: 0, groupwareAnswered: 0, groupwareAbandoned: 0, groupwareImports: 0,
    fileReads: 0, fileOps: 0, filePreconditionFailures: 0, downloads: 0, downloadedBytes: 0,
    uploads: 0, uploadedBytes: 0,
    chatConfigReads: 0, chatProvisions: 0, chatUnknownTokens: 0, chatUploads: 0,
    chatUploadedBytes: 0, chatDownloads: 0, chatDownloadedBytes: 0, chatThumbnails: 0,
  };
}

class State {
  constructor() { this.reset(); }

  reset() {
    this.modes = defaultModes();
    this.counters = defaultCounters();
    this.log = [];
    this.sessions = new Map(); // session id → user
    this.codes = new Map(); // authorization code → { user, challenge, redirectUri, clientId }
    this.refreshTokens = new Map(); // refresh token → user
    this.unlockFailures = new Map(); // user → wrong passwords in a row
    this.prefs = new Map(); // user → softphone preferences (raw body)
    this.groupware = null; // the groupware and vault records, seeded by groupware.js on first use
    this.drafts = []; // forms received by the mail composer (mail.js)
    this.files = null; // the file shares, seeded by files.js on first use
    this.chat = null; // the chat server's records (chat_store.js), seeded on first use
    this.chatPaths = []; // the chat server's requests, their targets as they arrived
  }

  // Takes a partial modes object: the settings groups (sso, unlock, mail, files, chat) are merged
  // member by member; every other mode (the features and softphone records too) is replaced whole.
  setModes(partial) {
    for (const [key, value] of Object.entries(partial)) {
      const merged = MERGED_GROUPS.has(key) && value && typeof value === 'object';
      this.modes[key] = merged ? { ...this.modes[key], ...value } : value;
    }
  }

  snapshot() {
    return {
      modes: this.modes,
      counters: this.counters,
      sessions: this.sessions.size,
      refreshTokens: Object.fromEntries(this.refreshTokens),
    };
  }
}

module.exports = { State };
