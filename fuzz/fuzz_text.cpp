// Device text on the PC: CP932 decoding (a damaged name still decodes, to valid UTF-8) and
// encoding back, and the escaping of names for a terminal and for JSON, which must leave no
// control character and nothing that is not UTF-8.
#include <cctype>
#include <cstdint>
#include <string>

#include "cli/name_escaping.h"
#include "common/cp932.h"
#include "common/device_names.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/utf8_check.h"

namespace {

// A JSON string as RFC 8259 has it: quotes around, escapes that exist, no raw control byte.
bool IsJsonString(const std::string& s) {
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x20 || b == '"') return false;
    if (b != '\\') continue;
    if (++i + 1 >= s.size()) return false;
    const char e = s[i];
    if (e == 'u') {
      if (i + 4 >= s.size() - 1) return false;
      for (int k = 1; k <= 4; ++k)
        if (!std::isxdigit(static_cast<unsigned char>(s[i + k]))) return false;
      i += 4;
    } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
      return false;
    }
  }
  return q417::fuzzing::IsUtf8(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  const std::string decoded = q417::Cp932ToUtf8(bytes);
  FUZZ_CHECK(q417::fuzzing::IsUtf8(decoded));
  if (q417::Decodable(bytes)) {
    // Every character decoded has a CP932 form, and that form decodes to it again.
    const auto encoded = q417::Utf8ToCp932(decoded);
    FUZZ_CHECK(encoded.has_value());
    FUZZ_CHECK(q417::Cp932ToUtf8(*encoded) == decoded);
  }
  if (const auto encoded = q417::Utf8ToCp932(bytes)) {
    FUZZ_CHECK(q417::fuzzing::IsUtf8(bytes));
    FUZZ_CHECK(q417::Cp932ToUtf8(*encoded) == bytes);
  }

  for (const std::string& text : {bytes, decoded}) {
    const std::string escaped = vantrel::EscapedText(text);
    FUZZ_CHECK(q417::fuzzing::IsUtf8(escaped, false));
    FUZZ_CHECK(vantrel::NeedsEscaping(text) == (escaped != text));
    FUZZ_CHECK(IsJsonString(vantrel::JsonString(text)));
  }
  return 0;
}
