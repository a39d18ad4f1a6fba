// `connect` leaves the device linked after the program ends. The device then greets no more,
// so the next command must end that link before it negotiates; a marker per port says so.
#pragma once

#include <string>

namespace vantrel {

bool LinkMarked(const std::string& portPath);
void MarkLink(const std::string& portPath);
void UnmarkLink(const std::string& portPath);

}  // namespace vantrel
