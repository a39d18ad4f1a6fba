// Why a serial port cannot be opened, found the way the library opens it but without taking it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace vantrel {

enum class PortFault {
  kNone,
  kMissing,       // no such file
  kDenied,        // the user may not open it read-write
  kBusy,          // another program holds it (TIOCEXCL or flock)
  kNoHardware,    // a tty without a UART behind it: the kernel answers EIO
  kNotATerminal,  // a regular file, a directory
  kFailed,        // anything else; error says what
};

struct PortCheck {
  PortFault fault = PortFault::kNone;
  int error = 0;       // the errno behind the fault
  std::string advice;  // for kDenied: what would let the user in
};

// Opens path O_RDWR|O_NOCTTY|O_NONBLOCK, tries the library's flock and closes it at once;
// no setting is changed. examine, when given, sees the open descriptor of a usable tty.
PortCheck CheckPortOpen(const std::string& path, const std::function<void(int fd)>& examine = {});

// The check as one short clause for an error line, "" for kNone.
std::string DescribePortCheck(const std::string& path, const PortCheck& check);

// Why the PC cannot open the serial port at path, as one short clause for an error line, or ""
// when nothing on the PC side is in the way.
std::string PortOpenProblem(const std::string& path);

// For a port the user may not open: what would let them in, from the file's mode and group,
// e.g. "add your user to the dialout group".
std::string PermissionAdvice(const std::string& path);

// What PermissionAdvice decides from, read from the file and the user and group databases.
struct PortPermissions {
  mode_t mode = 0;
  std::string owner;                 // "" when the uid has no name
  std::optional<std::string> group;  // nullopt when the gid has no name
  gid_t gid = 0;
  bool userInGroup = false;      // the group database lists the user
  bool sessionHasGroup = false;  // this process has the group now
};
std::string PermissionAdviceFor(const PortPermissions& permissions);

}  // namespace vantrel
