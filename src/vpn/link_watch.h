// Tells its owner, on a thread of its own, each time the kernel reports that one network
// interface appeared, changed or went, or that one of its IPv4 addresses came or went
// (rtnetlink link and IPv4 address events). It watches the network namespace of the thread
// that opened it. When the kernel dropped events for want of room it reports a change too,
// as one of them may have been about the interface. Destroying it stops its thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/error.h"

namespace vpn {

class LinkWatch {
 public:
  using Opener = std::function<base::Result<std::unique_ptr<LinkWatch>>(
      const std::string& iface, std::function<void()> changed)>;

  static base::Result<std::unique_ptr<LinkWatch>> Open(const std::string& iface,
                                                       std::function<void()> changed);
  ~LinkWatch();
  LinkWatch(const LinkWatch&) = delete;
  LinkWatch& operator=(const LinkWatch&) = delete;

 private:
  LinkWatch(int sock, int stop, std::string iface, std::function<void()> changed);
  void run();
  bool concernsIface(const char* data, size_t len) const;

  const int sock_;
  const int stop_;  // an eventfd written once by the destructor
  const std::string iface_;
  const std::function<void()> changed_;
  std::thread thread_;
};

}  // namespace vpn
