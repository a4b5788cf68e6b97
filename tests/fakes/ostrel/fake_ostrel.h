// The fake Ostrel server (main.js beside this file) as C++ tests use it: started as a child
// process on loopback ports of its own, driven through its control interface, and stopped
// with the object. See tests/fakes/README.md for the modes and the control routes.
#pragma once

#include <memory>
#include <string>

#include <boost/json/value.hpp>

#include "base/error.h"
#include "base/process.h"

namespace fakes {

class FakeOstrel {
 public:
  // Starts the fake and waits for it to listen; startError() says why it could not.
  FakeOstrel();
  ~FakeOstrel();
  FakeOstrel(const FakeOstrel&) = delete;
  FakeOstrel& operator=(const FakeOstrel&) = delete;

  const base::Error& startError() const { return startError_; }

  // "127.0.0.1:<port>" of the Ostrel HTTPS listener and of the PBX TLS listener.
  std::string ostrelAuthority() const;
  std::string pbxAuthority() const;
  // The test CA's certificate, and the folder with every certificate (<name>.pem).
  const std::string& caFile() const { return ca_; }
  const std::string& certDir() const { return dir_; }

  // Control interface (see README): answers the decoded JSON reply.
  boost::json::value control(const std::string& method, const std::string& path,
                             const std::string& body = "");
  void setModes(const std::string& json) { control("POST", "/modes", json); }
  int64_t counter(const std::string& name);
  boost::json::array requestLog() { return control("GET", "/log").as_array(); }

  // The chat server's side (README, "Chat"): its requests as they arrived (method, target,
  // token, contentType, body), a new token for user (the old one turns stale), and a stored
  // medium made of the JSON description (contentType, name, text or size), as its mxc URI.
  boost::json::array chatPaths() { return control("GET", "/chat/paths").as_array(); }
  std::string rotateChatToken(const std::string& user);
  std::string chatMedia(const std::string& json);

  // A browser's visit to url at the fake (no certificate check, no redirect followed):
  // answers the Location it redirects to, or empty.
  std::string visit(const std::string& url);

 private:
  base::Error startError_;
  std::shared_ptr<base::Child> child_;
  int stdinFd_ = -1;
  int ostrelPort_ = 0;
  int pbxPort_ = 0;
  int controlPort_ = 0;
  std::string ca_;
  std::string dir_;
};

}  // namespace fakes
