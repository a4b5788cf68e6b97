'use strict';
// The Ostrel server's chat configuration, "/api/system/chat/config", signed in. GET answers
// the user's chat account: Matrix id, display name, the chat server's base path, the
// current access token (a fresh one on every read under `rotateOnRead`), the attachment
// limit and the colleagues of the directory. POST {"userIds": [...]} makes the chat accounts
// of colleagues about to be invited and answers the ids it made (an id that is not a
// colleague's is left out). The `chat.config` mode bends both: "404" (no chat here), "500",
// "nonObject" (a JSON array), "unconfigured" ({"configured":false}).
const { parseJSON, sendJSON, sendText } = require('./http_util');
const { userIdOf } = require('./chat_store');

function chatUserOf(user) {
  return userIdOf(user.toLowerCase());
}

function titleCase(name) {
  return name.charAt(0).toUpperCase() + name.slice(1);
}

// The answers of the `chat.config` mode other than "ok".
const FORCED_ANSWERS = {
  404: (res) => sendJSON(res, 404, { error: 'chat is not enabled' }),
  500: (res) => sendJSON(res, 500, { error: 'chat service failed' }),
  nonObject: (res) => sendText(res, 200, 'application/json', '[{"configured":true}]'),
  unconfigured: (res) => sendJSON(res, 200, { configured: false }),
};

class ChatConfig {
  // chat(): the ChatStore; base: the Ostrel base path.
  constructor(state, base, chat) {
    Object.assign(this, { state, base, chat });
  }

  // Answers as the `chat.config` mode says, if it names an answer; true when it did.
  answeredByMode(res) {
    const answer = FORCED_ANSWERS[this.state.modes.chat.config];
    if (!answer) return false;
    answer(res);
    return true;
  }

  get(req, res, user) {
    this.state.counters.chatConfigReads += 1;
    if (this.answeredByMode(res)) return undefined;
    const store = this.chat();
    const me = chatUserOf(user);
    const account = store.accounts.get(me) || store.account(me, titleCase(user));
    const accessToken = this.state.modes.chat.rotateOnRead ? store.rotateToken(me) : store.tokenOf(me);
    const answer = {
      configured: true,
      userId: me,
      displayName: account.displayName,
      basePath: `${this.base}/chat`,
      accessToken,
      directory: [...store.directory.entries()]
        .filter(([id]) => id !== me)
        .map(([userId, displayName]) => ({ userId, displayName })),
    };
    const limit = this.state.modes.chat.maxAttachmentBytes;
    if (limit !== null) answer.maxAttachmentBytes = limit;
    return sendJSON(res, 200, answer);
  }

  provision(req, res, body) {
    this.state.counters.chatProvisions += 1;
    if (this.answeredByMode(res)) return undefined;
    const ids = parseJSON(body).userIds;
    if (!Array.isArray(ids) || !ids.every((id) => typeof id === 'string')) {
      return sendJSON(res, 400, { error: 'userIds must be a list of Matrix ids' });
    }
    const store = this.chat();
    const made = ids.filter((id) => store.directory.has(id));
    for (const id of made) store.account(id, store.directory.get(id));
    return sendJSON(res, 200, { userIds: made });
  }
}

function addChatConfigRoutes(ostrel, state, chat) {
  const config = new ChatConfig(state, ostrel.base, chat);
  ostrel.route('/api/system/chat/config', 'GET', true, (q, r, b, u) => config.get(q, r, u));
  ostrel.route('/api/system/chat/config', 'POST', true, (q, r, b) => config.provision(q, r, b));
}

module.exports = { addChatConfigRoutes, chatUserOf };
