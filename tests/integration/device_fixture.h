// An emulated device on a pseudo-terminal, published as COM1, and a shared-state object of
// this test process's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "emulator/device_server.h"

namespace q417::testing {

class DeviceFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Ends the link if the test left it open, so the next test starts closed.
  void CloseLink();
  // Bytes the device received since the last call, once the line has been quiet a moment
  // (the library's last ACK may still be on its way when an export returns).
  std::vector<uint8_t> TakeReceived();
  // A fresh folder /tmp/q417-TAG-XXXXXX for PC files, removed with its contents by TearDown.
  std::string ScratchFolder(const std::string& tag);

  // What the device is started with; a test may change it before SetUp. It greets every
  // 50 ms, so that negotiations do not wait long.
  vsim::ServerOptions options = [] {
    vsim::ServerOptions quick;
    quick.device.greetIntervalMs = 50;
    return quick;
  }();
  vsim::DeviceServer* device = nullptr;

 private:
  size_t m_seen = 0;
  std::vector<std::string> m_scratch;
};

// Runs the second-process client on COM<port>, with this process's environment. ReadLine
// returns its first output line, the result code.
struct Client {
  int pid = -1;
  int out = -1;
  std::string ReadLine(int timeoutMs = 10000);
  void Kill();
  int Wait();
};
Client StartClient(const std::string& command, int viewMode, int port = 1,
                   const std::vector<std::string>& operands = {});

// Seconds of CPU this process has used.
double ProcessCpuSeconds();

}  // namespace q417::testing
