// DOS 8.3 names on the PC side: whether a name fits the device, and the short name a longer
// one is stored under (LONGFI~1.TXT), as DOS itself makes them. Names are CP932 bytes; a
// double-byte character is never split.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/dos_name_rules.h"

namespace vantrel {

// The rule, for messages.
constexpr const char kDosNameRule[] =
    "device names are 8.3: at most 8 characters, a dot, at most 3 characters, of letters, digits and !#$%&'()-@^_`{}~";

// A name the device takes as it is (its letters are upper-cased there).
using q417::IsDosName;

// The short name for a name that is not 8.3: the first six characters DOS allows of its base,
// upper-cased, "~N", and the first three of its extension (LongFileName.txt, 1:
// LONGFI~1.TXT). The base is cut further for a larger N, so the name stays 8.3; nullopt for N
// out of 1..999999.
std::optional<std::string> ShortName(const std::string& cp932, int n);

// The first ShortName that `taken` (given the upper-cased candidate) does not refuse; nullopt
// when every number is taken.
std::optional<std::string> FreeShortName(const std::string& cp932,
                                         const std::function<bool(const std::string&)>& taken);

}  // namespace vantrel
