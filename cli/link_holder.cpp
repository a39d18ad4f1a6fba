#include "cli/link_holder.h"

#include <unistd.h>

#include <climits>
#include <fstream>

#include "cli/holder_server.h"
#include "cli/name_escaping.h"
#include "q417tov32.h"

namespace vantrel {
namespace {

// The kernel keeps a program's name to 15 bytes; a longer line is not one it wrote.
constexpr size_t kMaxCommandName = 64;

// A process can set this name itself, so it is escaped before it reaches the terminal.
std::string ProgramName(int32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  if (!std::getline(in, name) || name.empty() || name.size() > kMaxCommandName) return "a program";
  return EscapedText(name);
}

std::string OpenPath(int32_t pid, int32_t fd) {
  char target[PATH_MAX] = {};
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  // readlink adds no terminator; the returned length bounds the string.
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  return n > 0 ? EscapedText(std::string(target, static_cast<size_t>(n))) : std::string();
}

}  // namespace

std::string DescribeLinkHolder(int32_t port) {
  int32_t fd = -1;
  const int32_t pid = q417_link_holder(port, &fd);
  if (pid <= 0) return {};
  const std::string who = ProgramName(pid) + " (pid " + std::to_string(pid) + ")";
  // A link holder keeps the link for its user's programs until it is told to end.
  for (const holder::State& held : RunningHolders()) {
    if (held.pid != pid) continue;
    if (const std::string mountpoint = MountOf(held); !mountpoint.empty())
      return who + " keeps the link on " + EscapedText(held.portPath) + ": " + MountEnds(mountpoint);
    return who + " keeps the link on " + EscapedText(held.portPath) + " as a link holder; `vantrel --port " +
           EscapedText(held.portPath) + " disconnect` ends it";
  }
  if (fd < 0) return who + " is running a call";
  const std::string path = OpenPath(pid, fd);
  return path.empty() ? who + " holds the link" : who + " holds the link on " + path;
}

}  // namespace vantrel
