// The exports sent to the link holder of a port, which runs them on its link: no negotiation
// and no -6 for the programs of its user.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "cli/device_calls.h"
#include "cli/holder_protocol.h"

namespace vantrel {

class HolderClient final : public DeviceCalls {
 public:
  // The client of the holder that serves portPath, or nullptr when none does; *refusal says
  // why a holder that answered turned us away (another version), else stays empty.
  static std::unique_ptr<HolderClient> Connect(const std::string& portPath, std::string* refusal);
  ~HolderClient() override;

  int32_t HolderPid() const { return m_welcome.pid; }

  int32_t u_nego(q417_window, int32_t, int32_t viewMode, int32_t, int32_t* result) override;
  int32_t u_end(q417_window, int32_t, int32_t viewMode, int32_t, int32_t* result) override;
  int32_t u_reset(q417_window, int32_t, int32_t viewMode, int32_t, int32_t* result) override;
  int32_t u_ver(q417_window, int32_t, int32_t viewMode, int32_t, char* version, int32_t* result) override;
  int32_t u_del(q417_window, int32_t, int32_t viewMode, int32_t, const char* path, int32_t* result) override;
  int32_t u_mkdir(q417_window, int32_t, int32_t viewMode, int32_t, const char* path, int32_t* result) override;
  int32_t u_rmdir(q417_window, int32_t, int32_t viewMode, int32_t, const char* path, int32_t* result) override;
  int32_t u_chdir(q417_window, int32_t, int32_t viewMode, int32_t, const char* path, int32_t* result) override;
  int32_t u_copy(q417_window, int32_t, int32_t viewMode, int32_t, const char* srcName, const char* dstName,
                 int32_t* result) override;
  int32_t u_ren(q417_window, int32_t, int32_t viewMode, int32_t, const char* oldName, const char* newName,
                int32_t* result) override;
  int32_t u_dir(q417_window, int32_t, int32_t viewMode, int32_t, const char* path, void* entries, int32_t entriesSize,
                int32_t* freeBytes, int32_t* result) override;
  int32_t u_chkdsk(q417_window, int32_t, int32_t viewMode, int32_t, int32_t subCode, int32_t* problemKind,
                   char* problemName, int32_t* clusterCounts, int32_t* result) override;
  int32_t u_format(q417_window, int32_t, int32_t viewMode, int32_t, int32_t block, int32_t sector, int32_t cluster,
                   int32_t header, int32_t level, int32_t* result) override;
  int32_t u_stdform(q417_window, int32_t, int32_t viewMode, int32_t, int32_t level, int32_t* result) override;
  int32_t u_download(q417_window, int32_t, int32_t viewMode, int32_t, const char* devicePath, const char* localPath,
                     int32_t* result) override;
  int32_t u_upload(q417_window, int32_t, int32_t viewMode, int32_t, const char* localPath, const char* deviceName,
                   int32_t* result) override;
  int32_t u_gtime(q417_window, int32_t, int32_t viewMode, int32_t, uint8_t* dateTime, int32_t* result) override;
  int32_t u_stime(q417_window, int32_t, int32_t viewMode, int32_t, const uint8_t* dateTime, int32_t* result) override;
  int32_t u_gpower(q417_window, int32_t, int32_t viewMode, int32_t, int32_t* power, int32_t* result) override;
  int32_t u_gsysfile(q417_window, int32_t, int32_t viewMode, int32_t, uint8_t* sysFile, int32_t* result) override;
  int32_t u_ssysfile(q417_window, int32_t, int32_t viewMode, int32_t, const uint8_t* sysFile, int32_t* result) override;
  // Asks the holder to cancel our call; 0 when one was under way.
  int32_t q417_cancel() override;
  void q417_set_progress(q417_progress_fn progress, void* context) override;
  int32_t q417_last_pc_cause(char* text, int32_t size) override;

 private:
  HolderClient(int fd, holder::Welcome welcome) : m_fd(fd), m_welcome(std::move(welcome)) {}
  // Sends call and waits for its reply, handing progress on; a holder that went away gives -1.
  holder::Reply Send(holder::Call call, int32_t* result);

  int m_fd = -1;
  holder::Welcome m_welcome;
  holder::FrameSplitter m_splitter;
  std::mutex m_sendLock;  // the call's thread and the interrupt watch both send
  std::atomic<bool> m_inCall{false};
  bool m_gone = false;
  std::atomic<q417_progress_fn> m_progress{nullptr};
  std::atomic<void*> m_progressContext{nullptr};
  std::string m_cause;
  int32_t m_causeErrno = 0;
};

// "the link holder (pid N) ended": what a client's call says when its holder went away.
std::string HolderEndedText(int32_t pid);

}  // namespace vantrel
