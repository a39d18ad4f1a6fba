// Forked helper processes for the tests of state shared between processes. A child reports
// through its exit code; gtest assertions made in a child would be lost.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace q417::test {

constexpr int kChildTimedOut = -1000;
constexpr int kChildLost = -1001;

// A forked child that is killed and reaped when the test lets go of it, so that a failing
// assertion leaves no process behind.
class Child {
 public:
  Child() = default;
  explicit Child(pid_t pid) : m_pid(pid) {}
  ~Child() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  Child(Child&& other) noexcept : m_pid(other.m_pid) { other.m_pid = 0; }
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return m_pid > 0; }
  pid_t Pid() const { return m_pid; }

  // The child's exit code, or -signal when it was killed. A child that has not ended after
  // `limit` is killed and kChildTimedOut returned: a deadlock fails the test, not hangs it.
  int Wait(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int status = 0;
      const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
      if (done == m_pid) {
        m_pid = 0;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        if (WIFSIGNALED(status)) return -WTERMSIG(status);
        return kChildLost;
      }
      if (done < 0 && errno != EINTR) return kChildLost;
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        m_pid = 0;
        return kChildTimedOut;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Kills the child and waits until it has died, but leaves it unreaped (a zombie).
  bool KillAndAwaitDeath() {
    if (m_pid <= 0 || ::kill(m_pid, SIGKILL) != 0) return false;
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) == 0;
  }

 private:
  pid_t m_pid = 0;
};

// Runs `body` in a child that ends with _exit(body()), skipping the parent's exit handlers.
template <class Body>
Child Spawn(Body&& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  return Child(pid);
}

}  // namespace q417::test
