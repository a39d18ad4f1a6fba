// The protocol trace of the real exports over a pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "link/packet.h"
#include "link/protocol.h"
#include "q417tov32.h"
#include "trace_file.h"

namespace q417::testing {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kPort = 1, kBaud = 4;

class ProtocolTrace : public DeviceFixture {
 protected:
  // The fixture's own u_end must not be traced, nor the next test's calls.
  void TearDown() override {
    unsetenv("VANTREL_TRACE");
    DeviceFixture::TearDown();
  }

  // u_nego, u_ver, u_end, each expected to succeed.
  void NegotiateVersionEnd(char (&version)[8]) {
    int32_t result = 99;
    EXPECT_EQ(u_nego(nullptr, kPort, 5, kBaud, &result), 0);
    EXPECT_EQ(u_ver(nullptr, kPort, 5, kBaud, version, &result), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(u_end(nullptr, kPort, 5, kBaud, &result), 0);
  }

  TraceDir dir;
};

// The bytes of every line of one direction, in order.
Bytes Stream(const std::vector<std::string>& events, const std::string& direction) {
  Bytes bytes;
  for (const std::string& e : events) {
    if (e.rfind(direction + " ", 0) != 0) continue;
    // "RX n: hh hh ... |text|": the count says where the hex ends, whatever the text holds.
    const size_t colon = e.find(':');
    const size_t n = std::stoul(e.substr(direction.size() + 1, colon - direction.size() - 1));
    for (size_t i = 0; i < n; ++i)
      bytes.push_back(static_cast<uint8_t>(std::stoi(e.substr(colon + 2 + 3 * i, 2), nullptr, 16)));
  }
  return bytes;
}

bool Has(const std::vector<std::string>& events, const std::string& event) {
  return std::find(events.begin(), events.end(), event) != events.end();
}

bool Contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

TEST_F(ProtocolTrace, RecordsTheLinkTheWireAndThePhasesOfACall) {
  const std::string path = dir.Path("trace.log");
  setenv("VANTREL_TRACE", path.c_str(), 1);
  char version[8] = {};
  NegotiateVersionEnd(version);
  unsetenv("VANTREL_TRACE");

  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the trace holds file contents";

  const std::vector<std::string> events = TraceEvents(path);
  const std::string slave = device->SlavePath();
  // u_nego opens the port, u_end closes it; a pty has no modem lines and no serial settings.
  EXPECT_TRUE(Has(events, "OPEN " + slave + " 19200 bit/s"));
  EXPECT_TRUE(Has(events, "LOWLAT off: ENOTTY"));
  EXPECT_TRUE(Has(events, "LINES none"));
  EXPECT_TRUE(Has(events, "CLOSE " + slave + " 19200 bit/s"));
  EXPECT_EQ(events.back(), "CLOSE " + slave + " 19200 bit/s");

  EXPECT_TRUE(Has(events, "TX 5: 07 00 04 00 F4 |.....|"));
  Bytes response = {0x00, 0x00};  // status
  response.insert(response.end(), version, version + 8);
  const Bytes framed = FramePacket(OP_VER, 0, response.data(), response.size());
  Bytes ackAndResponse = {ACK};
  ackAndResponse.insert(ackAndResponse.end(), framed.begin(), framed.end());
  EXPECT_TRUE(Contains(Stream(events, "RX"), ackAndResponse));
  EXPECT_TRUE(Contains(Stream(events, "TX"), (Bytes{'L', 'N', 'K'})));

  EXPECT_TRUE(Has(events, "PHASE GREETING -> NEGO_ACK"));
  EXPECT_TRUE(Has(events, "PHASE REQUEST_ACK -> RESPONSE"));
}

TEST_F(ProtocolTrace, WithoutAUsableTraceFileNothingIsWrittenAndTheWireIsTheSame) {
  struct Case {
    const char* what;
    bool set;
    std::string path;
  };
  const Case cases[] = {
      {"variable unset", false, dir.Path("trace.log")},
      {"directory missing", true, dir.Path("missing/trace.log")},
      {"variable empty", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.set) setenv("VANTREL_TRACE", c.path.c_str(), 1);
    char version[8] = {};
    NegotiateVersionEnd(version);
    unsetenv("VANTREL_TRACE");
    EXPECT_EQ(TakeReceived(),
              (Bytes{'L', 'N', 'K', 0x07, 0x00, 0x04, 0x00, 0xF4, ACK, 0x00, 0x00, 0x04, 0x00, 0xFB, ACK}));
    EXPECT_TRUE(dir.Empty());
  }
}

// A FIFO used to hold u_nego in open() for good; a link or another user's file could send
// the wire's contents where others read them.
TEST_F(ProtocolTrace, AFifoOrALinkIsNeverTracedIntoAndNothingWaits) {
  const std::string fifo = dir.Path("fifo"), readFifo = dir.Path("read-fifo"), file = dir.Path("file");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(readFifo.c_str(), 0600), 0);
  const int reader = open(readFifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(close(open(file.c_str(), O_WRONLY | O_CREAT, 0600)), 0);
  ASSERT_EQ(symlink(file.c_str(), dir.Path("link").c_str()), 0);
  for (const std::string& path : {fifo, readFifo, dir.Path("link")}) {
    SCOPED_TRACE(path);
    setenv("VANTREL_TRACE", path.c_str(), 1);
    char version[8] = {};
    NegotiateVersionEnd(version);
    unsetenv("VANTREL_TRACE");
    EXPECT_EQ(TakeReceived(),
              (Bytes{'L', 'N', 'K', 0x07, 0x00, 0x04, 0x00, 0xF4, ACK, 0x00, 0x00, 0x04, 0x00, 0xFB, ACK}));
  }
  char buffer[16];
  EXPECT_LE(read(reader, buffer, sizeof buffer), 0) << "nothing went into the FIFO";
  close(reader);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0) << "nothing went through the link";
}

}  // namespace
}  // namespace q417::testing
