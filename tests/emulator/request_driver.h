// Sends requests to a linked Device the way the library does and reads the responses back,
// acknowledging each, or leaves the answer and what follows it to the test.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "device_harness.h"
#include "disk_test_support.h"
#include "common/dir_entry.h"
#include "link/payloads.h"
#include "tests/packet_intact.h"

namespace vsim::test {

struct Response {
  uint8_t op = 0;
  uint8_t sub = 0;
  uint16_t status = 0xFFFF;
  Bytes payload;  // after the status
};

// A listing page as the device sent it.
struct DirectoryPage {
  uint16_t status = 0xFFFF;
  uint16_t unused = 0xFFFF;
  uint32_t freeBytes = 0;
  std::vector<q417::DirEntry> entries;
};

class RequestDriver {
 public:
  explicit RequestDriver(DeviceOptions options = {}) : h(std::move(options)) {
    h.device.State().disk.SetClock([] { return kTestNow; });
    EXPECT_TRUE(h.Link(m_t));
  }

  // One exchange; a response that is not a single intact packet of the request's op fails.
  Response Send(uint8_t op, uint8_t sub, const Bytes& payload = {}) {
    const Response r = Ask(op, sub, payload);
    h.Feed({q417::ACK}, m_t);
    return r;
  }
  // The request and its response, which is left for the test to answer.
  Response Ask(uint8_t op, uint8_t sub, const Bytes& payload = {}) {
    m_t += 10;
    const Bytes out = h.Feed(q417::FramePacket(op, sub, payload.data(), payload.size()), m_t);
    Response r;
    if (out.size() < 8 || out[0] != q417::ACK) {
      ADD_FAILURE() << "no ACK and response: " << testing::PrintToString(out);
      return r;
    }
    const Bytes packet(out.begin() + 1, out.end());
    const size_t length = q417::ReadU16(&packet[2]);
    if (packet.size() != length + 1 || !q417::testing::PacketIntact(packet.data(), packet.size()) || packet[0] != op) {
      ADD_FAILURE() << "bad response: " << testing::PrintToString(packet);
      return r;
    }
    r.op = packet[0];
    r.sub = packet[1];
    r.status = q417::ReadU16(&packet[4]);
    r.payload.assign(packet.begin() + 6, packet.end() - 1);
    return r;
  }
  // Bytes from the PC afterMs after the last event; what the device sent in return.
  Bytes Pc(const Bytes& bytes, int64_t afterMs = 1) {
    m_t += afterMs;
    return h.Feed(bytes, m_t);
  }
  // Lets ms pass; what the device sent meanwhile.
  Bytes Wait(int64_t ms) {
    m_t += ms;
    return h.Due(m_t);
  }
  int64_t Now() const { return m_t; }
  uint16_t OneName(uint8_t op, const std::string& name) { return Send(op, 0, Text(name)).status; }
  uint16_t TwoNames(uint8_t op, const std::string& first, const std::string& second) {
    Bytes payload(4 + first.size() + second.size() + 2);
    q417::BuildTwoNames(payload.data(), first.data(), first.size(), second.data(), second.size());
    return Send(op, 0, payload).status;
  }

  DirectoryPage Page(uint8_t sub, const Bytes& payload = {}) {
    const Response r = Send(q417::OP_DIR, sub, payload);
    DirectoryPage page;
    page.status = r.status;
    if (r.status != 0) {
      EXPECT_TRUE(r.payload.empty());
      return page;
    }
    if (r.payload.size() < 8) {
      ADD_FAILURE() << "short page";
      return page;
    }
    page.unused = q417::ReadU16(&r.payload[0]);
    page.freeBytes = q417::ReadU32(&r.payload[2]);
    const size_t count = q417::ReadU16(&r.payload[6]);
    EXPECT_EQ(r.payload.size(), 8 + count * q417::kDirEntrySize);
    for (size_t i = 0; i < count && 8 + (i + 1) * q417::kDirEntrySize <= r.payload.size(); ++i) {
      page.entries.push_back(q417::DirEntry::Parse(&r.payload[8 + i * q417::kDirEntrySize]));
    }
    return page;
  }
  // Entry counts of the pages of a whole listing, asking on while pages are full.
  std::vector<size_t> PageSizes(const std::string& path, size_t pageSize = 5) {
    std::vector<size_t> sizes;
    DirectoryPage page = Page(1, Text(path));
    while (page.status == 0) {
      sizes.push_back(page.entries.size());
      if (page.entries.size() < pageSize || sizes.size() > 1000) break;
      page = Page(2);
    }
    return sizes;
  }

  FlashDisk& Disk() { return h.device.State().disk; }

  DeviceHarness h;

 private:
  int64_t m_t = 100;
};

}  // namespace vsim::test
