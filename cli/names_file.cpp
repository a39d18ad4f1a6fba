/*
 * Keeps a two-way index between device paths and PC paths and turns it to and from tab-separated
 * text. Load reads the folder's file and passes it to Parse, which checks each line with ParseLine
 * and stores it through Set. Between Load and Save a run reports its work through Set, Keep and
 * Walked, because Save first drops records under a walked parent that were neither set nor kept.
 * Save then renders the rest with Text and replaces the file only if that differs from m_loaded.
 * m_byDevice and m_pcToDevice must change together, which Set, Drop and PruneUnseen see to.
 */
#include "cli/names_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cli/device_names.h"
#include "cli/dos_short_names.h"
#include "cli/local_files.h"
#include "common/cp932.h"
#include "common/pc_cause.h"

namespace vantrel {
namespace {

constexpr char kHeader[] = "# vantrel names 1\n";
// A device holds at most a few thousand files; a file far beyond these is no names file.
constexpr size_t kMaxFileBytes = 8u << 20;
constexpr size_t kMaxLineBytes = 4096;
constexpr size_t kMaxRecords = 200000;
// A device path is at most DOS's 64 bytes; a PC path is kept within a line.
constexpr size_t kMaxDevicePath = 260;

// Tab and newline separate fields and records, so neither may appear raw in a path. The unsigned
// copy b matters: with a signed char, UTF-8 bytes from 0x80 up would be negative, pass the < 0x20
// test and be escaped.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (b < 0x20 || b == 0x7F) {
      // Backslash, x, two digits and the terminating NUL: byte 0x1B becomes \x1B.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes Escaped. False for a lone backslash at the end, an unknown escape or bad hex digits; out
// then holds only the part decoded so far.
bool Unescaped(const std::string& field, std::string& out) {
  out.clear();
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      out += field[i];
      continue;
    }
    if (++i >= field.size()) return false;
    switch (field[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 'x': {
        // The bounds tests turn a cut-off escape into -1, the same as a bad digit. \x1B gives 1 *
        // 16 + 11 = 27.
        const int hi = i + 1 < field.size() ? HexDigit(field[i + 1]) : -1;
        const int lo = i + 2 < field.size() ? HexDigit(field[i + 2]) : -1;
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// Keeps empty parts, so "a//b" gives "a", "" and "b", and an empty text gives one empty part.
// SafeRelative needs this to refuse leading, doubled and trailing slashes, and ParseLine to count
// fields exactly.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// A relative path whose every part names something inside the folder.
bool SafeRelative(const std::string& path) {
  // A NUL, which \x00 can produce, would end the path early once it is passed on as a C string.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  for (const std::string& part : Split(path, '/'))
    if (part.empty() || part == "." || part == "..") return false;
  return true;
}

bool DevicePathFits(const std::string& path) {
  if (!SafeRelative(path)) return false;
  // The limit counts CP932 bytes, not UTF-8 ones; a kanji usually takes three bytes in UTF-8 but
  // two here.
  const auto cp932 = q417::Utf8ToCp932(path);
  if (!cp932 || cp932->size() > kMaxDevicePath) return false;
  for (const std::string& part : Split(path, '/')) {
    const auto name = q417::Utf8ToCp932(part);
    if (!name || !IsDosName(*name)) return false;
  }
  return true;
}

bool ParseWord(const std::string& text, uint16_t& value) {
  if (text.size() != 4) return false;
  unsigned v = 0;
  for (const char c : text) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    v = v * 16 + static_cast<unsigned>(d);
  }
  value = static_cast<uint16_t>(v);
  return true;
}

bool ParseSize(const std::string& text, uint32_t& value) {
  // Ten digits are enough for 4294967295, and they keep v far below the uint64_t limit, so the
  // range test below sees the true value.
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > UINT32_MAX) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// One record from a line; "" or why not.
std::string ParseLine(const std::string& line, NamesRecord& record) {
  // On failure record may be partly filled, so the caller must discard it.
  if (line.size() > kMaxLineBytes) return "longer than " + std::to_string(kMaxLineBytes) + " bytes";
  const std::vector<std::string> fields = Split(line, '\t');
  if (fields.size() != 6) return "not six fields";
  if (fields[0] != "f" && fields[0] != "d") return "kind is not f or d";
  record.directory = fields[0] == "d";
  if (!Unescaped(fields[1], record.devicePath) || !DevicePathFits(record.devicePath))
    return "no device path of 8.3 names";
  if (!Unescaped(fields[2], record.pcPath) || !SafeRelative(record.pcPath)) return "no PC path inside the folder";
  if (!ParseSize(fields[3], record.size) || !ParseWord(fields[4], record.date) || !ParseWord(fields[5], record.time))
    return "size, date or time unreadable";
  return {};
}

// "A/B/C.TXT" gives "A/B"; a name without a slash gives "", which is how the top level has to be
// passed to Walked as well.
std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Keys of m_byDevice, entries of m_seen and walked device parents all go through this folding; a
// raw path compared with them could miss.
std::string DeviceKey(const std::string& devicePath) { return AsciiUpper(devicePath); }

}  // namespace

// rfind from position 0 tests only the start of the name, so the temporaries Save makes, with a
// dot and six characters appended, match too.
bool IsNamesFileName(const std::string& name) { return name.rfind(kNamesFileName, 0) == 0; }

bool NamesOfOneFile(const std::string& deviceName, const std::string& pcName) {
  if (AsciiUpper(deviceName) == AsciiUpper(pcName)) return true;
  const auto device = q417::Utf8ToCp932(deviceName);
  const auto pc = q417::Utf8ToCp932(pcName);
  // A PC name that is already a DOS name needs no short form, so only the case-insensitive match
  // above can pair it.
  if (!device || !pc || IsDosName(*pc)) return false;
  const size_t tilde = device->rfind('~');
  if (tilde == std::string::npos) return false;
  // atoi stops at the dot: for LONGNA~1.TXT it reads 1. The short name is then built again with
  // that same number and compared, rather than trying numbers in turn.
  const int n = std::atoi(device->c_str() + tilde + 1);
  const auto made = ShortName(*pc, n);
  return made && *made == FoldedName(*device);
}

void NamesFile::Load(const std::string& folder, std::string* warning) {
  warning->clear();
  const std::string path = JoinLocal(folder, kNamesFileName);
  // Not through a link: the file is the folder's own.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  // A missing file is normal and stays silent. A symbolic link fails here because of O_NOFOLLOW
  // and gets the warning. O_NONBLOCK keeps a FIFO of this name from blocking the open; the S_ISREG
  // test then refuses it.
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR)
      *warning = "cannot read " + path + ": " + q417::ErrnoText(errno) + "; not used";
    return;
  }
  struct stat st {};
  std::string text;
  bool readable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= kMaxFileBytes;
  if (readable) {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        readable = n == 0;
        break;
      }
      text.append(buffer, static_cast<size_t>(n));
      // Checked again because the file may have grown since fstat.
      if (text.size() > kMaxFileBytes) {
        readable = false;
        break;
      }
    }
  }
  ::close(fd);
  if (!readable) {
    *warning = path + " is not a names file of at most " + std::to_string(kMaxFileBytes >> 20) + " MiB; not used";
    return;
  }
  std::string problem;
  const int leftOut = Parse(text, &problem);
  if (leftOut > 0)
    *warning =
        path + ": " + std::to_string(leftOut) + (leftOut == 1 ? " line" : " lines") + " left out (" + problem + ")";
  // Rendered from the records instead of keeping the bytes read, so differences in comments or
  // line order alone do not make Save rewrite the file.
  m_loaded = Text();
}

