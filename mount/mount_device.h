// What the mount asks of the device: one call at a time, result codes as the library's. The
// library behind Session implements it; tests give a fake.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/device_listing.h"

namespace vantrel::mount {

class MountDevice {
 public:
  virtual ~MountDevice() = default;
  // All entries of the directory or pattern `pattern` (CP932), every page.
  virtual int32_t List(const std::string& pattern, std::vector<DeviceEntry>& entries, int32_t* freeBytes) = 0;
  virtual int32_t Download(const std::string& devicePath, const std::string& localPath) = 0;
  virtual int32_t Upload(const std::string& localPath, const std::string& devicePath) = 0;
  virtual int32_t Delete(const std::string& devicePath) = 0;
  virtual int32_t MakeDirectory(const std::string& devicePath) = 0;
  virtual int32_t RemoveDirectory(const std::string& devicePath) = 0;
  virtual int32_t Rename(const std::string& from, const std::string& to) = 0;
  // A call that only asks whether the device still answers.
  virtual int32_t Probe() = 0;
  // After a loss: whether the device answers again (a version probe), negotiating afresh
  // when it greets instead.
  virtual int32_t Reconnect() = 0;
  // The errno of the PC-side cause of the last failed call (0 for none).
  virtual int LastPcError() = 0;
};

// The device behind the library's exports, over one open session.
class SessionDevice : public MountDevice {
 public:
  explicit SessionDevice(Session& session) : m_session(session) {}
  int32_t List(const std::string& pattern, std::vector<DeviceEntry>& entries, int32_t* freeBytes) override;
  int32_t Download(const std::string& devicePath, const std::string& localPath) override;
  int32_t Upload(const std::string& localPath, const std::string& devicePath) override;
  int32_t Delete(const std::string& devicePath) override;
  int32_t MakeDirectory(const std::string& devicePath) override;
  int32_t RemoveDirectory(const std::string& devicePath) override;
  int32_t Rename(const std::string& from, const std::string& to) override;
  int32_t Probe() override;
  int32_t Reconnect() override;
  int LastPcError() override;

 private:
  Session& m_session;
};

}  // namespace vantrel::mount
