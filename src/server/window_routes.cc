/*
 * Handles three POST requests from the interface that reach outside the browser: showing a desktop
 * notification, opening a link and raising the window. Each handler checks the method and whether
 * the build supplied the matching callback, answering 409 when it did not. It then reads the body
 * through readTruncated with its own limit, validates it and calls the callback. Notify also
 * consults the stored configuration, so a kind that is switched off answers 202 with shown false.
 * ShowWindow stores an optional place in the shared pending open before raising the window.
 */
#include "server/window_routes.h"

#include <string>
#include <utility>

#include "base/json.h"
#include "base/strings.h"
#include "server/body.h"
#include "server/open_url.h"
#include "server/reply.h"

namespace server {
namespace {

// Limits in bytes: a title or body text, a target's ID, and a target's At.
constexpr size_t kTextLimit = 400;
constexpr size_t kIDLimit = 512;
constexpr size_t kAtLimit = 64;

// The longest prefix of at most kTextLimit bytes that ends on a character boundary.
std::string cutText(std::string_view s) {
  if (s.size() <= kTextLimit) return std::string(s);
  // s is longer than the limit here, so s[cut] exists. Stepping back over continuation bytes
  // (10xxxxxx) moves the cut to a lead byte, so a two-byte character starting at byte 399 is left
  // out whole.
  size_t cut = kTextLimit;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xc0) == 0x80) --cut;
  return std::string(s.substr(0, cut));
}

// Whether the configuration lets a notification for view through; no view means a
// notification that is neither chat nor calendar, shown while either kind is on.
bool notificationsOn(const config::Config& c, const std::string* view) {
  if (view == nullptr) return c.ChatNotifications() || c.CalendarNotifications();
  if (*view == "chat") return c.ChatNotifications();
  if (*view == "calendar") return c.CalendarNotifications();
  // Any other view, which after notifyView can only be "notifications", follows the third setting.
  return c.OstrelNotifications();
}

bool notifyView(std::string_view view) {
  return view == "chat" || view == "calendar" || view == "notifications";
}

void writeNotifyResp(httpd::ResponseWriter& w, bool shown, std::string_view reason) {
  base::json::Writer j;
  j.BeginObject().Member("shown", shown);
  // An empty reason is left out of the reply, so a shown notification answers {"shown":true}.
  if (!reason.empty()) j.Member("reason", reason);
  j.EndObject();
  writeJSON(w, 202, j.Text());
}

// The place a raise request names, if any.
base::Result<std::optional<NotifyTarget>> showTarget(httpd::Request& r) {
  auto raw = readTruncated(r, 4096);
  if (!raw) return base::Fail(raw.error());
  // A blank body, like a target with neither view nor ID, means a plain raise with nothing to
  // open.
  if (base::TrimSpace(*raw).empty()) return std::nullopt;
  NotifyTarget t;
  auto v = base::json::Parse(*raw);
  if (!v) return base::Fail(v.error());
  if (base::Error e = decodeTarget(*v, t)) return base::Fail(e);
  if (t.View.empty() && t.ID.empty()) return std::nullopt;
  // Only a "notes" place with a non-empty ID of at most kIDLimit bytes and no At is accepted; a
  // "chat" target, which Notify takes, fails here.
  if (t.View != "notes" || t.ID.empty() || t.ID.size() > kIDLimit || !t.At.empty()) {
    return base::Fail("not a place the window can be opened at");
  }
  return t;
}

}  // namespace

void WindowRoutes::Notify(httpd::ResponseWriter& w, httpd::Request& r) {
  if (r.Method() != "POST") return writeErr(w, 405, "POST required");
  if (!notify_) return writeErr(w, 409, "this build cannot show notifications");
  std::string title, body;
  NotifyTarget target;
  bool hasTarget = false;
  auto raw = readTruncated(r, 8192);
  // A failed read and a failed decode both end in the same 400 below.
  base::Error err = raw ? base::json::DecodeText(*raw, {
                              {"title", &title},
                              {"body", &body},
                              {"target",
                               [&](const boost::json::value& v) {
                                 // An explicit null target counts as no target.
                                 hasTarget = !v.is_null();
                                 return decodeTarget(v, target);
                               }},
                          })
                        : raw.error();
  if (err) return writeErr(w, 400, "invalid request body");
  // Title and body are trimmed before cutting, so surrounding space does not use up the 400 bytes,
  // and a title of only spaces is refused.
  title = cutText(base::TrimSpace(title));
  if (title.empty()) return writeErr(w, 400, "a notification needs a title");
  body = cutText(base::TrimSpace(body));
  if (hasTarget) {
    // The fields are trimmed before they are checked, so " chat " passes notifyView.
    target = {std::string(base::TrimSpace(target.View)), std::string(base::TrimSpace(target.ID)),
              std::string(base::TrimSpace(target.At))};
    if (!notifyView(target.View)) {
      return writeErr(w, 400, "a notification target names a view this client does not have");
    }
    if (target.ID.size() > kIDLimit || target.At.size() > kAtLimit) {
      return writeErr(w, 400, "the notification target is too long");
    }
  }
  // The configuration is loaded on each request. A kind that is switched off is not an error: it
  // answers 202 with reason "off".
  if (!notificationsOn(config_->Load().config, hasTarget ? &target.View : nullptr)) {
    return writeNotifyResp(w, false, "off");
  }
  // The target pointer is null when none was given; the callback's result chooses between shown
  // and reason "failed".
  bool shown = notify_(title, body, hasTarget ? &target : nullptr);
  writeNotifyResp(w, shown, shown ? "" : "failed");
}

void WindowRoutes::OpenURL(httpd::ResponseWriter& w, httpd::Request& r) {
  if (r.Method() != "POST") return writeErr(w, 405, "POST required");
  if (!openURL_) return writeErr(w, 409, "this build cannot open links");
  std::string url;
  auto raw = readTruncated(r, 8192);
  if (!raw || base::json::DecodeText(*raw, {{"url", &url}})) {
    return writeErr(w, 400, "invalid request body");
  }
  // checkOpenURL's own message becomes the text of the 400.
  if (base::Error e = checkOpenURL(url)) return writeErr(w, 400, e.Text());
  if (openURL_(url)) return writeErr(w, 500, "the browser could not be started");
  writeJSON(w, 202, R"({"opened":true})");
}

void WindowRoutes::ShowWindow(httpd::ResponseWriter& w, httpd::Request& r) {
  if (r.Method() != "POST") return writeErr(w, 405, "POST required");
  if (!raiseWindow_) return writeErr(w, 409, "this build has no window to raise");
  auto target = showTarget(r);
  if (!target) return writeErr(w, 400, "invalid target");
  // The place is stored before the window is raised, so the status poll that follows the raise can
  // already collect it.
  if (*target) pendingOpen_->Put(&**target);
  raiseWindow_();
  writeJSON(w, 202, R"({"raised":true})");
}

}  // namespace server
