/*
 * Turns messages into frames and back. A frame is a four-byte length, low byte first, then a body
 * whose first byte is the kind; Writer builds it field by field and Reader takes the body apart
 * again. No field names travel, so each Decode must read in exactly the order its Encode wrote.
 * FrameSplitter cuts the received bytes at the frame borders and yields the bodies that KindOf and
 * Decode take.
 */
#include "cli/holder_protocol.h"

namespace vantrel::holder {
namespace {

// The most numbers or texts a call or reply carries: no export has more than six.
constexpr uint32_t kMaxItems = 16;

// Collects the body in m_body; the length is known only at the end, so Frame puts it in front. The
// adders return the writer so that they can be chained.
class Writer {
 public:
  explicit Writer(Kind kind) { m_body.push_back(static_cast<char>(kind)); }
  Writer& U8(uint8_t v) {
    m_body.push_back(static_cast<char>(v));
    return *this;
  }
  Writer& U16(uint16_t v) { return Le(v, 2); }
  Writer& U32(uint32_t v) { return Le(v, 4); }
  Writer& I32(int32_t v) { return Le(static_cast<uint32_t>(v), 4); }
  Writer& I64(int64_t v) { return Le(static_cast<uint64_t>(v), 8); }
  Writer& Bytes(std::string_view v) {
    U32(static_cast<uint32_t>(v.size()));
    m_body.append(v);
    return *this;
  }
  Writer& Numbers(const std::vector<int32_t>& v) {
    U32(static_cast<uint32_t>(v.size()));
    for (int32_t n : v) I32(n);
    return *this;
  }
  std::string Frame() const {
    std::string frame;
    const uint32_t n = static_cast<uint32_t>(m_body.size());
    // The count leaves out its own four bytes: a cancel, which is the kind byte alone, goes out as
    // 01 00 00 00 and that byte.
    for (int i = 0; i < 4; ++i) frame.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    return frame + m_body;
  }

 private:
  Writer& Le(uint64_t v, int bytes) {
    // U16 of 0x0102 goes out as 02 01, whatever the byte order of the machine.
    for (int i = 0; i < bytes; ++i) m_body.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  std::string m_body;
};

// Reads with a position that only moves forward. The first failure clears m_ok, after which every
// later read and Done fail too, so a Decode can chain its reads with && and end on Done.
class Reader {
 public:
  Reader(std::string_view body, Kind kind) : m_body(body) {
    m_ok = !body.empty() && body[0] == static_cast<char>(kind);
    m_at = 1;
  }
  bool U8(uint8_t* v) {
    uint64_t x;
    if (!Le(1, &x)) return false;
    *v = static_cast<uint8_t>(x);
    return true;
  }
  bool U16(uint16_t* v) {
    uint64_t x;
    if (!Le(2, &x)) return false;
    *v = static_cast<uint16_t>(x);
    return true;
  }
  bool U32(uint32_t* v) {
    uint64_t x;
    if (!Le(4, &x)) return false;
    *v = static_cast<uint32_t>(x);
    return true;
  }
  bool I32(int32_t* v) {
    uint32_t x;
    if (!U32(&x)) return false;
    *v = static_cast<int32_t>(x);
    return true;
  }
  bool I64(int64_t* v) {
    uint64_t x;
    if (!Le(8, &x)) return false;
    *v = static_cast<int64_t>(x);
    return true;
  }
  bool Bytes(std::string* v) {
    uint32_t n = 0;
    // n comes from the sender, so it is held against the bytes left before anything is copied.
    if (!U32(&n) || n > m_body.size() - m_at) return m_ok = false;
    v->assign(m_body.substr(m_at, n));
    m_at += n;
    return true;
  }
  bool Numbers(std::vector<int32_t>* v) {
    uint32_t n = 0;
    // The limit comes before resize, so a bogus count cannot claim memory.
    if (!U32(&n) || n > kMaxItems) return m_ok = false;
    v->resize(n);
    for (int32_t& x : *v)
      if (!I32(&x)) return false;
    return true;
  }
  bool Texts(std::vector<std::string>* v) {
    uint32_t n = 0;
    if (!U32(&n) || n > kMaxItems) return m_ok = false;
    v->resize(n);
    for (std::string& x : *v)
      if (!Bytes(&x)) return false;
    return true;
  }
  // Whole and nothing left over.
  bool Done() const { return m_ok && m_at == m_body.size(); }

