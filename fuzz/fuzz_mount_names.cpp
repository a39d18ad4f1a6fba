// The mount's names: kernel paths taken apart, PC names turned into device names (which must
// then be names the device takes, upper-cased as DOS stores them), and DOS comparison.
// Input: two UTF-8 texts split at the first zero byte.
#include <cstdint>
#include <string>

#include "common/dos_name_rules.h"
#include "fuzz/fuzz_check.h"
#include "mount/mount_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string all(reinterpret_cast<const char*>(data), size);
  const size_t zero = all.find('\0');
  const std::string a = all.substr(0, zero);
  const std::string b = zero == std::string::npos ? std::string() : all.substr(zero + 1);

  for (const std::string& part : vantrel::mount::PathParts(a)) {
    FUZZ_CHECK(!part.empty());
    FUZZ_CHECK(part.find('/') == std::string::npos);
  }
  for (const std::string& s : {a, b}) {
    const vantrel::mount::NewName n = vantrel::mount::DeviceNameFor(s);
    if (n.error == 0) {
      FUZZ_CHECK(q417::IsDosName(n.cp932));
      FUZZ_CHECK(q417::DosUpper(n.cp932) == n.cp932);
    }
    // A name the mount keeps on the device is one the device takes.
    if (vantrel::mount::Showable(s) && !vantrel::mount::CacheOnlyName(s)) FUZZ_CHECK(n.error == 0);
    FUZZ_CHECK(vantrel::mount::SameName(s, s));
    if (vantrel::mount::Showable(s)) FUZZ_CHECK(s.find('/') == std::string::npos && !s.empty());
  }
  FUZZ_CHECK(vantrel::mount::SameName(a, b) == vantrel::mount::SameName(b, a));
  return 0;
}
