/*
 * Keeps one process-wide cancel callback under a mutex: construction registers it, destruction
 * removes it, and Cancel calls it.
 */
#include "commands/running_call.h"

#include <mutex>

namespace q417 {
namespace {

std::mutex g_mutex;
std::function<void()>* g_postCancel = nullptr;

}  // namespace

RunningCall::RunningCall(std::function<void()> postCancel) {
  std::lock_guard<std::mutex> guard(g_mutex);
  g_postCancel = new std::function<void()>(std::move(postCancel));
}

RunningCall::~RunningCall() {
  std::lock_guard<std::mutex> guard(g_mutex);
  delete g_postCancel;
  g_postCancel = nullptr;
}

bool RunningCall::Cancel() {
  // Held through the callback, so the destructor waits for it to return; the callback itself must
  // not destroy the RunningCall or call Cancel.
  std::lock_guard<std::mutex> guard(g_mutex);
  if (!g_postCancel) return false;
  (*g_postCancel)();
  return true;
}

}  // namespace q417
