#include "emulator/exclusive_flag_watch.h"

#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vsim {
namespace {

// A closing process gives up its flock a few microseconds after its close is reported; a
// holder that is still alive keeps it, and then the checks stop after about a third of a second.
constexpr int kRechecks = 6;
constexpr int64_t kFirstRecheckGapUs = 1'000;
constexpr int kRecheckGrowth = 3;

}  // namespace

ExclusiveFlagWatch::~ExclusiveFlagWatch() { Stop(); }

bool ExclusiveFlagWatch::Start(int slave, const std::string& path, std::string* error) {
  Stop();
  m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (m_inotify < 0 || inotify_add_watch(m_inotify, path.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
    if (error) *error = "inotify " + path + ": " + std::strerror(errno);
    Stop();
    return false;
  }
  m_slave = slave;
  return true;
}

void ExclusiveFlagWatch::Stop() {
  if (m_inotify >= 0) close(m_inotify);
  m_inotify = -1;
  m_slave = -1;
  m_rechecksLeft = 0;
  m_nextCheckUs = -1;
}

void ExclusiveFlagWatch::OnClosed(int64_t nowUs) {
  alignas(inotify_event) char buffer[4096];
  while (read(m_inotify, buffer, sizeof buffer) > 0) {
  }
  m_rechecksLeft = kRechecks;
  m_recheckGapUs = kFirstRecheckGapUs;
  CheckAndPlan(nowUs);
}

std::optional<int64_t> ExclusiveFlagWatch::NextCheckUs() const {
  if (m_nextCheckUs < 0) return std::nullopt;
  return m_nextCheckUs;
}

void ExclusiveFlagWatch::OnTime(int64_t nowUs) {
  if (m_nextCheckUs >= 0 && nowUs >= m_nextCheckUs) CheckAndPlan(nowUs);
}

void ExclusiveFlagWatch::CheckAndPlan(int64_t nowUs) {
  m_nextCheckUs = -1;
  if (Check() == Seen::kSettled || m_rechecksLeft == 0) return;
  --m_rechecksLeft;
  m_nextCheckUs = nowUs + m_recheckGapUs;
  m_recheckGapUs *= kRecheckGrowth;
}

// The library takes its flock before it sets the flag and clears the flag before it drops
// the lock, so a flag without a lock was left by a program that is gone. While the flag is
// set no unprivileged program can open the slave, so no new holder can come between our test
// and the clearing; the lock is given back before the flag so that a program that opens the
// slave the moment it is free never finds it locked by us.
ExclusiveFlagWatch::Seen ExclusiveFlagWatch::Check() {
  if (m_slave < 0) return Seen::kSettled;
  int exclusive = 0;
  if (ioctl(m_slave, TIOCGEXCL, &exclusive) != 0 || exclusive == 0) return Seen::kSettled;
  if (flock(m_slave, LOCK_EX | LOCK_NB) != 0) return Seen::kHeld;
  flock(m_slave, LOCK_UN);
  if (ioctl(m_slave, TIOCNXCL) == 0) ++m_cleared;
  return Seen::kSettled;
}

}  // namespace vsim
