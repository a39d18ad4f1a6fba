// Network port names: what is taken, what is refused, and the causes a failed connection gives.
#include <gtest/gtest.h>

#include "common/network_address.h"
#include "support/loopback_port.h"

namespace q417 {
namespace {

// Refused names leave kind, host and port at placeholder values, since the loop goes on to the
// next case before it would compare them. For a valid bracketed name the host comes back bare:
// "[fe80::1]" gives "fe80::1".
TEST(NetworkAddress, NamesTakenAndRefused) {
  struct Case {
    const char* name;
    bool valid;
    NetworkKind kind;
    const char* host;
    const char* port;
  } cases[] = {
      {"rfc2217://lab-pi3:2001", true, NetworkKind::kRfc2217, "lab-pi3", "2001"},
      {"socket://192.168.1.20:4000", true, NetworkKind::kSocket, "192.168.1.20", "4000"},
      {"rfc2217://[fe80::1]:2001", true, NetworkKind::kRfc2217, "fe80::1", "2001"},
      {"rfc2217://fe80::1:2001", false, {}, "", ""},  // an IPv6 address needs its brackets
      {"rfc2217://host", false, {}, "", ""},
      {"rfc2217://host:", false, {}, "", ""},
      {"rfc2217://:2001", false, {}, "", ""},
      {"rfc2217://host:0", false, {}, "", ""},
      {"rfc2217://host:65536", false, {}, "", ""},
      {"rfc2217://host:20x1", false, {}, "", ""},
      {"socket://user@host:2001", false, {}, "", ""},
      {"socket://host/dev:2001", false, {}, "", ""},
      {"telnet://host:23", false, {}, "", ""},
      {"/dev/ttyUSB0", false, {}, "", ""},
  };
  for (const Case& c : cases) {
    const auto a = ParseNetworkPort(c.name);
    ASSERT_EQ(a.has_value(), c.valid) << c.name;
    if (!a) continue;
    EXPECT_EQ(a->kind, c.kind) << c.name;
    EXPECT_EQ(a->host, c.host) << c.name;
    EXPECT_EQ(a->port, c.port) << c.name;
  }
  EXPECT_TRUE(IsNetworkPortName("rfc2217://host"));
  EXPECT_FALSE(IsNetworkPortName("/dev/ttyS0"));
  // Text() puts the brackets back that the parsed host has lost, so an IPv6 address stays apart
  // from its port.
  EXPECT_EQ(ParseNetworkPort("rfc2217://[::1]:7")->Text(), "[::1]:7");
}

TEST(NetworkAddress, CausesOfAFailedConnection) {
  // A port that was free a moment ago refuses.
  const std::string port = std::to_string(testing::FreeLoopbackPort());
  std::string cause;
  EXPECT_EQ(ConnectNetworkPort({NetworkKind::kSocket, "127.0.0.1", port}, std::chrono::milliseconds(1000), &cause), -1);
  EXPECT_EQ(cause, "connection refused by 127.0.0.1:" + port);
  // The top-level domain "invalid" is reserved and never resolves, so the attempt ends at the name
  // lookup and no connection is tried.
  EXPECT_EQ(ConnectNetworkPort({NetworkKind::kSocket, "no-such-host.invalid", "2001"}, std::chrono::milliseconds(1000),
                               &cause),
            -1);
  // Just the start of the text is pinned; what follows it may differ.
  EXPECT_EQ(cause.rfind("name not known", 0), 0u) << cause;
}

}  // namespace
}  // namespace q417
