// The survey reads sysfs, never the ports' settings: a tty is opened only to read its modem
// lines and closed again at once.
#include "cli/port_survey.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <tuple>

#include "cli/exit_status.h"
#include "cli/name_escaping.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

struct KindPrefix {
  const char* prefix;
  PortKind kind;
};
constexpr KindPrefix kKinds[] = {
    {"ttyS", PortKind::kSerial}, {"ttyUSB", PortKind::kUsbSerial}, {"ttyACM", PortKind::kUsbAcm}};

// ttyS12 -> serial port 12; ttySAC0 and the like are not ours.
bool ParseName(const std::string& name, PortKind& kind, unsigned& number) {
  for (const KindPrefix& entry : kKinds) {
    const std::string_view prefix = entry.prefix;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    const auto [end, ec] = std::from_chars(first, last, number);
    if (ec != std::errc() || end != last) return false;
    kind = entry.kind;
    return true;
  }
  return false;
}

// First line of a sysfs attribute, without the newline; nullopt when it cannot be read.
std::optional<std::string> ReadAttribute(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::string line;
  if (!std::getline(in, line) && !in.eof()) return std::nullopt;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return line;
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec)) && !ec;
}

// The kernel makes ttyS0..ttyS3 whether or not there is a UART: those report type 0
// (PORT_UNKNOWN). Their device/driver link is no test, since kernels with the serial-base
// bus bind a driver to every port. Without a type attribute, fall back to the driver link.
bool HasUart(const fs::path& ttyDir) {
  if (const auto type = ReadAttribute(ttyDir / "type")) {
    int value = 0;
    const auto [end, ec] = std::from_chars(type->data(), type->data() + type->size(), value);
    return ec == std::errc() && value != 0;
  }
  return Exists(ttyDir / "device" / "driver");
}

bool Inside(const fs::path& path, const fs::path& root) {
  auto [rootEnd, pathIt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return rootEnd == root.end();
}

std::string LinkName(const fs::path& link) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(link, ec);
  return ec ? std::string() : target.filename().string();
}

// The nearest driver above the tty, skipping the serial-base bus, whose "port" and "ctrl"
// drivers sit on every UART and say nothing.
std::string FindDriver(const fs::path& device, const fs::path& sysRoot) {
  fs::path dir = device;
  for (int level = 0; level < 4 && Inside(dir, sysRoot) && dir != sysRoot; ++level, dir = dir.parent_path()) {
    if (!Exists(dir / "driver")) continue;
    if (LinkName(dir / "subsystem") == "serial-base") continue;
    return LinkName(dir / "driver");
  }
  return "";
}

void ReadUsbIdentity(const fs::path& device, const fs::path& sysRoot, PortInfo& port) {
  // tty -> USB interface -> USB device; a little slack for drivers that nest deeper.
  fs::path dir = device;
  for (int level = 0; level < 6 && Inside(dir, sysRoot) && dir != sysRoot; ++level, dir = dir.parent_path()) {
    const auto vendor = ReadAttribute(dir / "idVendor");
    const auto product = ReadAttribute(dir / "idProduct");
    if (!vendor || !product) continue;
    port.vendorId = *vendor;
    port.productId = *product;
    port.manufacturer = ReadAttribute(dir / "manufacturer").value_or("");
    port.product = ReadAttribute(dir / "product").value_or("");
    port.serialNumber = ReadAttribute(dir / "serial").value_or("");
    return;
  }
}

std::vector<std::string> ByIdLinks(const fs::path& byIdDir, const fs::path& node) {
  std::vector<std::string> links;
  std::error_code ec;
  fs::directory_iterator it(byIdDir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code linkEc;
    fs::path target = fs::read_symlink(it->path(), linkEc);
    if (linkEc) continue;
    if (target.is_relative()) target = byIdDir / target;
    std::error_code sameEc;
    if (target.lexically_normal() == node.lexically_normal() || fs::equivalent(it->path(), node, sameEc))
      links.push_back(it->path().string());
  }
  std::sort(links.begin(), links.end());
  return links;
}

void ReadModemLines(int fd, PortInfo& port) {
  int bits = 0;
  if (::ioctl(fd, TIOCMGET, &bits) == 0) {
    port.modemLines = ModemLines::kPresent;
    port.cts = (bits & TIOCM_CTS) != 0;
    port.dsr = (bits & TIOCM_DSR) != 0;
    port.dcd = (bits & TIOCM_CAR) != 0;
  } else if (errno == ENOTTY || errno == EINVAL) {
    port.modemLines = ModemLines::kAbsent;
  }
}

std::string EnvironmentOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

