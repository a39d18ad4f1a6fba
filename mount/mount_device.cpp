#include "mount/mount_device.h"

#include "cli/device_calls.h"
#include "q417tov32.h"

namespace vantrel::mount {
namespace {

constexpr int kVersionSize = 8;

using OneName = int32_t (DeviceCalls::*)(q417_window, int32_t, int32_t, int32_t, const char*, int32_t*);
using TwoNames = int32_t (DeviceCalls::*)(q417_window, int32_t, int32_t, int32_t, const char*, const char*, int32_t*);

int32_t RunOne(Session& session, OneName call, const std::string& name) {
  return session.Run([&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
    (Device().*call)(nullptr, port, viewMode, baud, name.c_str(), r);
  });
}

int32_t RunTwo(Session& session, TwoNames call, const std::string& first, const std::string& second) {
  return session.Run([&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
    (Device().*call)(nullptr, port, viewMode, baud, first.c_str(), second.c_str(), r);
  });
}

}  // namespace

int32_t SessionDevice::List(const std::string& pattern, std::vector<DeviceEntry>& entries, int32_t* freeBytes) {
  return ListDevice(m_session, pattern, entries, freeBytes);
}

int32_t SessionDevice::Download(const std::string& devicePath, const std::string& localPath) {
  return RunTwo(m_session, &DeviceCalls::u_download, devicePath, localPath);
}

int32_t SessionDevice::Upload(const std::string& localPath, const std::string& devicePath) {
  return RunTwo(m_session, &DeviceCalls::u_upload, localPath, devicePath);
}

int32_t SessionDevice::Delete(const std::string& devicePath) {
  return RunOne(m_session, &DeviceCalls::u_del, devicePath);
}

int32_t SessionDevice::MakeDirectory(const std::string& devicePath) {
  return RunOne(m_session, &DeviceCalls::u_mkdir, devicePath);
}

int32_t SessionDevice::RemoveDirectory(const std::string& devicePath) {
  return RunOne(m_session, &DeviceCalls::u_rmdir, devicePath);
}

int32_t SessionDevice::Rename(const std::string& from, const std::string& to) {
  return RunTwo(m_session, &DeviceCalls::u_ren, from, to);
}

int32_t SessionDevice::Probe() {
  char version[kVersionSize] = {};
  return m_session.Run(CallKind::kProbe, [&](int32_t port, int32_t viewMode, int32_t baud, int32_t* r) {
    Device().u_ver(nullptr, port, viewMode, baud, version, r);
  });
}

int32_t SessionDevice::Reconnect() {
  // u_nego probes an open link with u_ver and negotiates only when that fails: two calls,
  // so the library's own limit bounds each (a cancel would end the probe only).
  const int32_t limit = m_session.Deadline(CallKind::kProbe);
  return m_session.Run(CallKind::kProbe, [&](int32_t port, int32_t, int32_t baud, int32_t* r) {
    Device().u_nego(nullptr, port, limit, baud, r);
  });
}

int SessionDevice::LastPcError() { return Device().q417_last_pc_cause(nullptr, 0); }

}  // namespace vantrel::mount
