/*
 * Splits kernel paths into names and decides by text alone which names can go to the device.
 * DeviceNameFor converts and checks a name, and CacheOnlyName builds on its verdict, so a name it
 * refuses counts as cache-only. No state is kept between calls.
 */
#include "mount/mount_names.h"

#include <algorithm>
#include <cerrno>

#include "cli/device_names.h"
#include "cli/name_escaping.h"
#include "common/cp932.h"
#include "common/device_names.h"
#include "common/dos_name_rules.h"

namespace vantrel::mount {

std::vector<std::string> PathParts(const std::string& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at < path.size()) {
    const size_t slash = path.find('/', at);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    // Repeated and trailing slashes leave no empty part: "/A//B/" gives "A" and "B".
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
  name.error = q417::DosNameError(*cp932);
  // Filled only for an accepted name, so cp932 stays empty whenever error is set.
  if (name.error == 0) name.cp932 = q417::FoldedName(*cp932);
  return name;
}

bool SameName(const std::string& a, const std::string& b) { return AsciiUpper(a) == AsciiUpper(b); }

bool CacheOnlyName(const std::string& utf8) {
  // Comes first so that utf8[0] below is read from a non-empty name.
  if (!Showable(utf8)) return false;
  if (utf8[0] == '.' || DeviceNameFor(utf8).error != 0) return true;
  // mkstemp fills the last six of perl's eight X's: a DOS name, though it must not reach DOS.
  constexpr size_t kPerlTemporaryBytes = 8;
  // "XXab12Cd" matches, "xxab12Cd" does not.
  return utf8.size() == kPerlTemporaryBytes && utf8.rfind("XX", 0) == 0 &&
         std::all_of(utf8.begin(), utf8.end(),
                     [](char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); });
}

bool Showable(const std::string& utf8) {
  return !utf8.empty() && utf8 != "." && utf8 != ".." && utf8.find('/') == std::string::npos;
}

bool SafeToShow(const std::string& cp932, const std::string& shown) {
  return Decodable(cp932) && !NeedsEscaping(shown);
}

}  // namespace vantrel::mount
