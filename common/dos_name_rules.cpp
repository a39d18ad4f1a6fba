#include "common/dos_name_rules.h"

#include <cerrno>
#include <cstring>

#include "common/cp932.h"

namespace q417 {
namespace {

// Single-byte characters a DOS name may hold besides letters, digits and half-width kana.
constexpr char kNamePunctuation[] = "!#$%&'()-@^_`{}~";

bool IsTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

bool IsNameByte(unsigned char b) {
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) return true;
  if (b >= 0xA1 && b <= 0xDF) return true;
  return b != 0 && std::strchr(kNamePunctuation, b) != nullptr;
}

int CheckPart(const std::string& part) {
  if (part.empty()) return EINVAL;
  for (size_t i = 0; i < part.size(); ++i) {
    const auto b = static_cast<unsigned char>(part[i]);
    if (IsCp932LeadByte(b)) {
      if (i + 1 >= part.size() || !IsTrailByte(static_cast<unsigned char>(part[i + 1]))) return EINVAL;
      ++i;
    } else if (!IsNameByte(b)) {
      return EINVAL;
    }
  }
  return 0;
}

}  // namespace

int DosNameError(const std::string& cp932) {
  // A dot is never the second byte of a character, so the first one splits base and extension.
  const size_t dot = cp932.find('.');
  const std::string base = cp932.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : cp932.substr(dot + 1);
  if (extension.find('.') != std::string::npos || (dot != std::string::npos && extension.empty())) return EINVAL;
  if (int error = CheckPart(base); error != 0) return error;
  if (!extension.empty()) {
    if (int error = CheckPart(extension); error != 0) return error;
  }
  return base.size() > kDosBaseBytes || extension.size() > kDosExtensionBytes ? ENAMETOOLONG : 0;
}

}  // namespace q417
