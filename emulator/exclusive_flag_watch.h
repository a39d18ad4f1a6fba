// Gives a pseudo-terminal the exclusive-use behaviour of a real tty. A PC program makes the
// port exclusive with TIOCEXCL; a real tty forgets that flag at its last close, but a
// pseudo-terminal's slave keeps it for as long as the master is open, even after the slave's
// last close, so a PC program killed while it held the port would lock every unprivileged
// user out of it (root ignores the flag). Only TIOCNXCL on a slave descriptor that is still
// open takes it back, so the device keeps one and clears the flag once its setter is gone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vsim {

class ExclusiveFlagWatch {
 public:
  ExclusiveFlagWatch() = default;
  ~ExclusiveFlagWatch();
  ExclusiveFlagWatch(const ExclusiveFlagWatch&) = delete;
  ExclusiveFlagWatch& operator=(const ExclusiveFlagWatch&) = delete;

  // Watches the slave `path` for closes; `slave` is the device's own descriptor of it,
  // which must stay open while watching. False: *error says why.
  bool Start(int slave, const std::string& path, std::string* error);
  void Stop();

  // Readable when a descriptor of the slave was closed; -1 while not watching.
  int Fd() const { return m_inotify; }
  // Takes the close reports and looks at the flag.
  void OnClosed(int64_t nowUs);
  // When the flag is to be looked at again, if at all.
  std::optional<int64_t> NextCheckUs() const;
  void OnTime(int64_t nowUs);

  // How often a flag left behind was cleared.
  uint64_t Cleared() const { return m_cleared; }

 private:
  enum class Seen { kSettled, kHeld };
  Seen Check();
  void CheckAndPlan(int64_t nowUs);

  int m_slave = -1;
  int m_inotify = -1;
  // Checks still to come after the last close: a killed process's close is reported before
  // its flock is gone.
  int m_rechecksLeft = 0;
  int64_t m_nextCheckUs = -1;
  int64_t m_recheckGapUs = 0;
  uint64_t m_cleared = 0;
};

}  // namespace vsim
