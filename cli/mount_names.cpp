#include "cli/mount_names.h"

#include <cerrno>
#include <cstring>

#include "common/cp932.h"
#include "common/device_names.h"

namespace vantrel::mount {
namespace {

// Single-byte characters a DOS name may hold besides letters, digits and half-width kana.
constexpr char kNamePunctuation[] = "!#$%&'()-@^_`{}~";

bool IsTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

bool IsNameByte(unsigned char b) {
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) return true;
  if (b >= 0xA1 && b <= 0xDF) return true;
  return b != 0 && std::strchr(kNamePunctuation, b) != nullptr;
}

// 0 when every character of the CP932 part is one DOS takes, else EINVAL.
int CheckPart(const std::string& part) {
  if (part.empty()) return EINVAL;
  for (size_t i = 0; i < part.size(); ++i) {
    const auto b = static_cast<unsigned char>(part[i]);
    if (q417::IsCp932LeadByte(b)) {
      if (i + 1 >= part.size() || !IsTrailByte(static_cast<unsigned char>(part[i + 1]))) return EINVAL;
      ++i;
    } else if (!IsNameByte(b)) {
      return EINVAL;
    }
  }
  return 0;
}

}  // namespace

std::vector<std::string> PathParts(const std::string& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at < path.size()) {
    const size_t slash = path.find('/', at);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    // Empty parts are dropped: "/a//b/" gives "a" and "b", "/" gives none.
    if (end > at) parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

NewName DeviceNameFor(const std::string& utf8) {
  NewName name;
  const auto cp932 = q417::Utf8ToCp932(utf8);
  if (!cp932) {
    name.error = EINVAL;
    return name;
  }
  // A dot is never the second byte of a character, so the first one splits base and extension.
  const size_t dot = cp932->find('.');
  const std::string base = cp932->substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : cp932->substr(dot + 1);
  if (extension.find('.') != std::string::npos || (dot != std::string::npos && extension.empty())) {
    name.error = EINVAL;
  } else if (int error = CheckPart(base); error != 0) {
    name.error = error;
  } else if (!extension.empty() && (error = CheckPart(extension)) != 0) {
    name.error = error;
  } else if (base.size() > kMaxBaseBytes || extension.size() > kMaxExtensionBytes) {
    name.error = ENAMETOOLONG;
  } else {
    name.cp932 = q417::FoldedName(*cp932);
  }
  return name;
}

std::string FoldedShownName(const std::string& utf8) {
  std::string folded = utf8;
  for (char& c : folded)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return folded;
}

bool SameName(const std::string& a, const std::string& b) { return FoldedShownName(a) == FoldedShownName(b); }

// Showable rules out "." and "..", which also start with a dot.
bool IsPcTemporary(const std::string& utf8) { return !utf8.empty() && utf8[0] == '.' && Showable(utf8); }

bool Showable(const std::string& utf8) {
  return !utf8.empty() && utf8 != "." && utf8 != ".." && utf8.find('/') == std::string::npos;
}

}  // namespace vantrel::mount
