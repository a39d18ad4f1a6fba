// DOS 8.3 names as CP932 byte strings: the rules shared with the PC side
// (common/dos_name_rules.h), under the names the emulator uses. Letters are upper-cased when a
// name is stored, as DOS does, so comparing stored names is comparing bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/cp932.h"
#include "common/dos_name_rules.h"

namespace vsim {

constexpr size_t kNameBaseSize = q417::kDosBaseBytes;
constexpr size_t kNameExtensionSize = q417::kDosExtensionBytes;

inline bool IsLeadByte(uint8_t b) { return q417::IsCp932LeadByte(b); }
inline bool IsTrailByte(uint8_t b) { return q417::IsCp932TrailByte(b); }
inline size_t CharLength(std::string_view text, size_t at) { return q417::DosCharLength(text, at); }
inline bool IsValidName(std::string_view name) { return q417::IsDosName(name); }
inline bool IsValidPattern(std::string_view pattern) { return q417::IsDosPattern(pattern); }
inline bool HasWildcards(std::string_view name) { return q417::HasDosWildcards(name); }
inline std::string UpperName(std::string_view name) { return q417::DosUpper(name); }
inline bool MatchesPattern(std::string_view pattern, std::string_view name) {
  return q417::DosPatternMatches(pattern, name);
}

}  // namespace vsim
