// vantrel-sim: the device at the other end of the cable. Prints the line's path and serves
// it until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "emulator/byte_trace.h"
#include "emulator/device_server.h"
#include "emulator/program_options.h"

int main(int argc, char** argv) {
  vsim::ProgramOptions options;
  std::string error;
  if (!vsim::ParseProgramOptions(std::vector<std::string>(argv + 1, argv + argc), options, &error)) {
    std::fprintf(stderr, "vantrel-sim: %s\n%s", error.c_str(), vsim::UsageText().c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(vsim::UsageText().c_str(), stdout);
    return 0;
  }
  if (options.verbose) {
    options.server.trace = [](vsim::TraceDirection direction, const uint8_t* bytes, size_t count) {
      std::fputs(vsim::FormatTrace(direction, bytes, count).c_str(), stderr);
    };
  }

  // Blocked before the server thread starts, so only sigwait below ever sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A PC side that goes away must not end us through a write to a dead descriptor.
  signal(SIGPIPE, SIG_IGN);

  vsim::DeviceServer server(options.server);
  if (!server.Start()) {
    std::fprintf(stderr, "vantrel-sim: %s\n", server.Error().c_str());
    return 1;
  }
  // The user should know which host files the device does not show, and why.
  server.WithDevice([](vsim::Device& device) {
    for (const std::string& entry : device.State().disk.LeftOut()) {
      std::fprintf(stderr, "vantrel-sim: not on the disk: %s\n", entry.c_str());
    }
  });
  std::printf("%s\n", server.SlavePath().c_str());
  std::fflush(stdout);

  int signalNumber = 0;
  sigwait(&stopSignals, &signalNumber);
  server.Stop();
  return 0;
}
