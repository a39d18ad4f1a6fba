// Opening and setting up the device's end of the line: a new pseudo-terminal or a given tty.
// Every failure comes back as a message naming the step and the system's reason.
#pragma once

#include <string>

namespace vsim {

struct PseudoTerminal {
  int master = -1;
  // Held open by the device itself, so the master never reads as hung up while no PC has the
  // port open (every close of the last slave descriptor would otherwise raise POLLHUP), and
  // so the device can clear an exclusive flag a dead PC program left (ExclusiveFlagWatch).
  int slave = -1;
  std::string slavePath;
};

// Raw 8-bit line: no echo, no signals, no CR/LF translation, reads return what is there.
bool MakeRaw(int fd, std::string* error);

// A new pseudo-terminal; both ends non-blocking and raw.
bool OpenPseudoTerminal(PseudoTerminal& pty, std::string* error);

// An existing tty, non-blocking and raw; -1 on failure.
int OpenTerminal(const std::string& path, std::string* error);

// Closes fd if open and marks it closed.
void CloseDescriptor(int& fd);

}  // namespace vsim
