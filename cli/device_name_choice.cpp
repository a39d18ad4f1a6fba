/*
 * Picks the device name for one PC entry and records it in names.given, so the calls for one
 * directory must share the same DirectoryNames. An 8.3 name is kept as it is; another gets the
 * first free short name.
 */
#include "cli/device_name_choice.h"

#include "cli/device_names.h"
#include "cli/dos_short_names.h"
#include "cli/file_transfer.h"
#include "common/cp932.h"

namespace vantrel {

NameChoice ChooseDeviceName(const std::string& localName, const std::string& localPath, bool isFolder, bool shortNames,
                            DirectoryNames& names) {
  NameChoice choice;
  const auto cp932 = q417::Utf8ToCp932(localName);
  if (!cp932) {
    choice.problem = "the name cannot be written in CP932";
    return choice;
  }
  if (IsDosName(*cp932)) {
    const std::string folded = FoldedName(*cp932);
    // The insert is both test and record: it fails when the folded name was given before, be it as
    // an own name or as a short one.
    if (!names.given.insert(folded).second) {
      choice.problem = "name clash: DOS names ignore case, and " + ShownName(folded) +
                       " was already given to another file of this folder; skipped";
      return choice;
    }
    choice.name = *cp932;
    choice.existing = FindEntry(names.entries, *cp932);
    return choice;
  }
  if (!shortNames) {
    choice.problem =
        localName + " is not an 8.3 name (" + kDosNameRule + "); name the device file, or leave out --no-short-names";
    return choice;
  }
  // Says which candidates are taken. If LONGFI~1.TXT holds a different file, the search goes on to
  // LONGFI~2.TXT; if it is up to date with localPath, it is chosen again.
  const auto chosen = FreeShortName(*cp932, [&](const std::string& candidate) {
    if (names.given.count(candidate)) return true;
    const DeviceEntry* entry = FindEntry(names.entries, candidate);
    if (!entry) return false;
    if (isFolder) return !entry->IsDirectory();
    return entry->IsDirectory() || !UpToDate(localPath, *entry);
  });
  if (!chosen) {
    choice.problem = "no short name is free for " + localName;
    return choice;
  }
  names.given.insert(*chosen);
  choice.name = *chosen;
  choice.shortened = true;
  choice.existing = FindEntry(names.entries, *chosen);
  return choice;
}

}  // namespace vantrel
