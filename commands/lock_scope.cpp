/*
 * Reads the lock scope from the environment, afresh on each call, and turns a port path into the
 * device number that keys its state in the port scope.
 */
#include "commands/lock_scope.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace q417 {
namespace {

constexpr const char* kScopeVariable = "VANTREL_LOCK_SCOPE";

}  // namespace

LockScope LockScopeFromEnvironment() {
  const char* value = std::getenv(kScopeVariable);
  if (value == nullptr || *value == '\0' || std::strcmp(value, "machine") == 0) return LockScope::kMachine;
  if (std::strcmp(value, "port") == 0) return LockScope::kPort;
  static std::atomic<bool> told{false};
  // The exchange lets one thread print, however many arrive together.
  if (!told.exchange(true)) {
    std::fprintf(stderr, "q417tov32: %s=%s is neither \"machine\" nor \"port\"; one call at a time on the machine.\n",
                 kScopeVariable, value);
  }
  return LockScope::kMachine;
}

std::optional<dev_t> PortDevice(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return std::nullopt;
  // st_rdev tells ports apart; st_dev would give the filesystem holding the node.
  return st.st_rdev;
}

}  // namespace q417