 private:
  bool Le(int bytes, uint64_t* v) {
    // m_ok is tested first because an empty body leaves m_at at 1, and size minus position would
    // wrap around.
    if (!m_ok || m_body.size() - m_at < static_cast<size_t>(bytes)) return m_ok = false;
    *v = 0;
    for (int i = 0; i < bytes; ++i) *v |= static_cast<uint64_t>(static_cast<uint8_t>(m_body[m_at + i])) << (8 * i);
    m_at += static_cast<size_t>(bytes);
    return true;
  }
  std::string_view m_body;
  size_t m_at = 0;
  bool m_ok = false;
};

}  // namespace

std::string Encode(const Hello& m) { return Writer(Kind::kHello).U32(m.magic).U16(m.version).Frame(); }

std::string Encode(const Welcome& m) {
  return Writer(Kind::kWelcome).U16(m.version).I32(m.pid).Bytes(m.program).Bytes(m.portPath).Frame();
}

std::string EncodeRefused(const std::string& why) { return Writer(Kind::kRefused).Bytes(why).Frame(); }

std::string Encode(const Call& m) {
  Writer w(Kind::kCall);
  w.U8(static_cast<uint8_t>(m.what)).I32(m.viewMode).U32(m.umask).Numbers(m.numbers);
  // The count and then each text, the layout Reader::Texts expects.
  w.U32(static_cast<uint32_t>(m.texts.size()));
  for (const std::string& t : m.texts) w.Bytes(t);
  return w.I32(m.outputSize).Frame();
}

std::string EncodeCancel() { return Writer(Kind::kCancel).Frame(); }

std::string Encode(const Progress& m) { return Writer(Kind::kProgress).I64(m.done).I64(m.total).Frame(); }

std::string Encode(const Reply& m) {
  return Writer(Kind::kReply)
      .I32(m.returned)
      .I32(m.result)
      .Numbers(m.numbers)
      .Bytes(m.output)
      .I32(m.causeErrno)
      .Bytes(m.cause)
      .Frame();
}

std::string EncodeStatus() { return Writer(Kind::kStatus).Frame(); }

std::string Encode(const State& m) {
  return Writer(Kind::kState).I32(m.pid).Bytes(m.program).Bytes(m.portPath).I32(m.idleSeconds).I32(m.queued).Frame();
}

std::optional<Kind> KindOf(std::string_view body) {
  if (body.empty()) return std::nullopt;
  const uint8_t k = static_cast<uint8_t>(body[0]);
  // kState is the upper limit: a kind numbered above it counts as unknown until this test is
  // changed.
  if (k < static_cast<uint8_t>(Kind::kHello) || k > static_cast<uint8_t>(Kind::kState)) return std::nullopt;
  return static_cast<Kind>(k);
}

bool Decode(std::string_view body, Hello* m) {
  Reader r(body, Kind::kHello);
  return r.U32(&m->magic) && r.U16(&m->version) && r.Done();
}

bool Decode(std::string_view body, Welcome* m) {
  Reader r(body, Kind::kWelcome);
  return r.U16(&m->version) && r.I32(&m->pid) && r.Bytes(&m->program) && r.Bytes(&m->portPath) && r.Done();
}

bool DecodeRefused(std::string_view body, std::string* why) {
  Reader r(body, Kind::kRefused);
  return r.Bytes(why) && r.Done();
}

bool Decode(std::string_view body, Call* m) {
  Reader r(body, Kind::kCall);
  uint8_t what = 0;
  // The number is checked before the cast, so m->what only gets a value from 1 to kLastExport.
  if (!r.U8(&what) || what < 1 || what > kLastExport) return false;
  m->what = static_cast<Export>(what);
  return r.I32(&m->viewMode) && r.U32(&m->umask) && r.Numbers(&m->numbers) && r.Texts(&m->texts) &&
         r.I32(&m->outputSize) && m->outputSize >= 0 && static_cast<uint32_t>(m->outputSize) <= kMaxFrameBytes / 2 &&
         r.Done();
}

bool Decode(std::string_view body, Progress* m) {
  Reader r(body, Kind::kProgress);
  return r.I64(&m->done) && r.I64(&m->total) && r.Done();
}

bool Decode(std::string_view body, Reply* m) {
  Reader r(body, Kind::kReply);
  return r.I32(&m->returned) && r.I32(&m->result) && r.Numbers(&m->numbers) && r.Bytes(&m->output) &&
         r.I32(&m->causeErrno) && r.Bytes(&m->cause) && r.Done();
}

bool Decode(std::string_view body, State* m) {
  Reader r(body, Kind::kState);
  return r.I32(&m->pid) && r.Bytes(&m->program) && r.Bytes(&m->portPath) && r.I32(&m->idleSeconds) &&
         r.I32(&m->queued) && r.Done();
}

// Takes out one frame at most. False with *broken false means more bytes are needed, so one
// arrival that holds several frames takes repeated calls until false.
bool FrameSplitter::Next(std::string* body, bool* broken) {
  *broken = false;
  if (m_pending.size() < 4) return false;
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(static_cast<uint8_t>(m_pending[i])) << (8 * i);
  // An oversized length is reported at once, without waiting for that many bytes.
  if (n > kMaxFrameBytes) {
    *broken = true;
    return false;
  }
  if (m_pending.size() - 4 < n) return false;
  body->assign(m_pending, 4, n);
  // With 03 00 00 00 and five more bytes pending, three go to body, seven are erased and two stay
  // as the start of the next frame.
  m_pending.erase(0, 4 + static_cast<size_t>(n));
  return true;
}

}  // namespace vantrel::holder
