// Ctrl-C: a thread of our own takes SIGINT and SIGTERM and hands them to the library's
// cancel, so the running command ends with -3 and cleans up after itself.
#pragma once

namespace vantrel {

// Blocks both signals in this and every later thread and starts the watching thread. Call
// before the first library call, while the process has one thread.
void StartInterruptWatch();
// Whether Ctrl-C came: the program starts no further device command.
bool Interrupted();

}  // namespace vantrel
