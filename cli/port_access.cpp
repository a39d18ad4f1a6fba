// Port checks open and close the tty at once and change nothing: they must not disturb a
// program that is using the port, nor the device on the other end.
#include "cli/port_access.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "cli/network_ports.h"
#include "common/network_address.h"
#include "common/pc_cause.h"

namespace vantrel {
namespace {

// Owns copies of the strings, because those getgrgid_r returns point into a buffer that dies with
// LookUpGroup.
struct GroupEntry {
  std::string name;
  std::vector<std::string> members;
};

std::optional<GroupEntry> LookUpGroup(gid_t gid) {
  std::vector<char> buffer(16384);
  for (;;) {
    group entry{};
    group* found = nullptr;
    const int rc = getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found);
    // ERANGE means the entry did not fit. The buffer grows fourfold from 16 KiB to 4 MiB at most;
    // if that is still too small, the group counts as not found.
    if (rc == ERANGE && buffer.size() < (1u << 22)) {
      buffer.resize(buffer.size() * 4);
      continue;
    }
    // A return of 0 with a null result means that the gid has no entry.
    if (rc != 0 || found == nullptr) return std::nullopt;
    GroupEntry result{found->gr_name, {}};
    for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member)
      result.members.emplace_back(*member);
    return result;
  }
}

struct UserEntry {
  std::string name;
  // Needed beside the member list, since a group's database entry often does not list users who
  // have it as their primary group.
  gid_t primaryGroup = 0;
};

std::optional<UserEntry> LookUpUser(uid_t uid) {
  std::vector<char> buffer(16384);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int rc = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && buffer.size() < (1u << 22)) {
      buffer.resize(buffer.size() * 4);
      continue;
    }
    if (rc != 0 || found == nullptr) return std::nullopt;
    return UserEntry{found->pw_name, found->pw_gid};
  }
}

// Asks the running process, not the group database, so a membership added after login does not
// show here. The effective gid is tested by itself because getgroups need not include it.
bool SessionHasGroup(gid_t gid) {
  if (getegid() == gid) return true;
  // A size of 0 only asks for the count.
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = getgroups(count, groups.data());
  if (got < 0) return false;
  groups.resize(static_cast<size_t>(got));
  return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

PortCheck Fault(PortFault fault, int error) {
  PortCheck check;
  check.fault = fault;
  check.error = error;
  return check;
}

// error is taken by value, so the system calls made by PermissionAdvice cannot change the code
// that gets reported.
PortCheck FaultFromErrno(const std::string& path, int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return Fault(PortFault::kMissing, error);
    case EACCES:
    case EPERM:
    case EROFS: {
      PortCheck check = Fault(PortFault::kDenied, error);
      check.advice = PermissionAdvice(path);
      return check;
    }
    case EBUSY:
      return Fault(PortFault::kBusy, error);
    // A ttyS whose UART the kernel did not find, or a node whose driver has gone.
    case EIO:
    case ENXIO:
    case ENODEV:
      return Fault(PortFault::kNoHardware, error);
    // Opening a directory for writing fails with EISDIR, even where access allowed it.
    case EISDIR:
      return Fault(PortFault::kNotATerminal, error);
    default:
      return Fault(PortFault::kFailed, error);
  }
}

}  // namespace

