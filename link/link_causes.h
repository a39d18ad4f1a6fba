// Why an exchange broke off with -1, in the words q417_last_pc_cause gives: what the PC saw
// of the line, the connection or the device. One place for these texts.
#pragma once

#include <string>

namespace q417 {

// The tty hung up: the device, its USB adapter or the pseudo-terminal's other end went away.
std::string LineHungUpCause(const std::string& path);
// The other end of a network port closed the connection (error 0) or it broke (the errno).
std::string ConnectionLostCause(const std::string& address, int error);
// A listing that went past the most entries one listing may report.
std::string EndlessListingCause(int mostEntries);

}  // namespace q417
