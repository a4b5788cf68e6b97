/*
 * Checks the JSON text of a default Snapshot and of a filled one, member by member and in order,
 * plus two state names.
 */
#include "vpn/snapshot.h"

#include <gtest/gtest.h>

namespace vpn {
namespace {

std::string json(const Snapshot& s) {
  base::json::Writer w;
  s.WriteJSON(w);
  return w.Take();
}

TEST(Snapshot, JSONMembersInOrder) {
  // A default snapshot leaves out inUse entirely, while empty strings and zero numbers still
  // appear.
  EXPECT_EQ(json(Snapshot{}),
            "{\"state\":\"disconnected\",\"server\":\"\",\"username\":\"\",\"ip\":\"\",\"error\":\"\","
            "\"since\":0,\"uptime\":0,\"downBps\":0,\"upBps\":0,\"rxBytes\":0,\"txBytes\":0,"
            "\"latencyMs\":0}");
  // RxBytes is the largest uint64_t, which must come out with every digit; the backslash in the
  // username comes out escaped.
  Snapshot up{.State = State::Connected,
              .Server = "vpn.example.org",
              .Username = "CORP\\alice",
              .IP = "10.78.0.2",
              .Since = 1765880000,
              .Uptime = 42,
              .DownBps = 1234.5,
              .UpBps = 8000,
              .RxBytes = 18446744073709551615ull,
              .TxBytes = 7,
              .LatencyMs = 0.042,
              .InUse = true};
  EXPECT_EQ(json(up),
            "{\"state\":\"connected\",\"server\":\"vpn.example.org\",\"username\":\"CORP\\\\alice\","
            "\"ip\":\"10.78.0.2\",\"error\":\"\",\"since\":1765880000,\"uptime\":42,"
            "\"downBps\":1234.5,\"upBps\":8000,\"rxBytes\":18446744073709551615,\"txBytes\":7,"
            "\"latencyMs\":0.042,\"inUse\":true}");
  EXPECT_EQ(StateText(State::Connecting), "connecting");
  EXPECT_EQ(StateText(State::Error), "error");
}

}  // namespace
}  // namespace vpn
