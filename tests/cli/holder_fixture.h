// What the link holder's tests look at: the runtime folder's sockets and the holder's pid.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>

#include "cli_fixture.h"

namespace vantrel::testing {

class HolderFixture : public CliFixture {
 protected:
  std::string SocketFolder() { return Path("runtime/vantrel"); }
  // Waits (up to limitMs) until no holder's socket is left.
  bool HolderGone(int limitMs = 10000) {
    for (int waited = 0; waited < limitMs; waited += 20) {
      if (FolderNames(SocketFolder()).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return FolderNames(SocketFolder()).empty();
  }
  // The holder's pid, from `vantrel ports`'s line about it.
  int HolderPid(const StartOptions& how = {.withPort = false}) {
    const CliRun ports = Start({"ports"}, how).Wait();
    const size_t at = ports.out.find("link holder pid ");
    return at == std::string::npos ? -1 : std::atoi(ports.out.c_str() + at + 16);
  }
};

}  // namespace vantrel::testing
