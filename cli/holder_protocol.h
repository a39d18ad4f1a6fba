// The messages between a link holder and its clients (docs/link_holder.md): frames of a
// 32-bit little-endian length and a body whose first byte is the kind. Plain C++, no sockets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::holder {

// A client of another version is refused with a kRefused naming both.
constexpr uint16_t kProtocolVersion = 1;
constexpr uint32_t kHelloMagic = 0x484C4E56;  // "VNLH" on the wire
// A frame larger than this is not one of ours: the connection is dropped.
constexpr uint32_t kMaxFrameBytes = 16u << 20;

enum class Kind : uint8_t {
  kHello = 1,     // client: magic, version
  kWelcome = 2,   // holder: version, pid, program, port path
  kRefused = 3,   // holder: why (then it closes)
  kCall = 4,      // client: one export and its arguments
  kCancel = 5,    // client: cancel my call (running or waiting)
  kProgress = 6,  // holder: bytes done, bytes total of the running call
  kReply = 7,     // holder: the call's outcome
  kStatus = 8,    // client: who are you, how long idle
  kState = 9,     // holder: pid, program, port path, idle seconds, calls queued
};

// The exports, by number on the wire.
enum class Export : uint8_t {
  kNego = 1,
  kEnd,
  kReset,
  kVer,
  kDel,
  kMkdir,
  kRmdir,
  kChdir,
  kCopy,
  kRen,
  kDir,
  kChkdsk,
  kFormat,
  kStdform,
  kDownload,
  kUpload,
  kGtime,
  kStime,
  kGpower,
  kGsysfile,
  kSsysfile,
};
constexpr uint8_t kLastExport = static_cast<uint8_t>(Export::kSsysfile);

struct Hello {
  uint32_t magic = kHelloMagic;
  uint16_t version = kProtocolVersion;
};

struct Welcome {
  uint16_t version = kProtocolVersion;
  int32_t pid = 0;
  std::string program;
  std::string portPath;
};

struct Call {
  Export what = Export::kVer;
  int32_t viewMode = 0;
  uint32_t umask = 022;            // the client's, for the files a download makes
  std::vector<int32_t> numbers;    // the export's integer arguments in order
  std::vector<std::string> texts;  // its strings and input buffers in order
  int32_t outputSize = 0;          // room of its output buffer (u_dir's entries)
};

struct Reply {
  int32_t returned = -1;
  int32_t result = 0;
  std::vector<int32_t> numbers;  // integer outputs in order
  std::string output;            // the output buffer
  int32_t causeErrno = 0;
  std::string cause;  // q417_last_pc_cause of the call
};

struct Progress {
  int64_t done = 0;
  int64_t total = 0;
};

struct State {
  int32_t pid = 0;
  std::string program;
  std::string portPath;
  int32_t idleSeconds = 0;
  int32_t queued = 0;  // calls running or waiting
};

// A whole frame (length included) for each message.
std::string Encode(const Hello& m);
std::string Encode(const Welcome& m);
std::string EncodeRefused(const std::string& why);
std::string Encode(const Call& m);
std::string EncodeCancel();
std::string Encode(const Progress& m);
std::string Encode(const Reply& m);
std::string EncodeStatus();
std::string Encode(const State& m);

// The kind of a frame's body; nullopt for an empty body or an unknown kind.
std::optional<Kind> KindOf(std::string_view body);
// Decoders take a body (without the length); false for one that is short, long or wrong.
bool Decode(std::string_view body, Hello* m);
bool Decode(std::string_view body, Welcome* m);
bool DecodeRefused(std::string_view body, std::string* why);
bool Decode(std::string_view body, Call* m);
bool Decode(std::string_view body, Progress* m);
bool Decode(std::string_view body, Reply* m);
bool Decode(std::string_view body, State* m);

// Collects frames from a stream that arrives in pieces.
class FrameSplitter {
 public:
  void Feed(std::string_view bytes) { m_pending.append(bytes); }
  // The next whole body into *body; false when none is whole yet. *broken when the length
  // is beyond kMaxFrameBytes (the stream cannot be trusted further).
  bool Next(std::string* body, bool* broken);

 private:
  std::string m_pending;
};

}  // namespace vantrel::holder