int NamesFile::Parse(const std::string& text, std::string* firstProblem) {
  int leftOut = 0;
  int number = 0;
  // number also counts blank and comment lines, so the reported line matches what an editor shows.
  const auto leaveOut = [&](const std::string& why) {
    if (leftOut++ == 0) *firstProblem = "line " + std::to_string(number) + ": " + why;
  };
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (line.empty() || line[0] == '#') continue;
    NamesRecord record;
    const std::string why = ParseLine(line, record);
    if (!why.empty()) {
      leaveOut(why);
      continue;
    }
    if (m_byDevice.size() >= kMaxRecords) {
      leaveOut("more than " + std::to_string(kMaxRecords) + " records");
      continue;
    }
    // Two records of one name: neither can be told right, the first is kept.
    if (ByDevice(record.devicePath) || ByPc(record.pcPath)) {
      leaveOut("a path that an earlier line has");
      continue;
    }
    Set(record);
  }
  // Set marked every loaded record as seen. Without this, PruneUnseen would find nothing to remove
  // in this run.
  m_seen.clear();
  return leftOut;
}

// The map's key order makes the text depend only on the records, not on the order they were set
// in; Save's comparison relies on that.
std::string NamesFile::Text() const {
  std::string text = kHeader;
  text += "# kind\tdevice path\tPC path\tsize\tDOS date\tDOS time\n";
  for (const auto& [key, r] : m_byDevice) {
    // The longest stamp is 22 characters (ten size digits, two words of four, three tabs, a
    // newline) plus the NUL.
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "\t%u\t%04X\t%04X\n", static_cast<unsigned>(r.size), r.date, r.time);
    text += std::string(r.directory ? "d" : "f") + "\t" + Escaped(r.devicePath) + "\t" + Escaped(r.pcPath) + stamp;
  }
  return text;
}

