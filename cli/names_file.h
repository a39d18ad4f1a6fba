// The names file of a backup folder (.vantrel-names): which device file each PC file of the
// folder was copied from or to, under which name, and the size and DOS date and time both had
// then. With it backup writes a device file back under the PC name it came from, restore
// finds the short name it gave before, and a file changed on both sides since is told apart.
//
// Text, one record a line, fields separated by a tab:
//   KIND  DEVICE-PATH  PC-PATH  SIZE  DATE  TIME
// KIND is f (file) or d (folder); the paths are relative to the folder and the device's root,
// parts separated by '/', in UTF-8; SIZE is decimal bytes; DATE and TIME the DOS words in four
// hex digits. In a path a backslash is written \\, a tab \t, a newline \n, a carriage return
// \r and any other control byte \xHH. Lines starting with '#' are comments. A line that does
// not fit is left out (and told), never guessed at.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace vantrel {

constexpr char kNamesFileName[] = ".vantrel-names";

// Whether a name in a backup folder's top level is the names file or one of its temporaries:
// never sent to the device, never removed as an extra.
bool IsNamesFileName(const std::string& name);

// Whether a device name (the last part, UTF-8) can be the copy of a PC name: the same name in
// another case, or a short name DOS makes for it (LONGNA~1.TXT for Long name.txt). A record
// that pairs other names is not used: it would put one file's copy over another's.
bool NamesOfOneFile(const std::string& deviceName, const std::string& pcName);

struct NamesRecord {
  bool directory = false;
  std::string devicePath;  // UTF-8, '/' between parts
  std::string pcPath;      // UTF-8, '/' between parts
  uint32_t size = 0;
  uint16_t date = 0;
  uint16_t time = 0;
};

class NamesFile {
 public:
  // Reads folder's names file; none there is an empty one. *warning says what was left out
  // ("" when nothing was).
  void Load(const std::string& folder, std::string* warning);
  // Writes the records in place of the old file (a temporary beside it, then a rename), only
  // when they changed. False with *error.
  bool Save(const std::string& folder, std::string* error);

  // The record of a device path (DOS case ignored) or of a PC path, or nullptr.
  const NamesRecord* ByDevice(const std::string& devicePath) const;
  const NamesRecord* ByPc(const std::string& pcPath) const;

  // Records a transfer (or a pair found alike), in place of the records of either path.
  void Set(const NamesRecord& record);
  // A record that stays as it is, though nothing was done with it (a conflict, a failure).
  void Keep(const NamesRecord& record);
  // A device directory that was listed, or a PC folder that was read: its records that were
  // neither set nor kept are of files no longer there, and go at Save.
  void Walked(bool deviceSide, const std::string& parentPath);

  // The text the records are saved as.
  std::string Text() const;
  // Reads text into the records; the number of lines left out and the first one's problem.
  int Parse(const std::string& text, std::string* firstProblem);

 private:
  void Drop(const std::string& deviceKey);
  void PruneUnseen();

  std::map<std::string, NamesRecord> m_byDevice;  // by folded device path
  std::map<std::string, std::string> m_pcToDevice;
  std::set<std::string> m_seen;  // device keys set or kept this run
  std::set<std::string> m_walkedDevice;
  std::set<std::string> m_walkedPc;
  std::string m_loaded;  // Text() as loaded, so an unchanged file is not rewritten
};

}  // namespace vantrel
