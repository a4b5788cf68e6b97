/*
 * Runs the fake server's main.js under node as a child process and talks to it over loopback HTTP
 * with libcurl. The constructor reads one JSON line from the child's stdout naming three ports,
 * the CA file and the certificate folder, then closes that pipe, while the child's stdin stays
 * open for the object's life. Control methods post to the control port and parse the JSON replies;
 * visit reads where the fake redirects.
 */
#include "tests/fakes/ostrel/fake_ostrel.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <curl/curl.h>

#include "base/json.h"

namespace fakes {
namespace {

// The limit applies to each wait for the next byte, not to the whole line.
constexpr int kStartMillis = 30000;

size_t collect(char* data, size_t size, size_t count, void* out) {
  // Returning size * count tells curl every byte was taken.
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The first line the child writes, within the start limit.
base::Result<std::string> readLine(int fd) {
  std::string line;
  char c;
  while (line.find('\n') == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    // poll gives 0 on timeout and -1 on error; both fail the start.
    if (poll(&p, 1, kStartMillis) <= 0) return base::Fail("the fake did not start in time");
    ssize_t n = read(fd, &c, 1);
    if (n <= 0) return base::Fail("the fake ended before it listened");
    line += c;
  }
  return line;
}

}  // namespace

FakeOstrel::FakeOstrel() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    startError_ = base::SystemError("pipe", errno);
    return;
  }
  const std::string script = std::string(NUVRO_FAKE_OSTREL_DIR) + "/main.js";
  auto child = base::Spawn(NUVRO_NODE, {"node", script}, nullptr, {in[0], out[1], -1});
  // The parent drops its copies of the child's ends, so read on out[0] returns 0 once the child
  // exits instead of blocking.
  close(in[0]);
  close(out[1]);
  // Stored before the spawn result is checked, so the destructor closes it on every path past the
  // pipes.
  stdinFd_ = in[1];
  if (!child) {
    close(out[0]);
    startError_ = child.error();
    return;
  }
  child_ = *child;
  auto line = readLine(out[0]);
  close(out[0]);
  if (!line) {
    startError_ = line.error();
    return;
  }
  int64_t ostrel = 0, pbx = 0, control = 0;
  // A decode error becomes startError_; the ports are copied either way.
  startError_ = base::json::DecodeText(*line, {{"ostrel", &ostrel},
                                               {"pbx", &pbx},
                                               {"control", &control},
                                               {"ca", &ca_},
                                               {"dir", &dir_}});
  ostrelPort_ = static_cast<int>(ostrel);
  pbxPort_ = static_cast<int>(pbx);
  controlPort_ = static_cast<int>(control);
}

FakeOstrel::~FakeOstrel() {
  if (stdinFd_ >= 0) close(stdinFd_);  // the fake ends when its input closes
  if (child_) {
    child_->Signal(SIGTERM);
    child_->Wait();
  }
}

std::string FakeOstrel::ostrelAuthority() const {
  return "127.0.0.1:" + std::to_string(ostrelPort_);
}

std::string FakeOstrel::pbxAuthority() const { return "127.0.0.1:" + std::to_string(pbxPort_); }

boost::json::value FakeOstrel::control(const std::string& method, const std::string& path,
                                       const std::string& body) {
  std::string url = "http://127.0.0.1:" + std::to_string(controlPort_) + path;
  std::string reply;
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // An empty proxy string turns off any proxy set in the environment, so loopback requests go
  // direct.
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  // POSTFIELDS does not copy the body; body outlives curl_easy_perform here.
  if (method != "GET") curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
  curl_easy_perform(c);
  curl_easy_cleanup(c);
  // A reply that is not valid JSON, including an empty one, yields a null value.
  auto v = base::json::Parse(reply);
  return v ? *v : boost::json::value();
}

int64_t FakeOstrel::counter(const std::string& name) {
  auto state = control("GET", "/state");
  const auto* counters = state.as_object().if_contains("counters");
  const auto* value = counters ? counters->as_object().if_contains(name) : nullptr;
  // -1 marks a counter the state does not list.
  return value ? value->to_number<int64_t>() : -1;
}

std::string FakeOstrel::rotateChatToken(const std::string& user) {
  auto v = control("POST", "/chat/rotate", R"({"user":")" + user + R"("})");
  const auto* token = v.is_object() ? v.as_object().if_contains("accessToken") : nullptr;
  return token && token->is_string() ? std::string(token->as_string()) : std::string();
}

std::string FakeOstrel::chatMedia(const std::string& json) {
  auto v = control("POST", "/chat/media", json);
  const auto* uri = v.is_object() ? v.as_object().if_contains("content_uri") : nullptr;
  return uri && uri->is_string() ? std::string(uri->as_string()) : std::string();
}

std::string FakeOstrel::visit(const std::string& url) {
  CURL* c = curl_easy_init();
  std::string ignored;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &ignored);
  std::string location;
  if (curl_easy_perform(c) == CURLE_OK) {
    char* redirect = nullptr;
    // Without CURLOPT_FOLLOWLOCATION curl stops at the redirect and reports its target here; a
    // response without one leaves location empty.
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &redirect);
    if (redirect) location = redirect;
  }
  curl_easy_cleanup(c);
  return location;
}

}  // namespace fakes
