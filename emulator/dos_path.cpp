/*
 * Splits a path in one pass after taking off drive and root mark, gathering characters into a part
 * until a separator closes it. A failure can leave path half filled.
 */
#include "emulator/dos_path.h"

#include "common/dos_name_rules.h"
#include "emulator/reply.h"

namespace vsim {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

uint16_t ParseDosPath(std::string_view text, DosPath& path) {
  path = DosPath{};
  // A letter is never a lead byte, and ':' never a second byte: this is a drive.
  if (text.size() >= 2 && text[1] == ':' && IsAsciiLetter(text[0])) {
    if (text[0] != 'A' && text[0] != 'a') return status::kInvalidDrive;
    text.remove_prefix(2);
  }
  if (!text.empty() && text[0] == '\\') {
    path.absolute = true;
    text.remove_prefix(1);
  }
  // "A:" and "\" both end here with no parts; absolute tells them apart.
  if (text.empty()) return status::kOk;
  std::string part;
  for (size_t at = 0; at < text.size();) {
    const size_t n = q417::DosCharLength(text, at);
    if (n == 0) return status::kPathNotFound;
    // A double-byte character can have 0x5C as its second byte, which is no separator.
    if (n == 1 && text[at] == '\\') {
      if (part.empty()) return status::kPathNotFound;
      path.parts.push_back(std::move(part));
      // A moved-from string has unspecified contents, so it is emptied before reuse.
      part.clear();
    } else {
      part.append(text.substr(at, n));
    }
    at += n;
  }
  if (part.empty()) return status::kPathNotFound;
  path.parts.push_back(std::move(part));
  return status::kOk;
}

}  // namespace vsim
