#include "cli/device_names.h"

#include <algorithm>

#include "platform/cp932.h"

namespace vantrel {

std::optional<std::string> DevicePath(const std::string& utf8) {
  // Replaced before encoding: in CP932 a second byte may be 0x5C itself.
  std::string native = utf8;
  std::replace(native.begin(), native.end(), '/', '\\');
  return q417::Utf8ToCp932(native);
}

std::string ShownName(const std::string& cp932) { return q417::Cp932ToUtf8(cp932); }

std::string LastPart(const std::string& utf8Path) {
  std::string path = utf8Path;
  std::replace(path.begin(), path.end(), '/', '\\');
  while (!path.empty() && path.back() == '\\') path.pop_back();
  const size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string JoinDevice(const std::string& parent, const std::string& child) {
  if (parent.empty()) return child;
  const char last = parent.back();
  if (last == '\\' || last == '/' || last == ':') return parent + child;
  return parent + "\\" + child;
}

}  // namespace vantrel
