// The switches of the settings view that take effect at once.
#include "server/config_routes.h"

#include <optional>

#include "base/json.h"
#include "server/body.h"
#include "server/reply.h"

namespace server {
namespace {

// A switch that an absent or null member leaves as it is.
base::json::CustomField optionalSwitch(std::optional<bool>& on) {
  // Touches on only when the member reaches this check. A boolean is stored; anything else fails
  // the whole decode, so {"chat":"yes"} answers 400.
  return [&on](const boost::json::value& v) {
    if (!v.is_bool()) return base::Error("json: cannot unmarshal into a switch");
    on = v.get_bool();
    return base::Error();
  };
}

}  // namespace

void ConfigRoutes::Notifications(httpd::ResponseWriter& w, httpd::Request& r) {
  if (r.Method() != "POST") return writeErr(w, 405, "POST required");
  // Each stays empty while its member is absent, so the matching stored switch is kept as it was.
  std::optional<bool> chat, calendar, ostrel;
  auto raw = readTruncated(r, 8192);
  if (!raw || base::json::DecodeText(*raw, {{"chat", optionalSwitch(chat)},
                                            {"calendar", optionalSwitch(calendar)},
                                            {"ostrel", optionalSwitch(ostrel)}})) {
    return writeErr(w, 400, "invalid request body");
  }
  config::Config c;
  std::optional<Refusal> refused;
  {
    // The lock spans the load and the save so that no other writer lands between them. The reply
    // is written only after the block releases it.
    auto lock = s_.config->Lock();
    config::Loaded loaded = s_.config->Load();
    c = loaded.config;
    // The configuration stores off-flags, so chat=true clears NotifyChatOff.
    if (chat) c.NotifyChatOff = !*chat;
    if (calendar) c.NotifyCalendarOff = !*calendar;
    if (ostrel) c.NotifyOstrelOff = !*ostrel;
    // A file that failed to load is never saved over: the answer is 500 and nothing is written.
    if (loaded.error) {
      refused = Refusal{500, "could not read the profile: " + loaded.error.Text()};
    } else if (base::Error e = s_.config->Save(c)) {
      refused = Refusal{500, "could not save the preference: " + e.Text()};
    }
  }
  if (refused) return writeErr(w, refused->status, refused->message);
  // The reply is built from c as changed here, not from a fresh read of the file.
  writeJSON(w, 202, notificationsJSON(c));
}

void ConfigRoutes::Autostart(httpd::ResponseWriter& w, httpd::Request& r) {
  if (r.Method() != "POST") return writeErr(w, 405, "POST required");
  // Checked before the body is read, so an unsupported build answers 409 whatever it is sent.
  if (!canAutostart()) return writeErr(w, 409, "this build cannot start itself at sign-in");
  bool enabled = false;
  auto raw = readTruncated(r, 8192);
  if (!raw || base::json::DecodeText(*raw, {{"enabled", &enabled}})) {
    return writeErr(w, 400, "invalid request body");
  }
  if (base::Error e = s_.autostart.Set(enabled)) return writeErr(w, 500, e.Text());
  base::json::Writer j;
  // Reports what the system says after Set rather than echoing the requested value.
  j.BeginObject().Member("autostart", s_.autostart.Enabled()).EndObject();
  writeJSON(w, 202, j.Text());
}

}  // namespace server
