// The device's 512-byte system parameter file. Its contents mean nothing to the emulator.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "link/protocol.h"

namespace vsim {

using SystemFile = std::array<uint8_t, q417::kSysFileSize>;

// What a new device holds: the text "TAMRIX SYSTEM FILE", NUL bytes up to offset 32, then
// 0xFF up to the end (erased flash).
SystemFile DefaultSystemFile();

// A host file of exactly 512 bytes; false with the reason otherwise.
bool LoadSystemFile(const std::string& path, SystemFile& file, std::string* error);

}  // namespace vsim
