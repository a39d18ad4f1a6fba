// Portable part of the serial driver: port names and line settings of a call.
#include "link/serial_port.h"

#include <cstdlib>

namespace q417 {

uint32_t BaudRateForCode(int32_t baudCode) {
  switch (baudCode) {
    case 3: return 38400;
    case 4: return 19200;
    case 5: return 9600;
    case 6: return 4800;
    case 7: return 2400;
    case 8: return 1200;
    case 9: return 600;
    case 10: return 300;
    default: return 9600;
  }
}

PortSettings ConfigurePort(int32_t port, int32_t baudCode) {
  PortSettings settings;
  // Callers pass a 32-bit port; only its low byte names the port (257 is COM1).
  settings.portNumber = static_cast<uint8_t>(static_cast<uint32_t>(port) & 0xFFu);
  settings.baudRate = BaudRateForCode(baudCode);
  return settings;
}

std::string PortPath(uint8_t portNumber) {
  if (portNumber == 0) return {};  // there is no COM0
  const std::string variable = "VANTREL_COM" + std::to_string(portNumber);
  if (const char* path = std::getenv(variable.c_str()); path != nullptr && *path != '\0') return path;
  return "/dev/ttyS" + std::to_string(portNumber - 1);
}

}  // namespace q417
