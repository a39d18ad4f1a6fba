// Ctrl-C, a hang-up, a stop request: a thread of our own takes SIGINT, SIGHUP and SIGTERM and
// hands them to the library's cancel, so the running command ends with -3, cleans up after
// itself (no partial file) and the link is ended.
#pragma once

#include <string>

namespace vantrel {

// Blocks the three signals in this and every later thread and starts the watching thread.
// Call before the first library call, while the process has one thread.
void StartInterruptWatch();
// Whether one came: the program starts no further device command.
bool Interrupted();
// The first that came, 0 for none.
int InterruptSignal();
// Runs action on the watching thread after each signal (the mount ends itself this way).
void SetInterruptAction(void (*action)());
// Forgets the signals that came: the shell goes on after a Ctrl-C cancelled one command.
void ClearInterrupt();
// A descriptor that polls readable once a signal came (until ClearInterrupt), so a wait on
// another descriptor can end on Ctrl-C without a timer; -1 before StartInterruptWatch.
int InterruptFd();

// A temporary folder the program removes with whatever it holds when the last signal makes it
// stop at once, where the code that made it never runs again.
void RemoveOnHardExit(const std::string& folder);
void KeepOnHardExit(const std::string& folder);

// Marks a device command of the operation as under way. A Ctrl-C that comes before the call
// has registered with the library would find nothing to cancel, so it is tried again until
// it lands or the call is over. (Ending the link afterwards is not marked: it must run.)
class CancellableCall {
 public:
  CancellableCall();
  ~CancellableCall();
  CancellableCall(const CancellableCall&) = delete;
  CancellableCall& operator=(const CancellableCall&) = delete;
};

// One line from stdin without its newline; false at the end of the input without a line,
// or when Ctrl-C came while waiting.
bool ReadAnswerLine(std::string& line);

}  // namespace vantrel
