// Prints what the port lock scope buys a lab: four devices (four vantrel-sim on the same tree
// of 200 files of 1 to 20 KB, unpaced) backed up by four `vantrel backup` runs at once with
// VANTREL_LOCK_SCOPE=port, against one run alone; as a control, the same four runs with no
// lock in common (each its own shared state); and what the default scope does with the four.
// BENCH_DIR names the folder to work in (default /tmp).
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "bench/backup_tree.h"
#include "commands/shared_link_state.h"
#include "platform/shared_place.h"

namespace {

constexpr int kDevices = 4;
constexpr int kRounds = 7;
constexpr int kBusyStatus = 5;  // vantrel's exit status for -6

using Sims = std::array<Emulator, kDevices>;

std::vector<std::string> Backup(const std::string& tty, const std::string& target) {
  return {"--port", tty, "backup", target};
}

struct Way {
  bool locksApart = false;  // each run with a shared state of its own
  bool quiet = false;
};

// Runs one backup per device at once; the time until the last has ended, or -1 when one
// failed. `statuses` gets every exit status.
double RunTogether(const Sims& sims, const std::string& targetBase, const Way& way,
                   std::array<int, kDevices>& statuses) {
  const auto t0 = Clock::now();
  std::array<pid_t, kDevices> pids{};
  for (int i = 0; i < kDevices; ++i) {
    std::vector<std::string> environment;
    if (way.locksApart) {
      environment.push_back("VANTREL_SHARED_STATE=" + std::string(getenv("VANTREL_SHARED_STATE")) + "-apart-" +
                            std::to_string(i));
    }
    pids[i] = StartVantrel(Backup(sims[i].tty, targetBase + std::to_string(i)), way.quiet, environment);
  }
  bool ok = true;
  for (int i = 0; i < kDevices; ++i) {
    statuses[i] = WaitVantrel(pids[i]);
    ok = ok && statuses[i] == 0;
  }
  const double took = Seconds(t0);
  return ok ? took : -1;
}

bool StartSims(Sims& sims, const std::string& folder) {
  for (int i = 0; i < kDevices; ++i) {
    const std::string root = folder + "/device" + std::to_string(i);
    if (!sims[i].Start({"--root", root, "--greet-interval", "50", "--disk-size", "16777216"})) {
      std::fprintf(stderr, "vantrel-sim %d did not start\n", i);
      return false;
    }
  }
  return true;
}

}  // namespace

int main() {
  const char* base = getenv("BENCH_DIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vantrel-parallel-bench.XXXXXX";
  if (!mkdtemp(pattern.data())) return 1;
  const std::string folder = pattern.c_str();
  const std::string shared = "/vantrel-parallel-bench-" + std::to_string(getpid());
  setenv("VANTREL_SHARED_STATE", shared.c_str(), 1);

  size_t bytes = 0;
  for (int i = 0; i < kDevices; ++i) {
    bytes = 0;
    for (const DeviceFile& f : MakeTree(folder + "/device" + std::to_string(i))) bytes += f.size;
  }
  Sims sims;
  if (!StartSims(sims, folder)) return 1;

  // Rounds alternate the order of the ways, so a warmer cache or a busier machine favours none.
  setenv("VANTREL_LOCK_SCOPE", "port", 1);
  std::vector<double> ones, togethers, aparts;
  for (int round = 0; round < kRounds; ++round) {
    const std::string at = folder + "/round" + std::to_string(round);
    std::array<int, kDevices> statuses{};
    std::vector<std::function<bool()>> steps = {
        [&] { return ones.emplace_back(RunVantrel(Backup(sims[0].tty, at + "-alone"))) >= 0; },
        [&] { return togethers.emplace_back(RunTogether(sims, at + "-together", Way{}, statuses)) >= 0; },
        [&] {
          return aparts.emplace_back(
                     RunTogether(sims, at + "-apart", Way{.locksApart = true, .quiet = false}, statuses)) >= 0;
        },
    };
    if (round % 2 == 1) std::reverse(steps.begin(), steps.end());
    for (const auto& step : steps) {
      if (!step()) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
      }
    }
  }

  // The default scope: one call at a time on the machine, so all but one run are refused.
  unsetenv("VANTREL_LOCK_SCOPE");
  std::array<int, kDevices> statuses{};
  RunTogether(sims, folder + "/machine", Way{.locksApart = false, .quiet = true}, statuses);
  int refused = 0;
  for (int status : statuses) refused += status == kBusyStatus;

  const double one = Median(ones), together = Median(togethers), lockFree = Median(aparts);
  std::printf("each device: %d files in %d directories, %zu bytes, unpaced pty; medians of %d rounds\n", kFiles,
              kDirectories, bytes, kRounds);
  std::printf("VANTREL_LOCK_SCOPE=port, one backup alone:              %.3f s\n", one);
  std::printf("VANTREL_LOCK_SCOPE=port, %d backups at once on %d ports:  %.3f s  (%.2fx one run; goal < 1.3x)\n",
              kDevices, kDevices, together, together / one);
  std::printf("no lock in common, the same %d at once:                  %.3f s  (%.2fx one run)\n", kDevices, lockFree,
              lockFree / one);
  std::printf("default scope, the same %d at once: %d refused as busy (exit status %d)\n", kDevices, refused,
              kBusyStatus);

  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  const q417::SharedPlace place = q417::SharedPlace::ForUser();
  place.Remove(shared);
  for (int i = 0; i < kDevices; ++i) place.Remove(shared + "-apart-" + std::to_string(i));
  for (const Emulator& sim : sims) {
    struct stat st {};
    if (stat(sim.tty.c_str(), &st) == 0) place.Remove(q417::SharedLinkState::DeviceObjectName(st.st_rdev));
  }
  return 0;
}
