// The client's one VPN connection. Connect starts the root runner (through sudo unless
// already root), writes the password and one-time code on its input as one line and keeps
// that pipe open: closing it is how the connection ends, and it closes by itself when this
// process dies. A waiter follows each child to its end; a poll once a second reads the
// tunnel's address, traffic and round-trip time. Link and address events of the tunnel's
// interface wake the poll at once, so "connected" (and its first round-trip time) comes when
// the address appears; without events the once-a-second poll alone finds it. Every call is
// safe from any thread.
// Destroying the manager stops the poll and releases the pipe, which ends a live tunnel,
// and stops following its children without waiting for them.
#pragma once

#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/error.h"
#include "base/reaper.h"
#include "vpn/allowlist.h"
#include "vpn/askpass.h"
#include "vpn/link_watch.h"
#include "vpn/openconnect.h"
#include "vpn/probe.h"
#include "vpn/snapshot.h"
#include "vpn/validate.h"

namespace vpn {

// Everything the manager reaches outside itself; only self differs outside tests.
struct ManagerSetup {
  std::string self;  // the running executable, which becomes the runner
  std::string allowlist = kAllowlistPath;
  std::function<base::Result<std::string>()> findOpenconnect = FindOpenconnect;
  std::function<base::Result<std::string>()> askpass = askpassPath;
  bool root = geteuid() == 0;  // then the runner starts without sudo
  std::shared_ptr<Probe> probe = systemProbe();
  LinkWatch::Opener watchLink = LinkWatch::Open;
  std::chrono::milliseconds tick = std::chrono::seconds(1);  // the poll's period
};

class Manager {
 public:
  // self: the running executable's absolute path (empty: "nuvro-client" from the search path).
  explicit Manager(std::string self);
  explicit Manager(ManagerSetup setup);
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // Returns once the child runs and holds the credentials, without waiting for the tunnel.
  base::Error Connect(const Options& o);
  // Asks the connection to end and returns at once; the state changes when the child ends.
  base::Error Disconnect();
  vpn::Snapshot Snapshot() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
  std::jthread poll_;
  std::unique_ptr<LinkWatch> watch_;  // absent when events cannot be had: the poll suffices
  base::Reaper reaper_;  // the waiters of the children; ended first, after the pipe closed
};

}  // namespace vpn
