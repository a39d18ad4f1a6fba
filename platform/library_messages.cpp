/*
 * Keeps one process-wide switch, on at start; being atomic, it needs no lock.
 */
#include "platform/library_messages.h"

#include <atomic>

namespace q417 {
namespace {

std::atomic<bool> g_messagesOn{true};

}  // namespace

bool LibraryMessagesOn() { return g_messagesOn.load(); }

void SetLibraryMessages(bool on) { g_messagesOn.store(on); }

}  // namespace q417
