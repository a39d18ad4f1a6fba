/*
 * Converts the host's current time to DOS form with the shared converter.
 */
#include "emulator/dos_host_time.h"

namespace vsim {

q417::DosDateTime HostNow() { return q417::DosFromLocalTime(::time(nullptr)); }

}  // namespace vsim
