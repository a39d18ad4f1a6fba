// Bytes and codes that both ends of the cable agree on.
#pragma once

#include <cstdint>

namespace q417 {

// Control bytes, each sent on its own.
constexpr uint8_t SOH = 0x01;
constexpr uint8_t EOT = 0x04;
constexpr uint8_t ACK = 0x06;
constexpr uint8_t NAK = 0x15;
constexpr uint8_t CAN = 0x18;
constexpr uint8_t SUB = 0x1A;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;

// Operation codes: byte 0 of every request and of its response.
enum OpCode : uint8_t {
  OP_END = 0,
  OP_COPY = 1,
  OP_DEL = 2,
  OP_DIR = 3,
  OP_FORMAT = 4,
  OP_REN = 5,
  OP_RESET = 6,
  OP_VER = 7,
  OP_DOWNLOAD = 8,
  OP_UPLOAD = 9,
  OP_MKDIR = 10,
  OP_RMDIR = 11,
  OP_CHDIR = 12,
  OP_GTIME = 13,
  OP_STIME = 14,
  OP_GPOWER = 15,
  OP_GSYSFILE = 16,
  OP_SSYSFILE = 17,
  OP_CHKDSK = 18,
  OP_NEGO = 20,  // never sent in a packet: the greeting/answer handshake
};

// Packet layout: op, sub, 16-bit little-endian length, payload, checksum at offset length.
constexpr int kPacketHeaderSize = 4;
constexpr int kStatusOffset = 4;
constexpr int kMaxRequestLength = 134;  // length field of the largest request
constexpr int kMinResponseLength = 6;
constexpr int kMaxResponseLength = 520;
constexpr int kVersionSize = 8;
constexpr int kVersionOffset = 6;
constexpr int kSysFileSize = 512;

// The three bytes the library answers the greeting with, unless VANTREL_NEGO_ANSWER says otherwise.
constexpr char kDefaultNegoAnswer[] = "LNK";
constexpr char kNegoAnswerVariable[] = "VANTREL_NEGO_ANSWER";
constexpr int kNegoAnswerSize = 3;

}  // namespace q417
