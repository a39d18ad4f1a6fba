// Reading protocol trace files in tests: a directory of the test's own and the events of a
// trace with their time stamps checked and taken off.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace q417::testing {

class TraceDir {
 public:
  TraceDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "q417trace-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) m_dir = pattern;
  }
  ~TraceDir() {
    std::error_code ignored;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ignored);
  }
  TraceDir(const TraceDir&) = delete;
  TraceDir& operator=(const TraceDir&) = delete;

  std::string Path(const std::string& name) const { return m_dir + "/" + name; }
  bool Empty() const { return std::filesystem::is_empty(m_dir); }

 private:
  std::string m_dir;
};

// What follows the two time stamps on each line; a line without them is a failure.
inline std::vector<std::string> TraceEvents(const std::string& path) {
  static const std::regex stamped(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} \+\d+\.\d{6} (.+)$)");
  std::vector<std::string> events;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_match(line, m, stamped)) {
      events.push_back(m[1]);
    } else {
      ADD_FAILURE() << "trace line without time stamps: " << line;
    }
  }
  return events;
}

}  // namespace q417::testing
