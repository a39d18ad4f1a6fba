/*
 * Starts programs with posix_spawnp and collects their output and exit status for tests, with
 * helpers for terminals and files. SetUp builds the working folder, the device server and the base
 * environment; later starts depend on all three. Start assembles arguments, environment and
 * descriptors and hands the parent's ends to a CliProcess, whose Wait drains them and reaps the
 * child. Run and RunBare chain the two calls, while a test that talks to a live program calls
 * Start itself and uses ReadUntil in between.
 */
#include "cli_fixture.h"
#include "temp_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace vantrel::testing {
namespace {

// A run that takes longer has hung: it is killed so the test fails instead of waiting.
constexpr int kRunLimitMs = 120000;

// Both streams are drained in one loop, because a program blocked on a full stderr pipe would
// never finish the stdout being read. Closes both descriptors.
void ReadAll(int outFd, int errFd, std::string& out, std::string& err, int pid) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = 2;
  int waitedMs = 0;
  while (open > 0) {
    const int ready = ::poll(fds, 2, 1000);
    // Only silent seconds count, and output does not reset the sum: 120 empty polls reach the
    // limit. Starting again from 0 after the kill allows another one if something still holds the
    // pipes open.
    if (ready == 0 && (waitedMs += 1000) >= kRunLimitMs) {
      ::kill(pid, SIGKILL);
      waitedMs = 0;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      // A pipe ends with 0, but a pseudo-terminal master fails with EIO once its slave is closed;
      // both mean the end.
      if (n <= 0) {
        ::close(fds[i].fd);
        // poll skips negative descriptors, so the other stream can go on alone.
        fds[i].fd = -1;
        --open;
        continue;
      }
      (i == 0 ? out : err).append(buffer, static_cast<size_t>(n));
    }
  }
}

}  // namespace

