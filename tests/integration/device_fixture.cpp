/*
 * Runs the emulated device inside the test process and starts helper clients as separate
 * processes. SetUp publishes the device's tty path in the environment, where both the library here
 * and the spawned clients find it. Tests then call the exports and compare what the device logged.
 * TearDown ends the link while the device still answers, then stops it and removes the scratch
 * folders.
 */
#include "device_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/shared_place.h"
#include "q417tov32.h"
#include "temp_folder.h"

extern char** environ;

namespace q417::testing {
namespace {

// Each test process gets its own shared state, so parallel runs never meet.
const std::string& SharedStateName() {
  // Built once, on the first call, which also exports the name. It must be in the environment
  // before a client is spawned, or that client would not share this state.
  static const std::string name = [] {
    std::string n = "/q417tov32-test-" + std::to_string(getpid());
    setenv("VANTREL_SHARED_STATE", n.c_str(), 1);
    return n;
  }();
  return name;
}

// Keeps its own copy: the name above is made after this object, so it is gone before this
// destructor runs.
struct SharedStateCleanup {
  std::string name = SharedStateName();
  ~SharedStateCleanup() { SharedPlace::ForUser().Remove(name); }
} g_cleanup;

}  // namespace

void DeviceFixture::SetUp() {
  SharedStateName();
  device = new vsim::DeviceServer(options);
  ASSERT_TRUE(device->Start()) << device->Error();
  setenv("VANTREL_COM1", device->SlavePath().c_str(), 1);
}

void DeviceFixture::TearDown() {
  // Needs the device still running, since CloseLink clears its faults and sends it an end request.
  CloseLink();
  device->Stop();
  delete device;
  device = nullptr;
  for (const std::string& folder : m_scratch) {
    std::error_code ignored;
    // A test may have taken rights away from a folder, which would make remove_all fail.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(folder, ignored);
  }
  m_scratch.clear();
}

std::string DeviceFixture::ScratchFolder(const std::string& tag) {
  std::string pattern = q417::testing::TempPattern("q417-" + tag);
  if (!mkdtemp(pattern.data())) return {};
  m_scratch.push_back(pattern);
  return pattern;
}

void DeviceFixture::CloseLink() {
  int32_t result = 0;
  // A fault left by the test, such as silence, could keep the end request from being answered.
  device->SetFaults({});
  u_end(nullptr, 1, 2, 4, &result);
}

std::vector<uint8_t> DeviceFixture::TakeReceived() {
  // Quiet means three equal sizes in a row, 10 ms apart. Sizes 5, 5, 9, 9, 9, 9 count 1, 0, 1, 2,
  // 3, so at least 30 ms pass.
  auto log = device->ReceivedLog();
  for (int quiet = 0; quiet < 3;) {
    usleep(10 * 1000);
    auto later = device->ReceivedLog();
    quiet = later.size() == log.size() ? quiet + 1 : 0;
    log = std::move(later);
  }
  std::vector<uint8_t> fresh(log.begin() + std::min(m_seen, log.size()), log.end());
  m_seen = log.size();
  return fresh;
}

Client StartClient(const std::string& command, int viewMode, int port, const std::vector<std::string>& operands) {
  SharedStateName();
  int pipeFds[2];
  Client c;
  if (pipe(pipeFds) != 0) return c;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  const std::string view = std::to_string(viewMode);
  const std::string portNumber = std::to_string(port);
  std::vector<char*> argv = {const_cast<char*>(LINK_CLIENT), const_cast<char*>(command.c_str()),
                             const_cast<char*>(view.c_str()), const_cast<char*>(portNumber.c_str())};
  for (const std::string& operand : operands) argv.push_back(const_cast<char*>(operand.c_str()));
  argv.push_back(nullptr);
  if (posix_spawn(&c.pid, LINK_CLIENT, &actions, nullptr, argv.data(), environ) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // With our copy of the write end closed, ReadLine meets end of file once the client exits.
  close(pipeFds[1]);
  c.out = pipeFds[0];
  return c;
}

std::string Client::ReadLine(int timeoutMs) {
  std::string line;
  char ch;
  while (true) {
    pollfd p{out, POLLIN, 0};
    // The limit holds for each byte, not for the whole line.
    if (poll(&p, 1, timeoutMs) <= 0) return line + "<timeout>";
    if (read(out, &ch, 1) != 1 || ch == '\n') return line;
    line += ch;
  }
}

void Client::Kill() {
  // The guard matters: kill with -1 would signal every process we may signal. Wait must still
  // follow to reap the client.
  if (pid > 0) kill(pid, SIGKILL);
}

int Client::Wait() {
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  if (out >= 0) close(out);
  pid = -1;
  out = -1;
  return status;
}

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

}  // namespace q417::testing
