// How the server drives the VPN: the manager as the server sees it, so tests can put a
// double in its place.
#pragma once

#include "base/error.h"
#include "vpn/snapshot.h"
#include "vpn/validate.h"

namespace server {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual base::Error Connect(const vpn::Options& o) = 0;
  virtual base::Error Disconnect() = 0;
  struct Health {
    bool service;      // the tunnel service is usable
    bool openconnect;  // openconnect was found
  };
  virtual Health GetHealth() = 0;
  virtual base::Result<vpn::Snapshot> Snapshot() = 0;
};

}  // namespace server