const char* KindText(PortKind kind) {
  switch (kind) {
    case PortKind::kSerial:
      return "serial port";
    case PortKind::kUsbSerial:
      return "USB serial adapter";
    case PortKind::kUsbAcm:
      return "USB CDC ACM device";
  }
  return "serial port";
}

// The check without the path, which heads the port's block already.
std::string AccessText(const PortInfo& port) {
  switch (port.check.fault) {
    case PortFault::kNone:
      break;
    case PortFault::kMissing:
      return "no device file " + port.path;
    case PortFault::kDenied:
      return "permission denied: " + port.check.advice;
    case PortFault::kBusy:
      return "in use by another program";
    case PortFault::kNoHardware:
      return "no hardware behind it";
    case PortFault::kNotATerminal:
      return "not a terminal";
    case PortFault::kFailed:
      return port.problem;
  }
  switch (port.modemLines) {
    case ModemLines::kPresent:
      return std::string("ok; reports modem lines: CTS ") + (port.cts ? "on" : "off") + ", DSR " +
             (port.dsr ? "on" : "off") + ", CD " + (port.dcd ? "on" : "off");
    case ModemLines::kAbsent:
      return "ok; no modem lines: the line probe needs CTS and DSR, so the port runs as a plain line";
    case ModemLines::kUnknown:
      break;
  }
  return "ok; modem lines could not be read";
}

}  // namespace

PortSurveyRoots RootsFromEnvironment() {
  PortSurveyRoots roots;
  try {
    roots.dev = EnvironmentOr("VANTREL_DEV_ROOT", roots.dev);
    roots.sys = EnvironmentOr("VANTREL_SYS_ROOT", roots.sys);
  } catch (const std::exception&) {
    // Keep the defaults.
  }
  return roots;
}

std::vector<PortInfo> SurveyPorts(const PortSurveyRoots& roots) {
  std::vector<PortInfo> ports;
  try {
    std::error_code ec;
    const fs::path sysRoot = fs::weakly_canonical(roots.sys, ec);
    if (ec) return ports;
    const fs::path classDir = fs::path(roots.sys) / "class" / "tty";
    const fs::path devRoot = roots.dev;

    fs::directory_iterator it(classDir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      PortInfo port;
      port.name = it->path().filename().string();
      if (!ParseName(port.name, port.kind, port.number)) continue;
      if (port.kind == PortKind::kSerial && !HasUart(it->path())) continue;

      port.path = (devRoot / port.name).string();
      port.byId = ByIdLinks(devRoot / "serial" / "by-id", devRoot / port.name);

      std::error_code deviceEc;
      const fs::path device = fs::canonical(it->path() / "device", deviceEc);
      if (!deviceEc) {
        port.driver = FindDriver(device, sysRoot);
        if (port.kind != PortKind::kSerial) ReadUsbIdentity(device, sysRoot, port);
      }

      port.accessible = ::access(port.path.c_str(), R_OK | W_OK) == 0;
      port.check = CheckPortOpen(port.path, [&port](int fd) { ReadModemLines(fd, port); });
      port.problem = DescribePortCheck(port.path, port.check);
      ports.push_back(std::move(port));
    }
  } catch (const std::exception&) {
    // Out of memory or a path the library cannot represent: report what was found so far.
  }
  std::sort(ports.begin(), ports.end(), [](const PortInfo& a, const PortInfo& b) {
    return std::tie(a.kind, a.number, a.name) < std::tie(b.kind, b.number, b.name);
  });
  return ports;
}

int PrintPortReport(const std::vector<PortInfo>& ports, std::FILE* out) {
  try {
    if (ports.empty()) std::fputs("no serial ports were found\n", out);
    for (const PortInfo& port : ports) {
      std::string head = port.path + ": " + KindText(port.kind);
      if (!port.vendorId.empty()) head += " " + port.vendorId + ":" + port.productId;
      std::string name = port.manufacturer;
      if (!port.product.empty()) name += (name.empty() ? "" : " ") + port.product;
      if (!name.empty()) head += ", " + name;
      if (!port.serialNumber.empty()) head += ", serial " + port.serialNumber;
      if (!port.driver.empty()) head += ", driver " + port.driver;
      // The adapter's strings are its own firmware's, as untrusted as a device's names.
      std::fprintf(out, "%s\n", EscapedText(head).c_str());
      for (const std::string& link : port.byId) std::fprintf(out, "  also %s\n", EscapedText(link).c_str());
      std::fprintf(out, "  access: %s\n", AccessText(port).c_str());
    }
  } catch (const std::exception&) {
    return kExitLocal;
  }
  return std::ferror(out) ? kExitLocal : kExitOk;
}

}  // namespace vantrel
