// The DOS 8.3 rule for a name the device is to store, on its CP932 bytes: a base of 1 to 8
// bytes, optionally a dot and 1 to 3 more, of letters, digits, half-width kana, double-byte
// characters and the punctuation DOS allows.
#pragma once

#include <cstddef>
#include <string>

namespace q417 {

constexpr size_t kDosBaseBytes = 8;
constexpr size_t kDosExtensionBytes = 3;

// 0 when the device takes the name; ENAMETOOLONG for a base or extension too long; EINVAL
// for a second dot, an empty part, a broken double-byte character or one DOS refuses.
int DosNameError(const std::string& cp932);

}  // namespace q417
