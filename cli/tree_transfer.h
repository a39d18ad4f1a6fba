// Whole directory trees between the device and the PC, incremental: a file whose size and
// DOS date and time already match on the other side is not transferred again.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/names_file.h"
#include "cli/session.h"

namespace vantrel {

struct TreeOptions {
  std::vector<std::string> excludes;  // shell patterns on a file's name or its path in the tree
  bool verify = false;
  bool shortNames = true;  // a name that is not 8.3 goes under a short name; else it is refused
  bool dryRun = false;     // say what would be done ("would copy NAME"), change nothing
  bool verbose = false;    // a line for every file and what was done with it
  bool quiet = false;      // no line on success (short names are not told)
  bool mirror = false;     // afterwards remove what the source no longer has (--delete)
  // backup and restore: the folder's names file. A file changed on both sides since its last
  // transfer is a conflict, left alone; one changed only on the target is skipped.
  NamesFile* names = nullptr;
  bool force = false;              // a conflict or a skip takes the source's copy
  const char* diffSide = nullptr;  // diff: a dry run whose lines start "backup: " or "restore: "
  bool tellConflicts = true;       // diff's second walk leaves them to the first
  std::FILE* log = nullptr;        // --log: a line for every action done, after the time
  std::string command;             // the log's word for the run
};

struct TreeStats {
  int transferred = 0;
  int upToDate = 0;
  int excluded = 0;
  int failed = 0;
  int deleted = 0;
  int conflicts = 0;
  int skipped = 0;
  int wouldChange = 0;  // the changes a dry run told
  int64_t bytes = 0;
  bool cancelled = false;  // Ctrl-C, which is no failed file
};

// Device directory deviceDir (UTF-8, '/' or '\') into the PC folder localDir, which is made
// when missing.
ExitStatus DownloadTree(Session& session, const std::string& deviceDir, const std::string& localDir,
                        const TreeOptions& options, TreeStats& stats);
// The PC folder localDir into device directory deviceDir, which is made when missing.
ExitStatus UploadTree(Session& session, const std::string& localDir, const std::string& deviceDir,
                      const TreeOptions& options, TreeStats& stats);

// Whether a pattern excludes the entry at relativePath ('/'-separated) in the tree.
bool Excluded(const std::vector<std::string>& patterns, const std::string& relativePath);

// "[cancelled: ]N transferred (B bytes), N up to date, N excluded[, N deleted][, N skipped][, N conflicts][, N failed]"
std::string TreeSummary(const TreeStats& stats);

}  // namespace vantrel
