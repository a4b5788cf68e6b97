// Helpers for the VPN tests: throwaway folders, running a check as an ordinary user (the
// tests run as root, and the allow-list and search rules depend on who reads), and a network
// namespace of the test's own.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "base/temp_dir.h"

namespace vpn::testing {

using base::TempDir;

// A folder that root owns and alone may write, like every folder above it: the test
// binary's own when it qualifies, else /root or /run.
std::string RootOnlyDir();

void WriteFile(const std::string& path, const std::string& text, mode_t mode);
std::string ReadFileOrEmpty(const std::string& path);

// Moves the calling thread into a new, empty network namespace and back when the object
// goes. Threads and children started meanwhile from this thread stay in it; the namespace
// disappears with the last of them. ok() is false when the namespace could not be made.
class PrivateNetns {
 public:
  PrivateNetns();
  ~PrivateNetns();
  PrivateNetns(const PrivateNetns&) = delete;
  PrivateNetns& operator=(const PrivateNetns&) = delete;
  bool ok() const { return ok_; }

 private:
  int home_ = -1;  // the namespace to return to
  bool ok_ = false;
};

// Runs fn in a forked child switched to the user "nobody" and returns what fn returned.
std::string RunAsNobody(const std::function<std::string()>& fn);

}  // namespace vpn::testing
