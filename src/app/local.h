// The VPN manager as the local API server's backend.
#pragma once

#include <memory>

#include "server/backend.h"
#include "vpn/manager.h"

namespace app {

class Local : public server::Backend {
 public:
  explicit Local(std::shared_ptr<vpn::Manager> mgr) : mgr_(std::move(mgr)) {}
  base::Error Connect(const vpn::Options& o) override { return mgr_->Connect(o); }
  base::Error Disconnect() override { return mgr_->Disconnect(); }
  // The tunnel needs no service of its own here; openconnect is what may be missing.
  Health GetHealth() override { return {true, vpn::FindOpenconnect().has_value()}; }
  base::Result<vpn::Snapshot> Snapshot() override { return mgr_->Snapshot(); }

 private:
  std::shared_ptr<vpn::Manager> mgr_;
};

}  // namespace app
