// The DOS 8.3 rules on CP932 bytes: names, patterns and their matching, and the short names
// made for longer PC names. Input: a number byte, then a pattern and a name split at the
// first zero byte.
#include <cstdint>
#include <set>
#include <string>

#include "cli/dos_short_names.h"
#include "common/dos_name_rules.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int number = data[0] % 16 == 0 ? 999990 + data[0] % 20 : data[0] % 16;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t zero = rest.find('\0');
  const std::string pattern = rest.substr(0, zero);
  const std::string name = zero == std::string::npos ? rest : rest.substr(zero + 1);

  for (const std::string& s : {pattern, name}) {
    for (size_t at = 0; at < s.size(); ++at) FUZZ_CHECK(q417::DosCharLength(s, at) <= 2);
    const std::string upper = q417::DosUpper(s);
    FUZZ_CHECK(upper.size() == s.size());
    FUZZ_CHECK(q417::DosUpper(upper) == upper);
    if (q417::IsDosName(s)) {
      FUZZ_CHECK(q417::IsDosPattern(s));
      FUZZ_CHECK(!q417::HasDosWildcards(s));
      FUZZ_CHECK(q417::DosNameError(s) == 0);
      FUZZ_CHECK(q417::IsDosName(upper));
      FUZZ_CHECK(q417::DosPatternMatches(s, s));
      FUZZ_CHECK(q417::DosPatternMatches(upper, s));
      FUZZ_CHECK(q417::DosPatternMatches("*", s));
      FUZZ_CHECK(q417::DosPatternMatches("*.*", s));
    }
  }
  if (q417::IsDosPattern(pattern)) (void)q417::DosPatternMatches(pattern, name);

  if (const auto shortName = vantrel::ShortName(name, number)) {
    FUZZ_CHECK(q417::IsDosName(*shortName));
    FUZZ_CHECK(q417::DosUpper(*shortName) == *shortName);
  }
  // The first few numbers taken: the next free one, still a name.
  std::set<std::string> taken;
  const auto free = vantrel::FreeShortName(name, [&](const std::string& candidate) {
    if (taken.size() >= static_cast<size_t>(number % 8)) return false;
    taken.insert(candidate);
    return true;
  });
  if (free) {
    FUZZ_CHECK(q417::IsDosName(*free));
    FUZZ_CHECK(taken.count(q417::DosUpper(*free)) == 0);
  }
  return 0;
}
