// Port names that point at a serial port on another machine: rfc2217://HOST:PORT (telnet with
// the COM-PORT-OPTION) and socket://HOST:PORT (raw bytes), as ser2net serves them.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace q417 {

enum class NetworkKind {
  kRfc2217,  // telnet, line settings and modem lines through COM-PORT-OPTION
  kSocket,   // raw TCP: the bytes and nothing else
};

struct NetworkAddress {
  NetworkKind kind = NetworkKind::kSocket;
  std::string host;  // a name or an address; an IPv6 address without its brackets
  std::string port;  // decimal, 1 to 65535
  // HOST:PORT as the user wrote it, for messages.
  std::string Text() const;
};

// True when the name starts with one of the two schemes, valid or not.
bool IsNetworkPortName(const std::string& name);
// The address in a network port name; nullopt when the name is none or is malformed.
std::optional<NetworkAddress> ParseNetworkPort(const std::string& name);

// A connected TCP socket (non-blocking, close-on-exec, Nagle off: every ACK is a packet of its
// own) within `limit`, or -1 with the cause in `cause`: "connection refused by HOST:PORT",
// "no route to HOST:PORT", "name not known: HOST", "no answer from HOST:PORT within N s".
int ConnectNetworkPort(const NetworkAddress& address, std::chrono::milliseconds limit, std::string* cause);

// How long a connection to a network port may take.
constexpr std::chrono::milliseconds kNetworkConnectLimit{3000};

}  // namespace q417
