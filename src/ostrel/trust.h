// Trust on first use for one server in one session. A record is the SHA-256 fingerprint of
// the leaf certificate (64 lower-case hex digits) or "public": the server proved itself
// against the system's roots, and is from then on held to doing so. verify runs in every
// handshake and answers an error that must abort it, or none. New records are reported to
// onPin, outside the lock, so that the caller can store them.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace ostrel {

// Called with the server's authority and the record to store.
using PinRecorder = std::function<void(const std::string& host, const std::string& record)>;

class Trust {
 public:
  Trust(std::string want, std::string host, PinRecorder onPin)
      : want_(std::move(want)), host_(std::move(host)), onPin_(std::move(onPin)) {}

  // rawCerts: the DER certificates the server presented, leaf first.
  base::Error verify(const std::vector<std::string>& rawCerts);
  // The record in force: want when set, else what this session saw.
  std::string recorded() const;
  // Makes record the configured one, when it equals the record in force; false otherwise.
  bool adopt(std::string_view record);
  const std::string& host() const { return host_; }

 private:
  mutable std::mutex mu_;
  std::string want_;
  std::string seen_;
  const std::string host_;
  const PinRecorder onPin_;
};

// True for "public" in any letter case, with white space around it.
bool IsPublic(std::string_view record);
// Two records that mean the same: equal after trimming, without regard to letter case.
bool sameRecord(std::string_view a, std::string_view b);
// The record of a DER certificate as a fingerprint.
std::string fingerprint(std::string_view der);
// Whether the leaf verifies against the system's roots for host's name, helped by the other
// presented certificates as intermediates; fails only for a leaf that does not parse.
base::Result<bool> chainsPublicly(const std::vector<std::string>& rawCerts, std::string_view host);

}  // namespace ostrel
