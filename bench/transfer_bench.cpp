// Prints transfer figures against vantrel-sim running as its own process on a pseudo-terminal:
//  - unpaced: 1 MiB upload and 1 MiB download, time and time per block; when lrzsz is
//    installed, the same 1 MiB from `sx -X` to `rx -X` over a pseudo-terminal, and the ratio;
//  - paced at 38400 bit/s: 64 KiB each way as a share of the stop-and-wait line limit, and
//    the CPU this process used meanwhile.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/emulator_process.h"
#include "platform/shared_place.h"
#include "q417tov32.h"

extern char** environ;

namespace {

void WriteFile(const std::string& path, size_t n) {
  std::vector<char> data(n);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<char>(i * 31 + 7);
  std::ofstream(path, std::ios::binary).write(data.data(), data.size());
}

struct Timing {
  double upload = -1, download = -1, cpu = 0;
};

// Uploads size bytes as \B.BIN and downloads it again; -1 for a failed direction.
Timing RoundTrip(const std::string& folder, size_t size) {
  const std::string up = folder + "/up.bin", down = folder + "/down.bin";
  WriteFile(up, size);
  Timing t;
  int32_t result = 0;
  if (u_nego(nullptr, 1, 30, 3, &result) != 0) {
    std::fprintf(stderr, "u_nego failed: %d\n", result);
    return t;
  }
  const double cpu0 = CpuSeconds();
  auto t0 = Clock::now();
  if (u_upload(nullptr, 1, 0, 3, up.c_str(), "\\B.BIN", &result) == 0) t.upload = Seconds(t0);
  else std::fprintf(stderr, "u_upload failed: %d\n", result);
  t0 = Clock::now();
  if (u_download(nullptr, 1, 0, 3, "\\B.BIN", down.c_str(), &result) == 0) t.download = Seconds(t0);
  else std::fprintf(stderr, "u_download failed: %d\n", result);
  t.cpu = CpuSeconds() - cpu0;
  u_end(nullptr, 1, 5, 3, &result);
  return t;
}

// sx -X file > pty master, rx -X out on the slave; the wall time of the whole transfer.
double LrzszSeconds(const std::string& folder, size_t size) {
  if (access("/usr/bin/sx", X_OK) != 0 || access("/usr/bin/rx", X_OK) != 0) return -1;
  const std::string file = folder + "/lr.bin", out = folder + "/lr.out";
  WriteFile(file, size);
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  termios t{};
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  auto spawn = [](const char* prog, const std::string& arg, int fd, const std::string& cwd) {
    pid_t pid = -1;
    posix_spawn_file_actions_t a;
    posix_spawn_file_actions_init(&a);
    posix_spawn_file_actions_adddup2(&a, fd, 0);
    posix_spawn_file_actions_adddup2(&a, fd, 1);
    posix_spawn_file_actions_addopen(&a, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&a, cwd.c_str());
    char* argv[] = {const_cast<char*>(prog), const_cast<char*>("-X"), const_cast<char*>("-q"),
                    const_cast<char*>(arg.c_str()), nullptr};
    posix_spawn(&pid, prog, &a, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&a);
    return pid;
  };
  const auto t0 = Clock::now();
  // Names relative to the folder: rx refuses paths outside its working directory.
  const pid_t receiver = spawn("/usr/bin/rx", "lr.out", slave, folder);
  const pid_t sender = spawn("/usr/bin/sx", "lr.bin", master, folder);
  int status = 0;
  waitpid(receiver, &status, 0);
  const double took = Seconds(t0);
  // A sender left waiting for a receiver that gave up is not waited for long.
  for (int i = 0; i < 50 && waitpid(sender, nullptr, WNOHANG) == 0; ++i) usleep(100 * 1000);
  kill(sender, SIGKILL);
  waitpid(sender, nullptr, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  close(slave);
  close(master);
  struct stat st {};
  if (stat(out.c_str(), &st) != 0 || st.st_size < static_cast<off_t>(size)) return -1;
  return took;
}

}  // namespace

int main() {
  char templ[] = "/tmp/q417-bench-XXXXXX";
  if (!mkdtemp(templ)) return 1;
  const std::string folder = templ;
  const std::string shared = "/q417tov32-xbench-" + std::to_string(getpid());
  setenv("VANTREL_SHARED_STATE", shared.c_str(), 1);

  constexpr size_t kMiB = 1 << 20, k64KiB = 64 << 10;
  const double blocks = kMiB / 128.0;
  {
    Emulator sim;
    if (!sim.Start({"--disk-size", "8388608"})) return 1;
    setenv("VANTREL_COM1", sim.tty.c_str(), 1);
    const Timing t = RoundTrip(folder, kMiB);
    std::printf("unpaced pty, 1 MiB: upload %.3f s (%.1f us/block), download %.3f s (%.1f us/block)\n", t.upload,
                t.upload * 1e6 / blocks, t.download, t.download * 1e6 / blocks);
    const double lr = LrzszSeconds(folder, kMiB);
    if (lr > 0)
      std::printf("lrzsz sx -X -> rx -X over a pty, 1 MiB: %.3f s (%.1f us/block); ratio ours/lrzsz: upload %.2f, "
                  "download %.2f\n",
                  lr, lr * 1e6 / blocks, t.upload / lr, t.download / lr);
    else
      std::printf("lrzsz not installed (apt-get install lrzsz): no comparison\n");
  }
  {
    Emulator sim;
    if (!sim.Start({"--pace", "38400"})) return 1;
    setenv("VANTREL_COM1", sim.tty.c_str(), 1);
    const Timing t = RoundTrip(folder, k64KiB);
    // Stop and wait: 128 data bytes cost a 132-byte block and a 1-byte ACK at 3840 bytes/s.
    const double limit = 3840.0 * 128 / 133;
    std::printf("paced 38400 bit/s, 64 KiB: upload %.2f s = %.3f of the %.0f bytes/s limit, download %.2f s = %.3f; "
                "CPU of this process %.3f s\n",
                t.upload, k64KiB / t.upload / limit, limit, t.download, k64KiB / t.download / limit, t.cpu);
  }
  q417::SharedPlace::ForUser().Remove(shared);
  [[maybe_unused]] int rc = std::system(("rm -rf " + folder).c_str());
  return 0;
}
