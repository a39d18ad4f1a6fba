// What the backup benchmarks share: a device tree on a host folder for vantrel-sim --root,
// and `vantrel` run as its own process.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/emulator_process.h"

namespace {

constexpr int kFiles = 200;
constexpr int kDirectories = 10;

struct DeviceFile {
  std::string devicePath;
  size_t size;
};

// 200 files in ten directories, sizes 1 to 20 KB, with a date two days back; the same tree
// on every call.
inline std::vector<DeviceFile> MakeTree(const std::string& root) {
  std::mt19937 random(417);
  std::uniform_int_distribution<size_t> size(1024, 20 * 1024);
  std::vector<DeviceFile> files;
  for (int d = 0; d < kDirectories; ++d) {
    const std::string dir = "D" + std::to_string(d);
    std::filesystem::create_directories(root + "/" + dir);
    for (int f = 0; f < kFiles / kDirectories; ++f) {
      const std::string name = "F" + std::to_string(f) + ".BIN";
      const size_t n = size(random);
      std::vector<char> data(n);
      for (char& c : data) c = static_cast<char>(random());
      const std::string path = root + "/" + dir + "/" + name;
      std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(n));
      const time_t when = time(nullptr) - 2 * 86400;
      const utimbuf times{when, when};
      utime(path.c_str(), &times);
      files.push_back({"\\" + dir + "\\" + name, n});
    }
  }
  return files;
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Starts vantrel with args and this process's environment plus `extraEnvironment`
// ("NAME=value", taking precedence), its output thrown away (and its messages too when quiet);
// the pid, or -1.
inline pid_t StartVantrel(const std::vector<std::string>& args, bool quiet = false,
                          const std::vector<std::string>& extraEnvironment = {}) {
  std::vector<char*> argv = {const_cast<char*>(VANTREL_PROGRAM)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : extraEnvironment) envp.push_back(const_cast<char*>(e.c_str()));
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&pid, VANTREL_PROGRAM, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// Its exit status; -1 when it did not end normally.
inline int WaitVantrel(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs vantrel with args; its wall time, or -1 when it failed.
inline double RunVantrel(const std::vector<std::string>& args) {
  const auto t0 = Clock::now();
  const int status = WaitVantrel(StartVantrel(args));
  const double took = Seconds(t0);
  return status == 0 ? took : -1;
}

}  // namespace
