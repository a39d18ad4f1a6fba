// Prints what the network hop costs: vantrel-sim as its own process on a pseudo-terminal,
// ser2net on loopback in front of it (raw and with telnet/RFC 2217), and
//  - 1 MiB up and down over the pseudo-terminal directly and over each ser2net mode, with
//    `chardelay: false` (ser2net otherwise holds what it reads for a few character times
//    before it sends it on) and once with ser2net's default;
//  - the u_ver round trip (median of 100 calls) over each;
//  - the round trip of an RFC 2217 line-control question to ser2net, the least that a line
//    pulse or a modem-line read over the network can be off by.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/emulator_process.h"
#include "common/network_address.h"
#include "link/telnet_codec.h"
#include "platform/shared_place.h"
#include "q417tov32.h"
#include "support/loopback_port.h"

namespace {

using q417::testing::FreeLoopbackPort;
constexpr size_t kMiB = 1 << 20;
constexpr int kBaud = 3;

struct Ser2net {
  pid_t pid = -1;
  int port = -1;
  bool Start(const std::string& folder, const std::string& tty, bool telnet, bool chardelay) {
    port = FreeLoopbackPort();
    const std::string config = folder + (telnet ? "/rfc2217.yaml" : "/raw.yaml");
    std::ofstream(config) << "connection: &dev\n  accepter: " << (telnet ? "telnet(rfc2217),tcp" : "tcp")
                          << ",127.0.0.1," << port << "\n  connector: serialdev," << tty << ",38400n81,local\n"
                          << "  options:\n    chardelay: " << (chardelay ? "true" : "false") << "\n";
    const char* argv[] = {"/usr/sbin/ser2net", "-n", "-u", "-c", config.c_str(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&pid, argv[0], &quiet, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (rc != 0) return false;
    const q417::NetworkAddress address{q417::NetworkKind::kSocket, "127.0.0.1", std::to_string(port)};
    for (int i = 0; i < 100; ++i) {
      const int fd = q417::ConnectNetworkPort(address, std::chrono::milliseconds(200), nullptr);
      if (fd >= 0) {
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  ~Ser2net() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

void WriteFile(const std::string& path, size_t n) {
  std::vector<char> data(n);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<char>(i * 31 + 7);
  std::ofstream(path, std::ios::binary).write(data.data(), data.size());
}

struct Figures {
  double upload = -1, download = -1, verUs = -1;
};

// Over the port now in VANTREL_COM1.
Figures Measure(const std::string& folder) {
  Figures f;
  const std::string up = folder + "/up.bin", down = folder + "/down.bin";
  WriteFile(up, kMiB);
  int32_t result = 0;
  if (u_nego(nullptr, 1, 30, kBaud, &result) != 0) {
    std::fprintf(stderr, "u_nego failed: %d\n", result);
    return f;
  }
  auto t0 = Clock::now();
  if (u_upload(nullptr, 1, 0, kBaud, up.c_str(), "\\B.BIN", &result) == 0) f.upload = Seconds(t0);
  t0 = Clock::now();
  if (u_download(nullptr, 1, 0, kBaud, "\\B.BIN", down.c_str(), &result) == 0) f.download = Seconds(t0);
  std::vector<double> us;
  for (int i = 0; i < 100; ++i) {
    char version[8];
    t0 = Clock::now();
    if (u_ver(nullptr, 1, 0, kBaud, version, &result) == 0) us.push_back(Seconds(t0) * 1e6);
  }
  std::sort(us.begin(), us.end());
  if (!us.empty()) f.verUs = us[us.size() / 2];
  u_end(nullptr, 1, 5, kBaud, &result);
  return f;
}

// Median round trip of SET-CONTROL "what is RTS" to the server and its answer, in µs.
double ControlRoundTripUs(int port) {
  using namespace q417::telnet;
  const q417::NetworkAddress address{q417::NetworkKind::kRfc2217, "127.0.0.1", std::to_string(port)};
  const int fd = q417::ConnectNetworkPort(address, std::chrono::milliseconds(1000), nullptr);
  if (fd < 0) return -1;
  Negotiation negotiation;
  Decoder decoder;
  const Bytes opening = negotiation.Opening();
  [[maybe_unused]] ssize_t w = send(fd, opening.data(), opening.size(), MSG_NOSIGNAL);
  // Waits up to 500 ms for a COM-PORT answer to `command`; false when none came.
  const auto answer = [&](uint8_t command) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(500);
    while (Clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      uint8_t wire[1024];
      const ssize_t n = recv(fd, wire, sizeof wire, 0);
      if (n <= 0) return false;
      Bytes data;
      std::vector<Event> events;
      decoder.Feed(wire, static_cast<size_t>(n), data, events);
      for (const Event& e : events)
        if (e.kind == Event::Kind::kSubnegotiation && !e.value.empty() && e.value[0] == kServerOffset + command)
          return true;
    }
    return false;
  };
  std::vector<double> us;
  for (int i = 0; i < 50; ++i) {
    const Bytes ask = ComPortCommand(kSetControl, {kAskRts});
    const auto t0 = Clock::now();
    w = send(fd, ask.data(), ask.size(), MSG_NOSIGNAL);
    if (answer(kSetControl)) us.push_back(Seconds(t0) * 1e6);
  }
  close(fd);
  std::sort(us.begin(), us.end());
  return us.empty() ? -1 : us[us.size() / 2];
}

}  // namespace

int main() {
  if (access("/usr/sbin/ser2net", X_OK) != 0) {
    std::printf("ser2net is not installed: no network figures\n");
    return 0;
  }
  char templ[] = "/tmp/q417-netbench-XXXXXX";
  if (!mkdtemp(templ)) return 1;
  const std::string folder = templ;
  const std::string shared = "/q417tov32-netbench-" + std::to_string(getpid());
  setenv("VANTREL_SHARED_STATE", shared.c_str(), 1);
  {
    const char* what[] = {"pseudo-terminal directly", "ser2net raw (socket://)", "ser2net telnet (rfc2217://)",
                          "ser2net telnet, its default chardelay on"};
    double direct = -1;
    int telnetPort = -1;
    for (int way = 0; way < 4; ++way) {
      // Each way on a device of its own: ser2net opens the pseudo-terminal per connection.
      Emulator sim;
      if (!sim.Start({"--disk-size", "8388608", "--greet-interval", "50"})) return 1;
      Ser2net server;
      std::string name = sim.tty;
      if (way > 0) {
        if (!server.Start(folder, sim.tty, way >= 2, way == 3)) return 1;
        name = (way >= 2 ? "rfc2217://127.0.0.1:" : "socket://127.0.0.1:") + std::to_string(server.port);
      }
      setenv("VANTREL_COM1", name.c_str(), 1);
      const Figures f = Measure(folder);
      if (direct < 0) direct = f.upload + f.download;
      std::printf(
          "%s: 1 MiB upload %.3f s, download %.3f s (%.0f us per block round trip, %.2f x direct); "
          "u_ver median %.0f us\n",
          what[way], f.upload, f.download, (f.upload + f.download) * 1e6 / (2 * kMiB / 128.0),
          direct > 0 ? (f.upload + f.download) / direct : -1, f.verUs);
      if (way == 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        telnetPort = server.port;
        std::printf("RFC 2217 line-control question to ser2net and its answer: median %.0f us (50 round trips)\n",
                    ControlRoundTripUs(telnetPort));
      }
    }
  }
  q417::SharedPlace::ForUser().Remove(shared);
  [[maybe_unused]] int rc = std::system(("rm -rf " + folder).c_str());
  return 0;
}
