// The aids for scripts: cancel from another thread, the caller's own transfer progress, the
// PC-side cause of a failure, who holds a busy link, and the names of unfinished downloads.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "commands/last_pc_cause.h"
#include "commands/link_driver.h"
#include "q417tov32.h"
#include "commands/running_call.h"
#include "commands/shared_link_state.h"
#include "commands/transfer_progress.h"
#include "common/partial_names.h"
#include "platform/library_messages.h"

extern "C" {

Q417_EXPORT int32_t q417_cancel(void) { return q417::RunningCall::Cancel() ? 0 : -1; }

Q417_EXPORT void q417_set_progress(q417_progress_fn progress, void* context) {
  q417::SetTransferProgress(progress, context);
}

Q417_EXPORT int32_t q417_last_pc_cause(char* text, int32_t size) {
  const q417::PcCause& cause = q417::LastPcCause();
  if (text && size > 0) {
    const size_t n = std::min(cause.text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(text, cause.text.data(), n);
    text[n] = '\0';
  }
  return cause.error;
}

Q417_EXPORT int32_t q417_link_holder(int32_t port, int32_t* portFd) {
  const q417::SharedLinkState::Holder holder = q417::LinkDriver::Instance().StateFor(port).CurrentHolder();
  if (portFd) *portFd = holder.portFd;
  return holder.pid;
}

Q417_EXPORT int32_t q417_is_partial_download(const char* fileName) {
  if (!fileName) return 0;
  std::string_view name(fileName);
  const size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  return q417::ParsePartialName(name) ? 1 : 0;
}

Q417_EXPORT void q417_set_messages(int32_t on) { q417::SetLibraryMessages(on != 0); }

Q417_EXPORT const char* q417_version(void) { return Q417_LIBRARY_VERSION; }

}  // extern "C"
