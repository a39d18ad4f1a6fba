// DOS date and time against the host's clock and file times. DOS times are local time.
#pragma once

#include <ctime>
#include <cstdint>

#include "common/dos_time.h"

namespace vsim {

// The host's clock now, as DOS holds it.
q417::DosDateTime HostNow();

}  // namespace vsim
