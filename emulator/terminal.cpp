/*
 * Prepares descriptors for the line, undoing a partly finished opening when a step fails.
 */
#include "emulator/terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vsim {
namespace {

// Reads errno, so it must be called directly after the failed call. Returning false lets it stand
// at the end of an || chain.
bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

// A child process that inherited the line would keep it alive after the device hangs up.
bool KeepFromChildren(int fd, std::string* error) {
  return fcntl(fd, F_SETFD, FD_CLOEXEC) == 0 || Fail(error, "fcntl");
}

}  // namespace

bool MakeRaw(int fd, std::string* error) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return Fail(error, "tcgetattr");
  cfmakeraw(&tio);
  // CLOCAL ignores the modem control lines and CREAD enables the receiver.
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &tio) != 0) return Fail(error, "tcsetattr");
  return true;
}

bool OpenPseudoTerminal(PseudoTerminal& pty, std::string* error) {
  pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (pty.master < 0) return Fail(error, "posix_openpt");
  char name[128] = {};
  // Each step runs only if the ones before it succeeded, so error keeps the first failure's
  // message.
  bool ok = KeepFromChildren(pty.master, error);
  ok = ok && (grantpt(pty.master) == 0 || Fail(error, "grantpt"));
  ok = ok && (unlockpt(pty.master) == 0 || Fail(error, "unlockpt"));
  ok = ok && (ptsname_r(pty.master, name, sizeof name) == 0 || Fail(error, "ptsname"));
  if (ok) {
    pty.slavePath = name;
    pty.slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ok = pty.slave >= 0 || Fail(error, "open " + pty.slavePath);
  }
  ok = ok && MakeRaw(pty.slave, error);
  if (!ok) {
    // The slave may not have been opened yet; CloseDescriptor accepts -1.
    CloseDescriptor(pty.slave);
    CloseDescriptor(pty.master);
  }
  return ok;
}

int OpenTerminal(const std::string& path, std::string* error) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    Fail(error, "open " + path);
    return -1;
  }
  if (!MakeRaw(fd, error)) {
    // MakeRaw's message names only the failed call, so the path is put in front.
    if (error) *error = path + ": " + *error;
    // This also sets fd to -1, which the return below passes on as the failure value.
    CloseDescriptor(fd);
  }
  return fd;
}

void CloseDescriptor(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace vsim
