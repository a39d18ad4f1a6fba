// One line on stderr for a whole tree transfer, when stderr is a terminal: files and bytes
// done of the run's total, rate and time left. While it runs, each file's own line stays off.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vantrel {

class TreeProgress {
 public:
  // Whether a run with -q (quiet) would show the line; decided before the totals are counted,
  // which costs a pass over the listings.
  static bool Wanted(bool quiet);
  // Shows the run of files files and bytes bytes until destroyed.
  TreeProgress(int files, int64_t bytes);
  ~TreeProgress();
  TreeProgress(const TreeProgress&) = delete;
  TreeProgress& operator=(const TreeProgress&) = delete;

  // Around each transfer; a file that failed ends too, so the count reaches the total.
  void FileStarts(int64_t size);
  void FileEnds();
  // Takes the line away before a line of its own goes to the terminal; the next block redraws it.
  void Clear();

  // While one lives, a tree is under way, and a single file's progress keeps quiet, whether
  // the tree shows a line or not (-q).
  class Scope {
   public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };
  static bool Running();
  // "3/12 files  20.0 KiB / 40.0 KiB  50%  1.0 KiB/s  0:20 left"
  static std::string Line(int filesDone, int files, int64_t done, int64_t total, double seconds);

 private:
  static void OnProgress(void* context, int64_t done, int64_t total);
  void Draw(bool always);

  using Clock = std::chrono::steady_clock;
  int m_files = 0;
  int64_t m_bytes = 0;
  int m_filesDone = 0;
  int64_t m_bytesDone = 0;  // of the files that ended
  int64_t m_fileSize = 0;   // of the file under way
  int64_t m_fileDone = 0;
  bool m_inFile = false;  // a verify's read-back between files is not counted
  bool m_shown = false;
  Clock::time_point m_start = Clock::now();
  Clock::time_point m_lastShown{};
};

}  // namespace vantrel
