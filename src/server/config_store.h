// The configuration file as the server's units share it: its path, and the lock that every
// read-modify-write of the file holds, so that no other writer comes between the read and
// the write.
#pragma once

#include <mutex>
#include <string>

#include "config/config.h"

namespace server {

class ConfigStore {
 public:
  explicit ConfigStore(std::string path) : path_(std::move(path)) {}

  config::Loaded Load() const { return config::LoadFrom(path_); }
  base::Error Save(const config::Config& c) const { return config::SaveTo(path_, c); }
  // Held across a Load and the Save that follows it.
  [[nodiscard]] std::unique_lock<std::mutex> Lock() { return std::unique_lock(mu_); }

 private:
  const std::string path_;
  std::mutex mu_;
};

}  // namespace server
