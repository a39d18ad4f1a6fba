// Prints what one link saves: ten `ls` and `get` pairs as twenty vantrel runs (each
// negotiates and ends its link) against the same twenty commands in one `vantrel -b` run,
// against vantrel-sim with its own greeting interval (0.5 s), unpaced.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/backup_tree.h"
#include "platform/shared_place.h"

namespace {

constexpr int kPairs = 10;
constexpr int kRounds = 3;

}  // namespace

int main() {
  // mkdtemp writes the folder's real name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/vantrel-shell-bench.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string folder = pattern;
  const std::vector<DeviceFile> files = MakeTree(folder + "/device");
  // The process id gives this run a shared state name of its own, which goes into the environment
  // before the emulator or any vantrel run starts and is removed again at the end.
  const std::string shared = "/vantrel-shell-bench-" + std::to_string(getpid());
  setenv("VANTREL_SHARED_STATE", shared.c_str(), 1);

  Emulator sim;
  if (!sim.Start({"--root", folder + "/device", "--disk-size", "16777216"})) {
    std::fprintf(stderr, "vantrel-sim did not start\n");
    return 1;
  }
  std::ofstream script(folder + "/script");
  // Pair i fetches files[i], so the tree must hold at least kPairs files; every get writes to the
  // same out.bin.
  for (int i = 0; i < kPairs; ++i)
    script << "ls D0\nget " << files[static_cast<size_t>(i)].devicePath << " " << folder << "/out.bin\n";
  // Closing writes out the buffered lines; the stream lives until main returns, so without this
  // the -b run could read an empty or cut script.
  script.close();

  std::vector<double> separate, batched;
  for (int round = 0; round < kRounds; ++round) {
    double sum = 0;
    for (int i = 0; i < kPairs && sum >= 0; ++i) {
      const double ls = RunVantrel({"--port", sim.tty, "ls", "D0"});
      const double get =
          RunVantrel({"--port", sim.tty, "get", files[static_cast<size_t>(i)].devicePath, folder + "/out.bin"});
      // A negative time from either command turns the sum to -1, which ends the loop; the batch
      // still runs before the check below.
      sum = ls < 0 || get < 0 ? -1 : sum + ls + get;
    }
    const double batch = RunVantrel({"--port", sim.tty, "-b", folder + "/script"});
    if (sum < 0 || batch < 0) {
      std::fprintf(stderr, "a run failed\n");
      return 1;
    }
    separate.push_back(sum);
    batched.push_back(batch);
  }
  const double one = Median(separate), many = Median(batched);
  std::printf(
      "%d ls + get pairs, files of 1 to 20 KB, unpaced pty, the emulator's 0.5 s greeting; medians of %d rounds\n",
      kPairs, kRounds);
  // Each pair is two commands, so 10 pairs divide by 20: a median of 12 s prints as 0.600 s a
  // command.
  std::printf("as %d vantrel runs:      %.3f s (%.3f s a command)\n", 2 * kPairs, one, one / (2 * kPairs));
  std::printf("as one vantrel -b run:   %.3f s (%.3f s a command), %.1f times faster\n", many, many / (2 * kPairs),
              one / many);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  q417::SharedPlace::ForUser().Remove(shared);
  return 0;
}
