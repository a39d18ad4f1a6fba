// A one-way channel of single bytes between a test and its forked children.
#pragma once

#include <chrono>
#include <poll.h>
#include <unistd.h>

namespace q417::test {

class ByteSignal {
 public:
  ByteSignal() {
    if (::pipe(m_fds) != 0) m_fds[0] = m_fds[1] = -1;
  }
  ~ByteSignal() {
    CloseRead();
    CloseWrite();
  }
  ByteSignal(const ByteSignal&) = delete;
  ByteSignal& operator=(const ByteSignal&) = delete;

  bool Send(char byte = 'x') { return ::write(m_fds[1], &byte, 1) == 1; }
  // The next byte, or 0 when nothing comes within `limit` or every writer has gone.
  char Receive(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    pollfd p{m_fds[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) return 0;
    char byte = 0;
    return ::read(m_fds[0], &byte, 1) == 1 ? byte : 0;
  }
  void CloseRead() { CloseEnd(m_fds[0]); }
  void CloseWrite() { CloseEnd(m_fds[1]); }

 private:
  static void CloseEnd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int m_fds[2] = {-1, -1};
};

}  // namespace q417::test
