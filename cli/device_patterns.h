// Wildcards in device operands (get, rm, cp, mv): the last part of an operand may be a DOS
// pattern (*.TXT, A?.*), matched as DOS matches it against the listing of its directory.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/session.h"

namespace vantrel {

// Whether the operand's last part holds '*' or '?'.
bool IsPatternOperand(const std::string& utf8);

// Refuses an operand with '*' or '?' before its last part, before the device is asked: DOS
// matches patterns in a listing of one directory only. nullopt when the operand is fine.
std::optional<ExitStatus> RefuseEarlierWildcards(const std::string& what, const std::string& utf8);

// The failure of a pattern that matched nothing, as a missing name is one.
ExitStatus NothingMatches(const std::string& what, const std::string& pattern);

struct PatternMatch {
  std::string operand;  // UTF-8, the operand's directory joined with the entry's name
  bool directory = false;
};

// Lists the operand's directory and returns the entries its last part matches ("." and ".."
// left out), sorted by name. Reports its own failure (what names the command) and returns its
// status: a pattern DOS refuses or one that matches nothing is a failure, as a missing name
// is. A device name that cannot be written back is reported and left out.
ExitStatus MatchPattern(Session& session, const std::string& what, const std::string& operand,
                        std::vector<PatternMatch>& matches);

// Runs one on every file the operand matches (and, withDirectories, every directory), as on
// the operands of a command: each failure is reported and the rest are still done, unless
// the link is gone; the worst status, MatchPattern's own included.
ExitStatus EachMatch(Session& session, const std::string& what, const std::string& operand, bool withDirectories,
                     const std::function<ExitStatus(const PatternMatch&)>& one);

}  // namespace vantrel
