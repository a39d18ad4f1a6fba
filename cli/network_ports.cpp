/*
 * Tests network ports by connecting and hanging up at once, and lists the outcome for those named
 * in the environment. A failed connection becomes a clause in the listing and does not stop the
 * ports after it.
 */
#include "cli/network_ports.h"

#include <unistd.h>

#include <cstdlib>

#include "cli/name_escaping.h"
#include "cli/port_survey.h"
#include "common/network_address.h"

namespace vantrel {
namespace {

constexpr int kLastPort = 255;

}  // namespace

std::string NetworkPortProblem(const std::string& name) {
  const auto address = q417::ParseNetworkPort(name);
  if (!address) return "not a network port name: rfc2217://HOST:PORT or socket://HOST:PORT";
  std::string cause;
  const int fd = q417::ConnectNetworkPort(*address, q417::kNetworkConnectLimit, &cause);
  if (fd < 0) return cause;
  close(fd);
  return "";
}

void PrintNetworkPorts(std::FILE* out) {
  bool first = true;
  for (int n = 1; n <= kLastPort; ++n) {
    const std::string variable = "VANTREL_COM" + std::to_string(n);
    const char* value = std::getenv(variable.c_str());
    // An unset variable, or one holding something else such as a local device path, gets no line.
    if (value == nullptr || !q417::IsNetworkPortName(value)) continue;
    if (first) std::fputs("Network ports (VANTREL_COMn):\n", out);
    first = false;
    // Ports are tried one after another, so the waits for several silent hosts add up.
    const std::string problem = NetworkPortProblem(value);
    std::fprintf(out, "COM%d  %s\n  %s\n", n, EscapedText(value).c_str(),
                 problem.empty() ? "answers" : EscapedText(problem).c_str());
  }
}

int PrintEveryPort(std::FILE* out) {
  const int status = PrintPortReport(SurveyPorts(RootsFromEnvironment()), out);
  PrintNetworkPorts(out);
  return status;
}

}  // namespace vantrel
