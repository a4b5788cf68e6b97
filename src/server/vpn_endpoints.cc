// /api/status, /api/connect and /api/disconnect: the interface's main loop over the VPN.
#include "base/json.h"
#include "base/strings.h"
#include "config/config.h"
#include "server/body.h"
#include "server/reply.h"
#include "server/server.h"

namespace server {
namespace {

// A failed Snapshot is answered with a default snapshot, which the tests show is written as
// disconnected with zero counters.
vpn::Snapshot snapshotOrDisconnected(Backend& backend) {
  auto s = backend.Snapshot();
  return s ? *s : vpn::Snapshot{};
}

// Writes the snapshot as a whole object, whereas handleStatus writes its members into an object of
// its own so it can add more.
void writeSnapshot(httpd::ResponseWriter& w, unsigned status, const vpn::Snapshot& s) {
  base::json::Writer j;
  s.WriteJSON(j);
  writeJSON(w, status, j.Text());
}

}  // namespace

void Server::handleStatus(httpd::ResponseWriter& w, httpd::Request&) {
  vpn::Snapshot s = snapshotOrDisconnected(*backend_);
  // Without a window the interface lives in a browser tab, which counts as visible.
  bool visible = windowVisible_ ? windowVisible_() : true;
  // When there is a target, it is added under "open"; otherwise the member is left out entirely.
  std::optional<NotifyTarget> open = takeOpenTarget();
  base::json::Writer j;
  j.BeginObject();
  s.WriteMembers(j);
  j.Member("windowVisible", visible);
  if (open) open->WriteJSON(j.Key("open"));
  j.EndObject();
  writeJSON(w, 200, j.Text());
}

void Server::handleConnect(httpd::ResponseWriter& w, httpd::Request& r) {
  // Status answers any method, but connect and disconnect change state, so they require POST.
  if (r.Method() != "POST") return writeErr(w, 405, "POST required");
  std::string otp;
  // Bodies are capped at 65536 bytes; the tests show a body over the cap gets the same 400 as one
  // that is not JSON.
  auto body = readCapped(r, 65536);
  if (!body || base::json::DecodeText(*body, {{"otp", &otp}})) {
    return writeErr(w, 400, "invalid request body");
  }
  // The configuration is read again on each connect, so settings saved since the last one are
  // used.
  config::Loaded loaded = config::Load();
  if (loaded.error) return writeErr(w, 500, "could not read configuration: " + loaded.error.Text());
  const config::Config& cfg = loaded.config;
  std::string server = cfg.VPN();
  if (server.empty() || cfg.Username.empty()) {
    return writeErr(w, 400, "not configured — set the server and credentials first");
  }
  auto password = secrets_.Get(cfg.Username);
  if (!password) {
    // The message depends on whether a credential store exists at all, so the interface can tell a
    // missing password from a missing store.
    return writeErr(w, 400, secrets_.Available()
                                ? "no stored password — open settings and save your credentials"
                                : "noKeyring: no credential store is available, so no password is stored");
  }
  // The OTP is trimmed, so " 123456 " reaches the backend as "123456".
  vpn::Options o{server, cfg.Username, *password, std::string(base::TrimSpace(otp)), cfg.ServerCert};
  // A backend that refuses to connect gives 400 with its own text; a refused disconnect below
  // gives 409.
  if (base::Error e = backend_->Connect(o)) return writeErr(w, 400, e.Text());
  // 202 because the connection is only under way; the snapshot returned will usually show
  // "connecting".
  writeSnapshot(w, 202, snapshotOrDisconnected(*backend_));
}

void Server::handleDisconnect(httpd::ResponseWriter& w, httpd::Request& r) {
  if (r.Method() != "POST") return writeErr(w, 405, "POST required");
  if (base::Error e = backend_->Disconnect()) return writeErr(w, 409, e.Text());
  writeSnapshot(w, 200, snapshotOrDisconnected(*backend_));
}

}  // namespace server
