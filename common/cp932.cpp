#include "common/cp932.h"

#include <cerrno>
#include <iconv.h>

namespace q417 {
namespace {

constexpr char kCp932[] = "CP932";  // glibc's CP932 keeps 0x5C a backslash, unlike SHIFT_JIS
constexpr char kUtf8[] = "UTF-8";
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// One conversion descriptor per call: iconv_t carries shift state and is not thread-safe.
class Converter {
 public:
  Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~Converter() {
    if (Ok()) iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's failure value is (iconv_t)-1.
  bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

  // Converts as much of in as it can, appending to out; leaves in at the first byte it
  // could not convert. Returns errno of the stop, 0 when all of in was converted.
  int Convert(std::string_view& in, std::string& out) {
    char buffer[256];
    while (!in.empty()) {
      char* src = const_cast<char*>(in.data());
      size_t srcLeft = in.size();
      char* dst = buffer;
      size_t dstLeft = sizeof buffer;
      const size_t rc = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
      const int error = rc == static_cast<size_t>(-1) ? errno : 0;
      out.append(buffer, static_cast<size_t>(dst - buffer));
      in.remove_prefix(in.size() - srcLeft);
      if (error != 0 && error != E2BIG) return error;
    }
    return 0;
  }

 private:
  iconv_t m_cd;
};

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
  Converter converter(kUtf8, kCp932);
  std::string out;
  if (!converter.Ok()) {
    for (size_t i = 0; i < cp932.size(); ++i) out += kReplacement;
    return out;
  }
  while (converter.Convert(cp932, out) != 0) {
    out += kReplacement;
    cp932.remove_prefix(1);
  }
  return out;
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8, LookAlikes lookAlikes) {
  Converter converter(kCp932, kUtf8);
  std::string out;
  const std::string_view text = utf8;
  if (!converter.Ok() || converter.Convert(utf8, out) != 0) return std::nullopt;
  // glibc maps some characters one way only (U+00A3 to the full-width pound, U+301C to the
  // full-width tilde): the device would store, and list, another name than the one given.
  if (lookAlikes == LookAlikes::kRefused && Cp932ToUtf8(out) != text) return std::nullopt;
  return out;
}

}  // namespace q417
