/*
 * Serves status, connect and disconnect through the injected backend, ConfigStore and pending-open
 * holder. Status merges the backend's snapshot with the window's visibility and any pending open
 * target. Connect checks the configuration, the stored password and the backend in turn. A missing
 * credential store, and backend errors that codedVPNError recognizes, are written as coded errors
 * instead of plain text.
 */
#include "server/vpn_routes.h"

#include "base/json.h"
#include "base/strings.h"
#include "server/body.h"
#include "server/error_codes.h"
#include "server/reply.h"

namespace server {
namespace {

vpn::Snapshot snapshotOrDisconnected(Backend& backend) {
  auto s = backend.Snapshot();
  return s ? *s : vpn::Snapshot{};
}

void writeSnapshot(httpd::ResponseWriter& w, unsigned status, const vpn::Snapshot& s) {
  base::json::Writer j;
  s.WriteJSON(j);
  writeJSON(w, status, j.Text());
}

}  // namespace

void VpnRoutes::Status(httpd::ResponseWriter& w, httpd::Request&) {
  vpn::Snapshot s = snapshotOrDisconnected(*backend_);
  // Without a window the interface lives in a browser tab, which counts as visible.
  bool visible = windowVisible_ ? windowVisible_() : true;
  // When there is a target, it is written under "open"; otherwise the member is left out.
  std::optional<NotifyTarget> open = pendingOpen_->Take();
  base::json::Writer j;
  j.BeginObject();
  s.WriteMembers(j);
  j.Member("windowVisible", visible);
  if (open) open->WriteJSON(j.Key("open"));
  j.EndObject();
  writeJSON(w, 200, j.Text());
}

void VpnRoutes::Connect(httpd::ResponseWriter& w, httpd::Request& r) {
  if (r.Method() != "POST") return writeErr(w, 405, "POST required");
  std::string otp;
  auto body = readCapped(r, 65536);
  if (!body || base::json::DecodeText(*body, {{"otp", &otp}})) {
    return writeErr(w, 400, "invalid request body");
  }
  // The configuration comes through the shared store rather than straight from the file.
  config::Loaded loaded = config_->Load();
  if (loaded.error) return writeErr(w, 500, "could not read configuration: " + loaded.error.Text());
  const config::Config& cfg = loaded.config;
  std::string server = cfg.VPN();
  if (server.empty() || cfg.Username.empty()) {
    return writeErr(w, 400, "not configured — set the server and credentials first");
  }
  auto password = secrets_.Get(cfg.Username);
  if (!password) {
    // The store's availability is checked first, so a missing store gets the coded kNoKeyring
    // answer instead of the missing-password message.
    if (!secrets_.Available()) {
      return writeErr(w, coded(ErrorCode::kNoKeyring,
                               "no credential store is available, so no password is stored"));
    }
    return writeErr(w, 400, "no stored password — open settings and save your credentials");
  }
  vpn::Options o{server, cfg.Username, *password, std::string(base::TrimSpace(otp)), cfg.ServerCert};
  if (base::Error e = backend_->Connect(o)) {
    // A recognized backend error is written with its own code; any other error falls back to 400
    // with the raw text.
    if (std::optional<CodedError> c = codedVPNError(e)) return writeErr(w, *c);
    return writeErr(w, 400, e.Text());
  }
  writeSnapshot(w, 202, snapshotOrDisconnected(*backend_));
}

void VpnRoutes::Disconnect(httpd::ResponseWriter& w, httpd::Request& r) {
  if (r.Method() != "POST") return writeErr(w, 405, "POST required");
  // A refused disconnect is a conflict with the current state, so it gets 409 with the backend's
  // text.
  if (base::Error e = backend_->Disconnect()) return writeErr(w, 409, e.Text());
  writeSnapshot(w, 200, snapshotOrDisconnected(*backend_));
}

}  // namespace server
