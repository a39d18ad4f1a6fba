// DOS date and time against the host's clock and file times. DOS times are local time.
#pragma once

#include <ctime>
#include <cstdint>

#include "link/dos_time.h"

namespace vsim {

// Clamped to what DOS can hold: 1980-01-01 00:00:00 to 2107-12-31 23:59:58.
q417::DosDateTime DosFromHost(time_t t);
time_t HostFromDos(uint16_t date, uint16_t time);
q417::DosDateTime HostNow();

}  // namespace vsim
