#include "common/device_names.h"

#include <algorithm>

#include "common/cp932.h"

namespace q417 {

std::optional<std::string> DevicePath(const std::string& utf8) {
  // Replaced before encoding: in CP932 a second byte may be 0x5C itself.
  std::string native = utf8;
  std::replace(native.begin(), native.end(), '/', '\\');
  return Utf8ToCp932(native);
}

std::string ShownName(const std::string& cp932) { return Cp932ToUtf8(cp932); }

std::string LastPart(const std::string& utf8Path) {
  std::string path = utf8Path;
  std::replace(path.begin(), path.end(), '/', '\\');
  while (!path.empty() && path.back() == '\\') path.pop_back();
  const size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

namespace {

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";

}  // namespace

bool EndsInSeparator(const std::string& cp932) {
  bool lastIsSeparator = false;
  for (size_t i = 0; i < cp932.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(cp932[i]);
    lastIsSeparator = b == '\\' || b == ':';
    if (IsCp932LeadByte(b)) {
      lastIsSeparator = false;
      // Skips the second half: 0x95 0x5C is one character, so a path ending in it has no separator
      // there.
      ++i;
    }
  }
  return lastIsSeparator;
}

std::string JoinCp932(const std::string& parent, const std::string& child) {
  if (parent.empty()) return child;
  return EndsInSeparator(parent) ? parent + child : parent + "\\" + child;
}

std::string FoldedName(const std::string& cp932) {
  std::string folded = cp932;
  for (size_t i = 0; i < folded.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(folded[i]);
    if (IsCp932LeadByte(b)) {
      // A second byte can lie in a..z, and changing it would make another character.
      ++i;
    } else if (b >= 'a' && b <= 'z') {
      folded[i] = static_cast<char>(b - 'a' + 'A');
    }
  }
  return folded;
}

bool Decodable(const std::string& cp932) { return ShownName(cp932).find(kReplacementCharacter) == std::string::npos; }

std::string JoinDevice(const std::string& parent, const std::string& child) {
  if (parent.empty()) return child;
  const char last = parent.back();
  if (last == '\\' || last == '/' || last == ':') return parent + child;
  return parent + "\\" + child;
}

}  // namespace q417
