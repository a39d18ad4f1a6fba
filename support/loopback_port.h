// Loopback TCP ports for tests and benches of network ports (support/: what tests/ and bench/
// share, header-only, linked into nothing that ships).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace q417::testing {

// A socket bound to a free loopback port (listening when asked), and the port; -1 on failure.
inline int BoundLoopbackSocket(bool listening, int* port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || (listening && listen(s, 1) != 0) ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (s >= 0) close(s);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return s;
}

// A loopback port nobody listens on right now (it may be taken again at any moment).
inline int FreeLoopbackPort() {
  int port = -1;
  const int s = BoundLoopbackSocket(false, &port);
  if (s < 0) return -1;
  close(s);
  return port;
}

}  // namespace q417::testing