CliRun CliProcess::Wait() {
  // Closing stdin first gives a program that reads to the end of its input the chance to finish;
  // draining first could wait for it in vain.
  if (inFd >= 0) ::close(inFd);
  inFd = -1;
  CliRun run;
  ReadAll(outFd, errFd, run.out, run.err, pid);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A run killed by SIGKILL (9) reports 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

void CliFixture::SetUp() {
  std::string pattern = q417::testing::TempPattern("vantrel-cli-test");
  // mkdtemp writes the final name into pattern itself.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  folder = pattern;
  ::mkdir(Path("runtime").c_str(), 0700);
  options.device.greetIntervalMs = 50;
  device = std::make_unique<vsim::DeviceServer>(options);
  ASSERT_TRUE(device->Start()) << device->Error();
  // The process id keeps test processes running side by side apart; TearDown rebuilds the same
  // name to unlink it.
  const std::string shared = "/vantrel-cli-" + std::to_string(::getpid());
  m_environment = {"VANTREL_SHARED_STATE=" + shared, "XDG_RUNTIME_DIR=" + Path("runtime")};
}

void CliFixture::TearDown() {
  // GoogleTest calls TearDown even after a failed ASSERT in SetUp, so device may still be null.
  if (device) device->Stop();
  ::shm_unlink(("/vantrel-cli-" + std::to_string(::getpid())).c_str());
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

std::optional<std::vector<uint8_t>> CliFixture::DeviceFile(const std::string& path) {
  std::optional<std::vector<uint8_t>> contents;
  WithDevice([&](vsim::Device& d) { contents = d.State().disk.Contents(path); });
  return contents;
}

std::optional<q417::DirEntry> CliFixture::DeviceStat(const std::string& path) {
  std::optional<q417::DirEntry> entry;
  WithDevice([&](vsim::Device& d) { entry = d.State().disk.Stat(path); });
  return entry;
}

std::string CliFixture::DeviceCurrentDirectory() {
  std::string current;
  WithDevice([&](vsim::Device& d) { current = d.State().disk.CurrentDirectory(); });
  return current;
}

CliProcess CliFixture::Start(const std::vector<std::string>& args, const StartOptions& how) {
  std::vector<std::string> words = how.prefix;
  words.push_back(VANTREL_PROGRAM);
  if (how.withPort) words.insert(words.end(), {"--port", device->SlavePath()});
  words.insert(words.end(), args.begin(), args.end());
  // argv points into the strings of words, which must not change from here until the spawn; envp
  // relies on env likewise.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // What the test set wins over what the test program was given (getenv finds the first).
  const auto setIn = [](const std::vector<std::string>& entries, const std::string& entry) {
    // The name keeps its '=', so HOME=/x is compared as "HOME=" and does not match HOMEX=/y.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    for (const std::string& own : entries)
      if (own.rfind(name, 0) == 0) return true;
    return false;
  };
  const auto setByTest = [&](const std::string& entry) {
    return setIn(m_environment, entry) || setIn(how.environment, entry);
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("VANTREL_", 0) == 0 || entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 || entry.rfind("TZ=", 0) == 0 ||
        setByTest(entry))
      continue;
    env.push_back(entry);
  }
  for (const std::string& entry : m_environment)
    if (!setIn(how.environment, entry)) env.push_back(entry);
  env.insert(env.end(), how.environment.begin(), how.environment.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Close-on-exec leaves the child just the copies made by dup2. If it inherited in[1], it would
  // hold its own stdin open and never see the end of input.
  int in[2], out[2], err[2];
  EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  int terminal = -1;  // the pseudo-terminal's slave of a terminal run
  if (how.terminal) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(terminal, 0);
    // The screen comes from the master; stderr is on the screen too, and its pipe stays empty.
    ::close(in[1]);
    // A duplicate of the master lets inFd and outFd be closed independently.
    in[1] = ::fcntl(master, F_DUPFD_CLOEXEC, 0);
    ::close(out[0]);
    out[0] = master;
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
  } else if (how.stderrTerminal) {
    err[0] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(err[0], 0);
    EXPECT_EQ(::grantpt(err[0]), 0);
    EXPECT_EQ(::unlockpt(err[0]), 0);
    err[1] = ::open(::ptsname(err[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(err[1], 0);
  } else {
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A stdinPath takes precedence over the terminal, whereas for stdout the terminal takes
  // precedence over stdoutPath.
  if (how.stdinPath.empty()) {
    posix_spawn_file_actions_adddup2(&actions, terminal >= 0 ? terminal : in[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, how.stdinPath.c_str(), O_RDONLY, 0);
  }
  if (terminal >= 0) {
    posix_spawn_file_actions_adddup2(&actions, terminal, 1);
  } else if (how.stdoutPath.empty()) {
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, how.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  posix_spawn_file_actions_adddup2(&actions, terminal >= 0 ? terminal : err[1], 2);
  // File actions run in order, so a relative stdinPath or stdoutPath is resolved before this
  // change of folder, against the test's own directory.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  CliProcess process;
  EXPECT_EQ(::posix_spawnp(&process.pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The parent must drop its copies of the child's ends, the slave included, or ReadAll would not
  // see the output end.
  if (terminal >= 0) ::close(terminal);
  // All input is written before any output is read, so a large input can block if the program
  // fills its output pipe meanwhile.
  if (!how.input.empty()) {
    EXPECT_EQ(::write(in[1], how.input.data(), how.input.size()), static_cast<ssize_t>(how.input.size()));
  }
  if (how.holdInput || how.terminal) {
    process.inFd = in[1];
  } else {
    ::close(in[1]);
  }
  process.outFd = out[0];
  process.errFd = err[0];
  return process;
}

CliRun CliFixture::Run(const std::vector<std::string>& args, const std::string& input) {
  return Start(args, StartOptions{.input = input}).Wait();
}

CliRun CliFixture::RunBare(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
  // Restored below so that these entries reach this one run only.
  const std::vector<std::string> saved = m_environment;
  m_environment.insert(m_environment.end(), environment.begin(), environment.end());
  CliRun run = Start(args, StartOptions{.withPort = false}).Wait();
  m_environment = saved;
  return run;
}

bool ReadUntil(int fd, const std::string& text, std::string* seen, int timeoutMs) {
  // Text already in seen does not count, so waiting twice for the same prompt needs a second one.
  // The search restarts here after each read and finds text split across two reads.
  const size_t from = seen->size();
  for (int waited = 0; seen->find(text, from) == std::string::npos;) {
    pollfd p{fd, POLLIN, 0};
    if (waited >= timeoutMs) return false;
    if (::poll(&p, 1, 100) <= 0) {
      // Only quiet polls use up the timeout; steady output can stretch the wait beyond timeoutMs.
      waited += 100;
      continue;
    }
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return seen->find(text, from) != std::string::npos;
    seen->append(buffer, static_cast<size_t>(n));
  }
  return true;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& contents) {
  // The temporary stream replaces old contents and closes at the end of the statement, so a
  // program started next can read the file.
  std::ofstream(path, std::ios::binary) << contents;
}

std::vector<std::string> FolderNames(const std::string& path) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list, the same as an empty one.
  if (DIR* dir = ::opendir(path.c_str())) {
    while (const dirent* d = ::readdir(dir))
      if (std::string(d->d_name) != "." && std::string(d->d_name) != "..") names.push_back(d->d_name);
    ::closedir(dir);
  }
  // readdir promises no order; sorting lets tests compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vantrel::testing
