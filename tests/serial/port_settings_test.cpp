// Baud codes, port numbers and the device path of each port.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link/serial_port.h"

namespace q417 {
namespace {

TEST(BaudCode, SelectsTheLineSpeed) {
  struct Case {
    int32_t code;
    uint32_t bitsPerSecond;
  };
  const Case cases[] = {
      {3, 38400},
      {4, 19200},
      {5, 9600},
      {6, 4800},
      {7, 2400},
      {8, 1200},
      {9, 600},
      {10, 300},
      // outside the table: the default speed
      {0, 9600},
      {2, 9600},
      {11, 9600},
      {-1, 9600},
      {0x103, 9600},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BaudRateForCode(c.code), c.bitsPerSecond) << "code " << c.code;
    EXPECT_EQ(ConfigurePort(1, c.code).baudRate, c.bitsPerSecond) << "code " << c.code;
  }
}

TEST(PortNumber, OnlyTheLowByteCounts) {
  struct Case {
    int32_t port;
    uint8_t portNumber;
  };
  const Case cases[] = {{1, 1}, {2, 2}, {255, 255}, {256, 0}, {257, 1}, {0x1FF, 255}, {0x10002, 2}, {-1, 255}};
  for (const Case& c : cases) EXPECT_EQ(ConfigurePort(c.port, 5).portNumber, c.portNumber) << "port " << c.port;
}

// Sets environment variables for one test and puts back what was there.
class ScopedEnv {
 public:
  ~ScopedEnv() {
    for (const auto& [name, old] : m_saved) {
      if (old) setenv(name.c_str(), old->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  void Set(const std::string& name, const char* value) {
    const char* old = std::getenv(name.c_str());
    m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) setenv(name.c_str(), value, 1);
    else unsetenv(name.c_str());
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(PortPath, EnvironmentOverridesTheSerialDevice) {
  ScopedEnv env;
  env.Set("VANTREL_COM0", "/tmp/com0");
  env.Set("VANTREL_COM1", nullptr);
  env.Set("VANTREL_COM2", nullptr);
  env.Set("VANTREL_COM3", "/dev/pts/7");
  env.Set("VANTREL_COM4", "");
  env.Set("VANTREL_COM255", nullptr);
  struct Case {
    int32_t port;
    const char* path;
  };
  const Case cases[] = {
      {1, "/dev/ttyS0"},     {2, "/dev/ttyS1"}, {3, "/dev/pts/7"}, {259, "/dev/pts/7"},  // low byte 3
      {4, "/dev/ttyS3"},                                    // an empty variable counts as unset
      {255, "/dev/ttyS254"}, {0, ""},           {256, ""},  // there is no COM0, whatever the environment says
  };
  for (const Case& c : cases) EXPECT_EQ(PortPath(ConfigurePort(c.port, 5).portNumber), c.path) << "port " << c.port;
}

}  // namespace
}  // namespace q417
