// Raw bytes to the connection machinery: each input is what one client sends on one
// connection (any number of requests, cut off anywhere), served by a real httpd::Server
// through a socket pair. The server must answer or close, never crash or hang; a reply
// starts with a status line.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "httpd/file_server.h"
#include "httpd/mux.h"
#include "httpd/server.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Echoes the request, a header of it into the reply's, and its body.
void Echo(httpd::ResponseWriter& w, httpd::Request& r) {
  w.Header().set("X-Echo", r.Header("X-Echo"));
  std::string body;
  char buf[512];
  for (;;) {
    auto n = r.ReadBody(buf, sizeof buf);
    if (!n || *n == 0) break;
    body.append(buf, *n);
  }
  if (r.Path() == "/stream") (void)w.Flush();
  (void)w.Write(r.Method() + " " + r.Path() + " " + r.RawQuery() + " " + body);
}

httpd::Server& server() {
  static const httpd::EmbeddedFile files[] = {{"index.html", "<p>hi</p>"}, {"a/b.js", "x=1"}};
  static httpd::Mux mux = [] {
    httpd::Mux m;
    m.Handle("/", httpd::FileServer(std::make_shared<httpd::FileTree>(files)), httpd::Runs::onLoop);
    m.Handle("/echo", Echo);
    m.Handle("/stream", Echo);
    m.Handle("/quick", Echo, httpd::Runs::onLoop);
    return m;
  }();
  static httpd::Server* s = [] {
    httpd::ServerLimits limits;
    limits.loops = 1;
    limits.readTimeout = std::chrono::seconds(2);
    auto* made = new httpd::Server([](httpd::ResponseWriter& w, httpd::Request& r) { mux.Serve(w, r); },
                                   [](const httpd::Request& r) { return mux.MayBlock(r); }, limits);
    made->Start(std::move(*httpd::Listener::Listen("127.0.0.1", 0)));
    return made;
  }();
  return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int pair[2];
  check(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0);
  server().Adopt(pair[0]);
  std::thread writer([fd = pair[1], data, size] {
    for (size_t sent = 0; sent < size;) {
      ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
      if (n <= 0) break;  // the server closed early
      sent += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
  });
  std::string reply;
  char buf[65536];
  pollfd p{pair[1], POLLIN, 0};
  for (;;) {
    check(poll(&p, 1, 10000) > 0);  // a hang is a finding
    ssize_t n = read(pair[1], buf, sizeof buf);
    if (n <= 0) break;
    reply.append(buf, static_cast<size_t>(n));
  }
  writer.join();
  close(pair[1]);
  check(reply.empty() || reply.starts_with("HTTP/1.1 "));
  return 0;
}
