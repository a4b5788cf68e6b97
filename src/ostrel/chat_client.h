// The chat's small client on the Ostrel session. It reads the chat configuration (or has
// the Ostrel server create the chat account) for the interface, with the chat access token
// taken out, and relays the interface's Matrix requests that the allow-list (chat_route.h)
// lets through, adding that token as a bearer header.
//
// The token is fetched lazily, kept for the session it came with (a reconfigured or signed
// out session drops it), and replaced once per request when the chat server refuses it
// (401); a redirect marks the Ostrel session expired and the request goes once more after a
// new sign-in. An upload is never sent twice: its body is gone.
//
// Thread-safe: chatMu_ lets one task at a time fetch a token, mu_ guards the held one;
// chatMu_ is taken before mu_ and before the session's own locks.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "ostrel/form.h"
#include "ostrel/session.h"
#include "ostrel/transport.h"

namespace ostrel {

class ChatClient {
 public:
  explicit ChatClient(Session& s) : s_(s) {}

  // The configuration for the interface: 404 from the Ostrel server (or an answer that is
  // not a JSON object) is {"configured":false}; other statuses but 200 fail with "the
  // appliance did not answer about chat (HTTP <status>)". The token is kept here, and the
  // answer carries basePath "/api/chat" instead.
  base::Result<Answer> Config(const base::Context& ctx);

  // Posts body to the chat configuration to set up accounts; the answer passes unchanged,
  // but a 200 answer that is a JSON object is made fit for the interface as Config's is.
  base::Result<Answer> Provision(const base::Context& ctx, const std::string& body);

  // Relays method on the Matrix path (escaped, as the interface sent it), with the route's
  // query keys, to out. Refusals wrap kChatRequestNotAllowed and come before any traffic.
  // The head reaches out only once the request will not go again, then the body as it
  // arrives; a failure of out is returned as it is; a failure to reach the server is
  // "cannot reach the chat service at <authority>: <cause>". body may be null.
  base::Error Relay(const base::Context& ctx, std::string_view method, std::string_view path,
                    const Values& query, std::string_view contentType, RequestBody* body,
                    AnswerReceiver& out);

 private:
  // The held token for c's session when it is not failed; otherwise a fresh one.
  base::Result<std::string> chatToken(const base::Context& ctx, const Session::Connection& c,
                                      const std::string& failed);
  std::string heldChatToken(const Session::Connection& c);
  void setChatToken(const std::shared_ptr<Transport>& session, std::string token);
  // A chat configuration made fit for the interface: the token kept here and taken out,
  // basePath pointing at the local relay; nothing when body is not a JSON object. A whole
  // configuration without a token leaves none held; another answer only brings one.
  std::optional<std::string> forInterface(std::string_view body,
                                          const std::shared_ptr<Transport>& session, bool whole);

  Session& s_;
  std::mutex chatMu_;
  std::mutex mu_;
  std::string token_;
  std::weak_ptr<Transport> tokenSession_;  // the session client the token came with
};

}  // namespace ostrel
