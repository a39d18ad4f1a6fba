/*
 * Turns an operand with a wildcard in its last part into the names it stands for. MatchPattern
 * lists the directory, does the matching on the PC and builds full operands; EachMatch then runs a
 * command's action on them one by one. The listing is complete before the first action, so what
 * the actions change on the device does not alter the set of matches.
 */
#include "cli/device_patterns.h"

#include <algorithm>

#include "cli/device_errors.h"
#include "cli/device_listing.h"
#include "cli/device_names.h"
#include "cli/dos_short_names.h"
#include "common/dos_name_rules.h"

namespace vantrel {

bool IsPatternOperand(const std::string& utf8) { return q417::HasDosWildcards(LastPart(utf8)); }

std::optional<ExitStatus> RefuseEarlierWildcards(const std::string& what, const std::string& utf8) {
  const std::string shown = WithoutTrailingSeparator(utf8);
  if (!q417::HasDosWildcards(shown.substr(0, shown.size() - LastPart(shown).size()))) return std::nullopt;
  return UsageError(what + ": wildcards may stand only in the last part (ls shows the directories' names)");
}

ExitStatus NothingMatches(const std::string& what, const std::string& pattern) {
  PrintFailureLine(what + ": no name on the device matches " + pattern);
  return kExitDevice;
}

ExitStatus MatchPattern(Session& session, const std::string& what, const std::string& operand,
                        std::vector<PatternMatch>& matches) {
  // Cleared first, so that after an early return the caller finds no matches left from before.
  matches.clear();
  const std::string shown = WithoutTrailingSeparator(operand);
  const std::string pattern = LastPart(shown);
  const std::string folder = shown.substr(0, shown.size() - pattern.size());
  const auto folderPath = DevicePath(folder);
  const auto patternPath = DevicePath(pattern);
  if (!folderPath || !patternPath) return session.FailLocal(what, "the name cannot be written in CP932");
  if (const auto refused = RefuseEarlierWildcards(what, operand)) return *refused;
  if (!q417::IsDosPattern(*patternPath))
    return session.FailLocal(what, pattern + " is no DOS pattern: " + kDosNameRule + ", or * and ?");
  if (ExitStatus status = session.Open(); status != kExitOk) return status;
  std::vector<DeviceEntry> entries;
  std::string problem;
  const int32_t listed = ListDevice(session, EntriesOf(*folderPath), entries, nullptr, &problem);
  if (listed != 0) {
    // A refused listing has already filled in its reason; only a failed call needs the hint, which
    // may ask the device again.
    if (problem.empty()) problem = DeviceErrorHint(session, listed, DeviceOperation::kDirectory, *folderPath, folder);
    return session.Fail(what, listed, DeviceOperation::kDirectory, problem);
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  ExitStatus status = kExitOk;
  for (const DeviceEntry& e : entries) {
    if (e.IsSelfOrParent() || !q417::DosPatternMatches(*patternPath, e.name)) continue;
    // Undecodable bytes could not be sent back as the same name.
    if (!Decodable(e.name)) {
      status = WorstStatus(
          status, session.FailLocal(what + ": " + PrintedName(e.name), "the device's name cannot be written back"));
      continue;
    }
    matches.push_back({folder + ShownName(e.name), e.IsDirectory()});
  }
  // With a failure already reported for a name that did match, saying that nothing matches would
  // be wrong, so that status is returned instead.
  if (matches.empty() && status == kExitOk) return NothingMatches(what, pattern);
  return status;
}

ExitStatus EachMatch(Session& session, const std::string& what, const std::string& operand, bool withDirectories,
                     const std::function<ExitStatus(const PatternMatch&)>& one) {
  std::vector<PatternMatch> matches;
  ExitStatus worst = MatchPattern(session, what, operand, matches);
  // After a failed listing matches is empty and the loop does nothing. After names that could not
  // be written back, the remaining matches are still run and the failure stays in worst.
  for (const PatternMatch& m : matches) {
    if (m.directory && !withDirectories) continue;
    worst = WorstStatus(worst, one(m));
    if (StopsFurtherNames(session, worst)) break;
  }
  return worst;
}

}  // namespace vantrel