bool NamesFile::Save(const std::string& folder, std::string* error) {
  PruneUnseen();
  // An old folder gets the file once it has something to say.
  if (m_byDevice.empty() && m_loaded.empty()) return true;
  // After a successful Load m_loaded holds at least the header, so a record set that has become
  // empty is still written out.
  const std::string text = Text();
  if (text == m_loaded) return true;
  const std::string path = JoinLocal(folder, kNamesFileName);
  // Made in the same folder so that rename stays within one file system and replaces the old file
  // in one step.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot write " + path + ": " + q417::ErrnoText(errno);
    return false;
  }
  size_t done = 0;
  bool ok = true;
  while (ok && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  // Keeps the first error, since close and unlink may overwrite errno. fsync comes before rename
  // so that the name does not move to data that has not reached the disk.
  int saved = errno;
  if (ok && ::fsync(fd) != 0) ok = false, saved = errno;
  if (::close(fd) != 0 && ok) ok = false, saved = errno;
  if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) ok = false, saved = errno;
  if (!ok) {
    ::unlink(temporary.c_str());
    *error = "cannot write " + path + ": " + q417::ErrnoText(saved);
    return false;
  }
  m_loaded = text;
  return true;
}

// The pointer leads into m_byDevice and ends when that record is replaced or pruned.
const NamesRecord* NamesFile::ByDevice(const std::string& devicePath) const {
  const auto it = m_byDevice.find(DeviceKey(devicePath));
  return it == m_byDevice.end() ? nullptr : &it->second;
}

const NamesRecord* NamesFile::ByPc(const std::string& pcPath) const {
  const auto it = m_pcToDevice.find(pcPath);
  return it == m_pcToDevice.end() ? nullptr : ByDevice(it->second);
}

void NamesFile::Drop(const std::string& deviceKey) {
  const auto it = m_byDevice.find(deviceKey);
  if (it == m_byDevice.end()) return;
  // Set may pass a key stored in m_pcToDevice, and this erase destroys it. deviceKey must not be
  // read afterwards, which is why the next erase goes by iterator.
  m_pcToDevice.erase(it->second.pcPath);
  m_byDevice.erase(it);
}

// Clears both sides first to keep the pairing one to one. With A.TXT-a.txt and B.TXT-b.txt held,
// setting A.TXT-b.txt removes both and leaves the new pair. record must not refer to an entry of
// this map, as Drop would destroy it before the copy.
void NamesFile::Set(const NamesRecord& record) {
  const std::string key = DeviceKey(record.devicePath);
  if (const auto pc = m_pcToDevice.find(record.pcPath); pc != m_pcToDevice.end()) Drop(pc->second);
  Drop(key);
  m_byDevice[key] = record;
  m_pcToDevice[record.pcPath] = key;
  m_seen.insert(key);
}

void NamesFile::Keep(const NamesRecord& record) { m_seen.insert(DeviceKey(record.devicePath)); }

void NamesFile::Walked(bool deviceSide, const std::string& parentPath) {
  (deviceSide ? m_walkedDevice : m_walkedPc).insert(deviceSide ? DeviceKey(parentPath) : parentPath);
}

void NamesFile::PruneUnseen() {
  for (auto it = m_byDevice.begin(); it != m_byDevice.end();) {
    // One walked side is enough, and only the immediate parent counts: walking DOCS on the device
    // says nothing about DOCS/SUB/C.TXT. Records under folders not visited stay, so a partial run
    // does not lose them.
    const bool walked = m_walkedDevice.count(Parent(it->first)) || m_walkedPc.count(Parent(it->second.pcPath));
    if (walked && !m_seen.count(it->first)) {
      m_pcToDevice.erase(it->second.pcPath);
      it = m_byDevice.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace vantrel
