// The symbolic link under which the device's line is published (for a fixed path in a
// test script or a VANTREL_COMn variable).
#pragma once

#include <string>

namespace vsim {

// Points link at target. A symbolic link already there (left by an earlier run) is replaced;
// anything else there is left alone and reported.
bool PublishLink(const std::string& target, const std::string& link, std::string* error);

// Removes link, but only while it still points at target: another run may have taken it over.
void WithdrawLink(const std::string& target, const std::string& link);

}  // namespace vsim
