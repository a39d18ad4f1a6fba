// The PC's side of block transfers, for tests of the device's side: files, blocks, request
// payloads, and a PC that takes a download as the library does.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "link/block.h"
#include "link/packet.h"
#include "link/payloads.h"
#include "link/protocol.h"
#include "request_driver.h"

namespace vsim::test {

inline Bytes Pattern(size_t n, uint8_t seed = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 13 + seed);
  return b;
}

// Block `number` (from 1) of file, as a sender builds it.
inline Bytes Block(int64_t number, const Bytes& file) {
  Bytes b(q417::kBlockSize);
  const size_t from = static_cast<size_t>(number - 1) * q417::kBlockDataSize;
  const size_t n = std::min<size_t>(q417::kBlockDataSize, file.size() - from);
  q417::BuildBlock(b.data(), static_cast<int32_t>(number), file.data() + from, n);
  return b;
}

inline size_t BlockCount(size_t bytes) { return (bytes + q417::kBlockDataSize - 1) / q417::kBlockDataSize; }

inline Bytes UploadPayload(const std::string& name, int32_t size, uint16_t time, uint16_t date, uint8_t attributes) {
  Bytes p(2 + name.size() + 9);
  q417::BuildUploadDescription(p.data(), name.data(), name.size(), size, time, date, attributes);
  return p;
}

struct FileDescription {
  int32_t size = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint8_t attributes = 0;
  bool operator==(const FileDescription&) const = default;
};

inline FileDescription ReadDescription(const Bytes& payload) {
  FileDescription d;
  if (payload.size() != 9) {
    ADD_FAILURE() << "file description of " << payload.size() << " bytes";
    return d;
  }
  d.size = static_cast<int32_t>(q417::ReadU32(payload.data()));
  d.time = q417::ReadU16(payload.data() + 4);
  d.date = q417::ReadU16(payload.data() + 6);
  d.attributes = payload[8];
  return d;
}

// Takes a download the way the library does: ACK for a good block and for a repeat of the
// last one, NAK for a damaged one, ACK for EOT once the announced size has come, CAN for an
// early EOT, a block too many or one out of order. Records what the device sent at each
// step as a word: "B3" block 3 ("B3!" damaged), "EOT", "CAN", "-" nothing, "?" anything else.
class PcReceiver {
 public:
  PcReceiver(RequestDriver& driver, int32_t announced) : m_d(driver), m_remaining(announced) {}

  // From the start NAK (the response has been acknowledged) until the transfer ends.
  void Run() {
    Bytes out = m_d.Pc({q417::NAK});
    for (int step = 0; step < 5000 && Take(out); ++step) out = m_d.Pc(m_answer);
  }

  std::vector<std::string> words;
  std::vector<Bytes> blocks;
  Bytes data;
  // The PC ended the transfer with ACK of EOT.
  bool completed = false;

 private:
  // Records out and sets the answer; false when the transfer is over.
  bool Take(const Bytes& out) {
    if (out.empty()) {
      words.push_back("-");
      return false;
    }
    if (out == Bytes{q417::EOT}) {
      words.push_back("EOT");
      completed = m_remaining == 0;
      m_d.Pc({static_cast<uint8_t>(completed ? q417::ACK : q417::CAN)});
      return false;
    }
    if (out == Bytes{q417::CAN}) {
      words.push_back("CAN");
      return false;
    }
    if (out.size() != static_cast<size_t>(q417::kBlockSize) || out[0] != q417::SOH) {
      words.push_back("?");
      return false;
    }
    blocks.push_back(out);
    const bool intact = q417::BlockComplementOk(out.data()) && q417::BlockSumOk(out.data());
    const bool repeat = m_expected > 1 && out[1] == static_cast<uint8_t>(m_expected - 1);
    words.push_back("B" + std::to_string(repeat ? m_expected - 1 : m_expected) + (intact ? "" : "!"));
    if (!intact) {
      m_answer = {q417::NAK};
      return true;
    }
    if (repeat) {
      m_answer = {q417::ACK};
      return true;
    }
    if (out[1] != static_cast<uint8_t>(m_expected) || m_remaining <= 0) {
      m_d.Pc({q417::CAN});
      return false;
    }
    const size_t n = std::min<size_t>(q417::kBlockDataSize, static_cast<size_t>(m_remaining));
    data.insert(data.end(), out.begin() + q417::kBlockDataOffset, out.begin() + q417::kBlockDataOffset + n);
    m_remaining -= static_cast<int32_t>(n);
    ++m_expected;
    m_answer = {q417::ACK};
    return true;
  }

  RequestDriver& m_d;
  int32_t m_remaining = 0;
  int64_t m_expected = 1;
  Bytes m_answer;
};

}  // namespace vsim::test
