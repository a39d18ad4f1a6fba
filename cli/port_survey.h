// `vantrel ports`: the serial ports of this machine, where they come from, and whether the
// current user can use them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/port_access.h"

namespace vantrel {

struct PortSurveyRoots {
  std::string dev = "/dev";
  std::string sys = "/sys";
};

// /dev and /sys, or VANTREL_DEV_ROOT and VANTREL_SYS_ROOT when set (tests point them at fake trees).
PortSurveyRoots RootsFromEnvironment();

enum class PortKind { kSerial, kUsbSerial, kUsbAcm };  // ttyS, ttyUSB, ttyACM

enum class ModemLines {
  kUnknown,  // not probed: the port could not be opened
  kPresent,  // TIOCMGET works; the states below are what it read
  kAbsent,   // a pty or an adapter without lines: the port runs as a plain line
};

struct PortInfo {
  std::string name;  // ttyUSB0
  std::string path;  // <dev>/ttyUSB0
  PortKind kind = PortKind::kSerial;
  unsigned number = 0;            // the digits of the name, for sorting
  std::vector<std::string> byId;  // <dev>/serial/by-id links to it, sorted

  // From the USB device above the tty in sysfs; empty for a built-in port or when sysfs lacks them.
  std::string vendorId;   // "0403"
  std::string productId;  // "6001"
  std::string manufacturer;
  std::string product;
  std::string serialNumber;
  std::string driver;  // the kernel driver serving the port, "" when unknown

  bool accessible = false;  // access(R_OK|W_OK) for the current user
  PortCheck check;          // what opening it found: denied (with advice), busy, ...
  std::string problem;      // the check as a clause, "" when the port can be used

  ModemLines modemLines = ModemLines::kUnknown;
  bool cts = false;
  bool dsr = false;
  bool dcd = false;
};

std::vector<PortInfo> SurveyPorts(const PortSurveyRoots& roots);

// Prints the report; returns the exit status (0, also when there are no ports).
int PrintPortReport(const std::vector<PortInfo>& ports, std::FILE* out);

}  // namespace vantrel
