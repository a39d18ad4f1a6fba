/*
 * Builds names for temporary files that record which process on which host made them, and removes
 * those whose maker is gone. PartialName writes the fields and ParsePartialName reads them back,
 * insisting on the same order and number formats, so the two must change together.
 * SweepDeadPartials parses each name in a folder and deletes a file only when the host matches,
 * the process is no longer alive and the file is a regular one of the same user.
 */
#include "common/partial_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>

namespace q417 {
namespace {

constexpr std::string_view kMark = ".part-";
constexpr size_t kTagDigits = 8;  // host tag and nonce, hex
// 6 + 8 + 1 + 10 + 1 + 20 + 1 + 8 = 55 bytes, with room for a ten-digit process id and a
// twenty-digit start time. With the leading dot and a NAME_MAX of 255, 199 bytes remain for the
// base.
constexpr size_t kLongestSuffix = kMark.size() + kTagDigits + 1 + 10 + 1 + 20 + 1 + kTagDigits;
constexpr size_t kNameMax = NAME_MAX;

std::string Hex(uint32_t value) {
  char text[kTagDigits + 1];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

bool ParseHex(std::string_view text, uint32_t* value) {
  if (text.size() != kTagDigits) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return std::from_chars(text.data(), text.data() + text.size(), *value, 16).ec == std::errc();
}

template <class Number>
bool ParseDecimal(std::string_view text, Number* value) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Cuts UTF-8 text to at most n bytes without splitting a character.
std::string Shortened(const std::string& text, size_t n) {
  if (text.size() <= n) return text;
  // Moves back until the first dropped byte starts a character: for "a" followed by a two-byte
  // character, a limit of 2 keeps just "a".
  size_t cut = n;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

}  // namespace

uint32_t ThisHostTag() {
  static const uint32_t tag = [] {
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    uint32_t hash = 2166136261u;  // FNV-1a
    for (const char* p = host; *p; ++p) hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
    return hash;
  }();
  return tag;
}

std::string PartialName(const std::string& base, uint32_t nonce) {
  const ProcessId self = ProcessId::Self();
  return "." + Shortened(base, kNameMax - 1 - kLongestSuffix) + std::string(kMark) + Hex(ThisHostTag()) + "-" +
         std::to_string(self.pid) + "-" + std::to_string(self.startTime) + "-" + Hex(nonce);
}

std::optional<PartialOwner> ParsePartialName(std::string_view name) {
  if (name.size() < 2 || name[0] != '.') return std::nullopt;
  // The last mark counts, since the base name may itself contain ".part-".
  const size_t mark = name.rfind(kMark);
  if (mark == std::string_view::npos || mark < 2) return std::nullopt;
  std::string_view rest = name.substr(mark + kMark.size());
  std::string_view fields[4];
  for (int i = 0; i < 3; ++i) {
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    fields[i] = rest.substr(0, dash);
    rest.remove_prefix(dash + 1);
  }
  fields[3] = rest;
  PartialOwner owner;
  uint32_t nonce = 0;
  if (!ParseHex(fields[0], &owner.host) || !ParseDecimal(fields[1], &owner.process.pid) ||
      !ParseDecimal(fields[2], &owner.process.startTime) || !ParseHex(fields[3], &nonce) || owner.process.pid <= 0)
    return std::nullopt;
  return owner;
}

void SweepDeadPartials(const std::string& folder) {
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  // On success the DIR owns dirFd, and closedir closes it.
  DIR* dir = ::fdopendir(dirFd);
  if (!dir) {
    ::close(dirFd);
    return;
  }
  const uid_t me = ::geteuid();
  while (const dirent* entry = ::readdir(dir)) {
    const auto owner = ParsePartialName(entry->d_name);
    // A process id from another host says nothing here, so that host's files in a shared folder
    // are left alone.
    if (!owner || owner->host != ThisHostTag() || owner->process.Alive()) continue;
    struct stat st {};
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != me) continue;
    ::unlinkat(dirFd, entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace q417