// Decides from its argument alone, without touching the system. The order of the tests matters:
// mode 0600 owned by root gives "only root may open it" before membership is considered, while
// 0660 with group dialout and a user outside it gives the advice to join.
std::string PermissionAdviceFor(const PortPermissions& permissions) {
  constexpr const char* generic = "ask the administrator for access";
  // Joining the group helps only when the group may read and write.
  if ((permissions.mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
    return permissions.owner.empty() ? std::string(generic) : "only " + permissions.owner + " may open it";
  if (!permissions.group) return "add your user to the port's group (gid " + std::to_string(permissions.gid) + ")";
  // A user just added to the group gets it only with the next login.
  if (permissions.userInGroup && !permissions.sessionHasGroup)
    return "you are in the " + *permissions.group + " group, but this session is not yet: log in again";
  // The group has both rights and the session has the group, so something other than membership
  // refuses access and no specific advice fits.
  if (permissions.userInGroup) return generic;
  return "add your user to the " + *permissions.group + " group";
}

std::string PermissionAdvice(const std::string& path) {
  try {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return "ask the administrator for access";
    PortPermissions permissions;
    permissions.mode = info.st_mode;
    permissions.gid = info.st_gid;
    // A failed lookup leaves the field empty, and PermissionAdviceFor words its answer without the
    // name.
    if (const auto owner = LookUpUser(info.st_uid)) permissions.owner = owner->name;
    if (const auto group = LookUpGroup(info.st_gid)) {
      permissions.group = group->name;
      // The real uid, which is also the one that access in CheckPortOpen judges by.
      const auto user = LookUpUser(getuid());
      permissions.userInGroup =
          user && (user->primaryGroup == info.st_gid ||
                   std::find(group->members.begin(), group->members.end(), user->name) != group->members.end());
    }
    permissions.sessionHasGroup = SessionHasGroup(info.st_gid);
    // The lookups allocate memory and may throw; the handler below falls back to the general
    // advice, so a failure here does not hide the permission fault itself.
    return PermissionAdviceFor(permissions);
  } catch (const std::exception&) {
    return "ask the administrator for access";
  }
}

PortCheck CheckPortOpen(const std::string& path, const std::function<void(int fd)>& examine) {
  // Tested before open, so a port the user may not use is never opened.
  if (::access(path.c_str(), R_OK | W_OK) != 0) return FaultFromErrno(path, errno);

  // EBUSY here means another program holds the tty with TIOCEXCL; O_NONBLOCK so a port
  // without carrier does not keep us waiting.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // From here on closer closes the descriptor on every return path.
  if (fd < 0) return FaultFromErrno(path, errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  PortCheck check;
  termios settings{};
  int exclusive = 0;
  // Each test runs only while no fault has been found, so the first one decides the result. The
  // flock is released at once: taking it only shows that nobody else holds it. If flock fails for
  // another reason than EWOULDBLOCK, the check goes on.
  if (!::isatty(fd)) {
    check = Fault(PortFault::kNotATerminal, ENOTTY);
  } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // The library's own lock; only EWOULDBLOCK means someone holds it.
    if (errno == EWOULDBLOCK) check = Fault(PortFault::kBusy, EWOULDBLOCK);
  } else {
    ::flock(fd, LOCK_UN);
  }
  if (check.fault == PortFault::kNone && ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
    // TIOCEXCL does not stop root, so ask for it as well.
    check = Fault(PortFault::kBusy, EBUSY);
  }
  // A serial node without a UART can open normally and fail only here with EIO, which
  // FaultFromErrno turns into kNoHardware.
  if (check.fault == PortFault::kNone && ::tcgetattr(fd, &settings) != 0) check = FaultFromErrno(path, errno);
  // Runs after the lock has been released and before closer acts. examine must not close fd or
  // keep it for later use.
  if (check.fault == PortFault::kNone && examine) {
    try {
      examine(fd);
    } catch (const std::exception&) {
      // What examine found is its own business; the check stands.
    }
  }
  return check;
}

// kFailed alone leaves the switch and takes its wording from the stored errno; the other faults
// have fixed clauses.
std::string DescribePortCheck(const std::string& path, const PortCheck& check) {
  switch (check.fault) {
    case PortFault::kNone:
      return "";
    case PortFault::kMissing:
      return "no such port " + path;
    case PortFault::kDenied:
      return "permission denied on " + path + ": " + check.advice;
    case PortFault::kBusy:
      return path + " is in use by another program";
    case PortFault::kNoHardware:
      return path + " has no hardware behind it";
    case PortFault::kNotATerminal:
      return path + " is not a terminal";
    case PortFault::kFailed:
      break;
  }
  return "cannot open " + path + ": " + q417::ErrnoText(check.error);
}

std::string PortOpenProblem(const std::string& path) {
  try {
    // Network names go first because they are no file paths, and CheckPortOpen would judge them as
    // such.
    if (q417::IsNetworkPortName(path)) return NetworkPortProblem(path);
    return DescribePortCheck(path, CheckPortOpen(path));
  } catch (const std::exception&) {
    return "cannot check " + path;
  }
}

}  // namespace vantrel
