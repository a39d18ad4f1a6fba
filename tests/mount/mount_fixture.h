// A real mount: `vantrel mount -f` against the emulated device in this test process, in the
// test's own folder. Skipped, saying why, where this user may not mount (no usable /dev/fuse
// or fusermount3); never left behind: TearDown unmounts lazily whatever happened.
#pragma once

#include <string>

#include "cli_fixture.h"

namespace vantrel::testing {

struct ShellRun {
  int status = -1;
  std::string output;  // stdout and stderr together
};

// Whether this process may mount a FUSE file system; why not otherwise.
bool FuseUsable(std::string* why);

class MountFixture : public CliFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts `vantrel [options...] mount -f` and waits until the folder is mounted.
  void Mount(const std::vector<std::string>& options = {});
  // The device's line hangs up and its name goes, as when an adapter is pulled out.
  void Unplug();
  // fusermount3 -u, then waits for the program to end; its run.
  CliRun Unmount();
  bool Mounted() const;
  // sh -c script in the test's folder, ended after limitSeconds.
  ShellRun Shell(const std::string& script, int limitSeconds = 60);

  std::string mountpoint;
  CliProcess mounter;
};

}  // namespace vantrel::testing
