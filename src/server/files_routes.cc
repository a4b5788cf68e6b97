#include "server/files_routes.h"

#include "base/atoi.h"
#include "httpd/escape.h"
#include "ostrel/files.h"
#include "server/attachment.h"
#include "server/reply.h"

namespace server {
namespace {

// The local request's body, read from the interface's connection as the relay sends it on.
class LocalBody : public ostrel::RequestBody {
 public:
  explicit LocalBody(httpd::Request& r) : r_(r) {}
  base::Result<size_t> Read(char* out, size_t n) override { return r_.ReadBody(out, n); }
  std::optional<uint64_t> Length() const override {
    // A request with neither chunks nor a length has no body.
    if (!r_.Header("Transfer-Encoding").empty()) return std::nullopt;
    std::string_view declared = r_.Header("Content-Length");
    if (declared.empty()) return 0;
    auto n = base::Atoi(declared);
    if (!n || *n < 0) return std::nullopt;
    return static_cast<uint64_t>(*n);
  }

 private:
  httpd::Request& r_;
};

// The relayed answer, written to the interface as it arrives.
class Reply : public ostrel::AnswerReceiver {
 public:
  Reply(httpd::ResponseWriter& w, bool download) : w_(w), download_(download) {}

  base::Error Head(const ostrel::AnswerHead& head) override {
    auto& h = w_.Header();
    h.set("Content-Type",
          head.contentType.empty() ? "application/json; charset=utf-8" : head.contentType);
    h.set("Cache-Control", "no-store");
    h.set("X-Content-Type-Options", "nosniff");
    if (download_) {
      h.set("Content-Disposition", attachmentDisposition(head.disposition));
      h.set("Content-Security-Policy", "sandbox");
    } else if (!head.disposition.empty()) {
      h.set("Content-Disposition", head.disposition);
    }
    w_.WriteHeader(static_cast<unsigned>(head.status));
    started_ = true;
    return {};
  }
  base::Error Body(std::string_view piece) override { return w_.Write(piece); }

  bool started() const { return started_; }

 private:
  httpd::ResponseWriter& w_;
  const bool download_;
  bool started_ = false;
};

}  // namespace

void FilesRoutes::Relay(httpd::ResponseWriter& w, httpd::Request& r) {
  ostrel_->Sync();
  std::string name = ostrel::FilesName(r.Path());
  if (name.empty()) return writeErr(w, 404, "unknown file endpoint");
  LocalBody body(r);
  Reply reply(w, name == "download");
  base::Error e =
      ostrel::FilesRelay(ostrel_->Session(), base::Context(r.StopToken()), r.Method(), name,
                         httpd::QueryValues(r.RawQuery()), r.Header("Content-Type"), &body, reply);
  if (!e) return;
  // A body that broke on the way ends the reply early; the status has gone out already.
  if (reply.started()) return w.Abort();
  if (e.Is(ostrel::kFileRequestNotAllowed)) return writeErr(w, 403, e.Text());
  writeErr(w, 502, e.Text());
}

void FilesRoutes::Media(httpd::ResponseWriter& w, httpd::Request& r) {
  if (media_) return media_(w, r);
  writeErr(w, 404, "no media path in this build");
}

}  // namespace server
