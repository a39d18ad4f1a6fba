// Which busy word and port owner guard a call: the machine's one pair (the default), or, in
// the port scope, the pair of the port device the call works on, so that programs on
// different ports run at once.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace q417 {

enum class LockScope {
  kMachine,  // one call at a time on the machine (per user)
  kPort,     // one call at a time per port device
};

// VANTREL_LOCK_SCOPE: "port" for the port scope; unset, empty or "machine" for the machine.
// Any other value is taken as the machine, with one notice on stderr.
LockScope LockScopeFromEnvironment();

// The device number of the character device `path` names, through symbolic links: the key
// of its port. Nothing for a path that names no character device (the port will not open;
// the machine's pair guards the attempt).
std::optional<dev_t> PortDevice(const std::string& path);

}  // namespace q417
