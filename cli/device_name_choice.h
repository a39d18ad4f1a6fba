// Which device name a PC file or folder goes under in a device directory: its own name when
// that is 8.3, else a short name unique in the directory (or a refusal that spells out the
// rule, when short names are off). Two PC names that DOS sees as one (NOTE.TXT, note.txt)
// never go to the same device name in one run: the second is a clash.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "cli/device_listing.h"

namespace vantrel {

struct NameChoice {
  std::string name;                       // CP932, empty when refused
  std::string problem;                    // why it was refused
  bool shortened = false;                 // name is a short name made for a longer one
  const DeviceEntry* existing = nullptr;  // the directory's entry of that name, if any
};

// What already holds names in the device directory: its entries, and the upper-cased names
// this run has given out there.
struct DirectoryNames {
  const std::vector<DeviceEntry>& entries;
  std::set<std::string> given;
};

// For the PC entry localName (UTF-8) at localPath, a folder or a file. A short name is one
// that no entry holds, or one whose entry already is this file (size, date and time alike)
// or, for a folder, a directory: so a second run finds the first run's choice. The chosen
// name is added to names.given.
NameChoice ChooseDeviceName(const std::string& localName, const std::string& localPath, bool isFolder, bool shortNames,
                            DirectoryNames& names);

}  // namespace vantrel
