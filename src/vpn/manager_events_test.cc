// The manager and the tunnel's interface: a stand-in runner brings up an idle "utun77" (a tun
// device no program holds, as kernels without the dummy driver have tun) in a network
// namespace of the test's own, and the manager must notice its address through link
// events alone (its tick stretched to an hour), or through its tick when events cannot be had.
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "vpn/manager.h"
#include "vpn/test_support.h"

namespace vpn {
namespace {

using namespace std::chrono_literals;
using testing::PrivateNetns;
using testing::TempDir;
using testing::WriteFile;

// The system's view of the interface, with a ping that answers at once.
class LocalProbe : public Probe {
 public:
  std::string ifaceIP(const std::string& iface) override { return system_->ifaceIP(iface); }
  std::optional<Counters> readCounters(const std::string& iface) override {
    return system_->readCounters(iface);
  }
  double pingHost(const std::string&) override { return 4.5; }

 private:
  std::shared_ptr<Probe> system_ = systemProbe();
};

bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

base::Result<std::unique_ptr<LinkWatch>> noEvents(const std::string&, const std::function<void()>&) {
  return base::Fail("netlink socket: permission denied");
}

TEST(ManagerEventsTest, TheTunnelsAddressMakesTheConnectionConnected) {
  struct Case {
    const char* name;
    LinkWatch::Opener watchLink;
    std::chrono::milliseconds tick;
  } cases[] = {
      {"link events, no tick in sight", LinkWatch::Open, std::chrono::hours(1)},
      {"no events: the tick finds it", noEvents, 50ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateNetns netns;
    if (!netns.ok()) GTEST_SKIP() << "no network namespace of our own (not root?)";
    TempDir dir;
    WriteFile(dir / "runner",
              "#!/bin/sh\n"
              "head -n 1 > /dev/null\n"
              "ip tuntap add dev utun77 mode tun && ip addr add 10.77.0.2/32 dev utun77 &&\n"
              "  ip link set utun77 up || exit 9\n"
              "cat > /dev/null\n"
              "ip link del utun77\n",
              0755);
    Manager m(ManagerSetup{
        .self = dir / "runner",
        .allowlist = dir / "allowlist",
        .findOpenconnect = [] { return base::Result<std::string>("/usr/sbin/openconnect"); },
        .askpass = [] { return base::Result<std::string>(base::Fail("unused")); },
        .root = true,
        .probe = std::make_shared<LocalProbe>(),
        .watchLink = c.watchLink,
        .tick = c.tick});
    ASSERT_FALSE(m.Connect(Options{.Server = "vpn.example.org", .Username = "alice",
                                   .Password = "secret", .OTP = "123456"}));
    ASSERT_TRUE(eventually([&] { return m.Snapshot().State != State::Connecting; }));
    Snapshot s = m.Snapshot();
    ASSERT_EQ(s.State, State::Connected) << s.Error;
    EXPECT_EQ(s.IP, "10.77.0.2");
    EXPECT_GT(s.Since, 1700000000);
    EXPECT_TRUE(eventually([&] { return m.Snapshot().LatencyMs == 4.5; }))
        << "the first round trip is measured right after the address appears";

    ASSERT_FALSE(m.Disconnect());
    ASSERT_TRUE(eventually([&] { return m.Snapshot().State == State::Disconnected; }));
  }
}

}  // namespace
}  // namespace vpn
