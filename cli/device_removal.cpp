/*
 * Deletes single names or whole trees on the device and turns result codes into exit statuses.
 * RemoveDeviceTree works depth first: it lists a directory, removes the files through CallOnPath
 * and the subdirectories through itself, then the directory. The CP932 path goes to the device,
 * while the decoded one is carried alongside for messages.
 */
#include "cli/device_removal.h"

#include "cli/device_errors.h"
#include "cli/device_listing.h"
#include "cli/device_names.h"
#include "cli/listing_bounds.h"

namespace vantrel {

ExitStatus CallOnPath(Session& session, const std::string& what, DeviceOperation operation, NameCall call,
                      const std::string& path, const std::string& shown) {
  const int32_t result = session.Run([&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
    call(nullptr, port, viewMode, baud, path.c_str(), r);
  });
  if (result == 0) return kExitOk;
  return session.Fail(what, result, operation, DeviceErrorHint(session, result, operation, path, shown));
}

ExitStatus RemoveDeviceTree(Session& session, const std::string& path, const std::string& shown, int depth) {
  // depth starts at 0 and grows by one per level, so the recursion ends even if listings keep
  // yielding directories.
  if (depth > kMaxTreeDepth) return session.FailLocal("rm " + shown, "the tree is deeper than DOS paths go");
  std::vector<DeviceEntry> entries;
  std::string problem;
  const int32_t listed = ListDevice(session, EntriesOf(path), entries, nullptr, &problem);
  if (listed != 0) return session.Fail("rm " + shown, listed, DeviceOperation::kDirectory, problem);
  ExitStatus worst = kExitOk;
  for (const DeviceEntry& e : entries) {
    if (e.IsSelfOrParent()) continue;
    const std::string childPath = JoinCp932(path, e.name);
    const std::string childShown = JoinDevice(shown, ShownName(e.name));
    worst = WorstStatus(worst, e.IsDirectory() ? RemoveDeviceTree(session, childPath, childShown, depth + 1)
                                               : CallOnPath(session, "rm " + childShown, DeviceOperation::kDeleteFile,
                                                            &u_del, childPath, childShown));
    if (StopsFurtherNames(session, worst)) return worst;
  }
  // A failure below is passed up through worst, so if A/B/X.TXT cannot be deleted, neither B nor A
  // is sent to u_rmdir.
  if (worst != kExitOk) return worst;
  return CallOnPath(session, "rm " + shown, DeviceOperation::kRemoveDir, &u_rmdir, path, shown);
}

}  // namespace vantrel
