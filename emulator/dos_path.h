// A device path split into its parts: optional drive "A:", a leading backslash for the
// root, then names separated by single-byte backslashes ("." and ".." included).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vsim {

struct DosPath {
  bool absolute = false;
  // Nothing at all names the directory the path starts from.
  std::vector<std::string> parts;
};

// 0, kInvalidDrive for a drive other than A:, kPathNotFound for an empty part (a doubled or
// trailing backslash) or a lead byte without its second byte. The parts themselves are
// checked where they are used: what is valid depends on the op.
uint16_t ParseDosPath(std::string_view text, DosPath& path);

}  // namespace vsim
