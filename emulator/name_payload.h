// Names as requests carry them. A one-name payload is the name's bytes alone; a two-name
// payload is two 16-bit lengths, each counting its NUL, then both names with their NULs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vsim {

// 0; kInvalidData for a NUL inside the name; kPathNotFound for an empty name (unless
// allowEmpty) or one longer than maxLength.
uint16_t ReadOneName(const std::vector<uint8_t>& payload, size_t maxLength, bool allowEmpty, std::string& name);

// 0; kInvalidData when the lengths and the payload do not agree or a NUL is missing or
// early; kPathNotFound for an empty name or one longer than maxLength.
uint16_t ReadTwoNames(const std::vector<uint8_t>& payload, size_t maxLength, std::string& first, std::string& second);

}  // namespace vsim
