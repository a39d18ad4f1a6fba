#include "common/network_address.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/pc_cause.h"

namespace q417 {
namespace {

constexpr char kRfc2217Scheme[] = "rfc2217://";
constexpr char kSocketScheme[] = "socket://";

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

using Clock = std::chrono::steady_clock;

// The cause of a failed connect, in the words the user reads.
std::string ConnectCause(int err, const NetworkAddress& address) {
  switch (err) {
    case ECONNREFUSED:
      return "connection refused by " + address.Text();
    case ENETUNREACH:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ENETDOWN:
      return "no route to " + address.Text();
    case ETIMEDOUT:
      return "no answer from " + address.Text();
    default:
      return "cannot connect to " + address.Text() + ": " + ErrnoText(err);
  }
}

// One address: 0 and the socket, or the errno of the failure (ETIMEDOUT at the deadline).
int ConnectOne(const addrinfo& ai, Clock::time_point deadline, int* fd) {
  // The socket is non-blocking so that connect returns at once with EINPROGRESS and the wait
  // happens in poll, where the deadline can end it.
  const int s = socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
  if (s < 0) return errno;
  if (connect(s, ai.ai_addr, ai.ai_addrlen) != 0 && errno != EINPROGRESS) {
    const int err = errno;
    close(s);
    return err;
  }
  for (;;) {
    // Worked out again after each EINTR, so signals cannot stretch the wait. Rounding up keeps a
    // last fraction of a millisecond from becoming a zero timeout.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{s, POLLOUT, 0};
    const int n = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(s);
      return ETIMEDOUT;
    }
    break;
  }
  int err = 0;
  socklen_t len = sizeof err;
  // Writable means that the attempt has ended, not that it succeeded; SO_ERROR holds the outcome.
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  if (err != 0) {
    close(s);
    return err;
  }
  const int on = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  *fd = s;
  return 0;
}

}  // namespace

std::string NetworkAddress::Text() const {
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
}

bool IsNetworkPortName(const std::string& name) {
  return StartsWith(name, kRfc2217Scheme) || StartsWith(name, kSocketScheme);
}

std::optional<NetworkAddress> ParseNetworkPort(const std::string& name) {
  NetworkAddress address;
  std::string rest;
  if (StartsWith(name, kRfc2217Scheme)) {
    address.kind = NetworkKind::kRfc2217;
    rest = name.substr(sizeof kRfc2217Scheme - 1);
  } else if (StartsWith(name, kSocketScheme)) {
    address.kind = NetworkKind::kSocket;
    rest = name.substr(sizeof kSocketScheme - 1);
  } else {
    return std::nullopt;
  }
  size_t colon;
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    // For "[::1]:2000" the host becomes ::1 and the colon after the bracket starts the port.
    if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return std::nullopt;
    address.host = rest.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = rest.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    address.host = rest.substr(0, colon);
    if (address.host.find(':') != std::string::npos) return std::nullopt;  // IPv6 needs brackets
  }
  address.port = rest.substr(colon + 1);
  // At most five characters, all of them digits, so stol below can neither throw nor overflow.
  if (address.host.empty() || address.port.empty() || address.port.size() > 5 ||
      address.port.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const long number = std::stol(address.port);
  if (number < 1 || number > 65535) return std::nullopt;
  for (const char c : address.host)
    if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '@') return std::nullopt;
  return address;
}

int ConnectNetworkPort(const NetworkAddress& address, std::chrono::milliseconds limit, std::string* cause) {
  const auto deadline = Clock::now() + limit;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found);
  if (rc != 0) {
    if (cause) {
      *cause = rc == EAI_NONAME || rc == EAI_NODATA || rc == EAI_FAIL ? "name not known: " + address.host
               : rc == EAI_AGAIN ? "name not known (no answer from the resolver): " + address.host
                                 : "cannot look up " + address.host + ": " + gai_strerror(rc);
    }
    return -1;
  }
  int err = ETIMEDOUT;
  int fd = -1;
  for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    err = ConnectOne(*ai, deadline, &fd);
    if (err == 0 || err == ETIMEDOUT) break;
  }
  freeaddrinfo(found);
  if (err == 0) return fd;
  if (cause) {
    *cause = err == ETIMEDOUT
                 ? "no answer from " + address.Text() + " within " + std::to_string((limit.count() + 999) / 1000) + " s"
                 : ConnectCause(err, address);
  }
  return -1;
}

}  // namespace q417
