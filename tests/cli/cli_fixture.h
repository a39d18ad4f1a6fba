// Runs the vantrel program as its own process against an emulated device in this test
// process, in a temporary working folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/dir_entry.h"
#include "emulator/device_server.h"

namespace vantrel::testing {

// The contents of the small file the tests' devices hold.
inline const std::vector<uint8_t> kHello = {'h', 'e', 'l', 'l', 'o', '\n'};
// A device file's contents as text gives them.
inline std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

struct CliRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// A started program whose output is collected when it is waited for.
struct CliProcess {
  int pid = -1;
  int inFd = -1;  // its stdin, while held open
  int outFd = -1;
  int errFd = -1;
  CliRun Wait();
};

// How a program is started.
struct StartOptions {
  std::string input{};          // written to its stdin
  bool withPort = true;         // --port of the emulated device first
  bool stderrTerminal = false;  // stderr is a pseudo-terminal, as in an interactive shell
  bool holdInput = false;       // stdin stays open after the input (closed by Wait)
  std::string stdoutPath{};     // stdout goes to this file instead of being collected
  std::string stdinPath{};      // stdin comes from this file instead of input
  bool terminal = false;        // stdin, stdout and stderr are one pseudo-terminal: inFd writes
                                // keystrokes, outFd reads the screen (the end of input is the
                                // program's own: send it exit)
  // A command that runs the program (setpriv ...), and NAME=VALUE entries that win over the
  // test's own.
  std::vector<std::string> prefix{};
  std::vector<std::string> environment{};
};

// Reads fd until what it has read holds text or timeoutMs pass; everything read so far is
// appended to *seen. Whether text came.
bool ReadUntil(int fd, const std::string& text, std::string* seen, int timeoutMs = 10000);

class CliFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs `vantrel --port <device> args...` to its end, with input on its stdin.
  CliRun Run(const std::vector<std::string>& args, const std::string& input = {});
  CliProcess Start(const std::vector<std::string>& args, const StartOptions& how = {});
  // The same without --port.
  CliRun RunBare(const std::vector<std::string>& args, const std::vector<std::string>& environment = {});

  // Adds NAME=VALUE to the environment of the programs started after it.
  void SetEnvironment(const std::string& entry) { m_environment.push_back(entry); }

  // Runs change on the device's state with the server held off.
  void WithDevice(const std::function<void(vsim::Device&)>& change) { device->WithDevice(change); }
  std::string Path(const std::string& name) const { return folder + "/" + name; }
  // The device's file at path (a device path), or nullopt.
  std::optional<std::vector<uint8_t>> DeviceFile(const std::string& path);
  // The device's entry at path (a file or a directory), or nullopt.
  std::optional<q417::DirEntry> DeviceStat(const std::string& path);
  // The device's current directory ("\\TREE").
  std::string DeviceCurrentDirectory();
  // Intact requests of op the device took, and negotiations it answered.
  uint32_t Requests(uint8_t op) { return device->Counters().requests[op]; }
  uint32_t Negotiations() { return device->Counters().answers; }

  // Set before SetUp to start the device otherwise.
  vsim::ServerOptions options;
  std::unique_ptr<vsim::DeviceServer> device;
  std::string folder;  // the program's working folder, removed afterwards

 private:
  std::vector<std::string> m_environment;
};

// The whole file, or "" when it cannot be read.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& contents);
// Names in a folder, "." and ".." left out, sorted.
std::vector<std::string> FolderNames(const std::string& path);

}  // namespace vantrel::testing
