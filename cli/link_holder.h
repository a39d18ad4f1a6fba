// Who holds the link when the library answers -6, from its shared record: the program's
// name, its process id and the port it has open.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

// "vantrel (pid 4242) holds the link on /dev/ttyUSB1", "vantrel (pid 4242) is running a
// call", a link holder with how to end it, or "" when the holder has gone meanwhile.
std::string DescribeLinkHolder(int32_t port);

}  // namespace vantrel
