// A transfer's progress on stderr while it runs, when stderr is a terminal: bytes, percent,
// rate and time left. Silent otherwise.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vantrel {

class ProgressDisplay {
 public:
  // Shows progress for the transfer of `name` until destroyed.
  explicit ProgressDisplay(const std::string& name);
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  // The line for done of total bytes after `seconds`.
  static std::string Line(const std::string& name, int64_t done, int64_t total, double seconds);

 private:
  static void OnProgress(void* context, int64_t done, int64_t total);

  using Clock = std::chrono::steady_clock;
  std::string m_name;
  bool m_active = false;
  bool m_shown = false;
  Clock::time_point m_start = Clock::now();
  Clock::time_point m_lastShown{};
};

// "20.0 KiB": an amount of bytes as the progress lines show it.
std::string ByteAmount(double bytes);

}  // namespace vantrel
