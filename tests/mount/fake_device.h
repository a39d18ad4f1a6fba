// A device in memory for the mount's file-system tests: a tree of DOS names (CP932, stored
// upper-cased), the calls made on it, and the results a test wants some calls to give.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "mount/mount_device.h"

namespace vantrel::mount::testing {

class FakeDevice : public MountDevice {
 public:
  struct Node {
    bool directory = false;
    std::string contents;
    uint16_t date = 0x5A92;  // 2025-04-18
    uint16_t time = 0x6000;  // 12:00:00
    uint8_t attributes = 0x20;
  };

  void AddFile(const std::string& path, const std::string& contents, uint8_t attributes = 0x20);
  void AddDirectory(const std::string& path);
  const Node* Find(const std::string& path) const;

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

  // Calls by name ("List", "Upload", ...), Probe left out.
  std::map<std::string, int> calls;
  int Calls() const;
  // A result other than 0 makes every call of that name give it.
  std::map<std::string, int32_t> results;
  // The device is gone: every call, Probe and Reconnect too, gives -1.
  bool gone = false;
  // The line went away and the device came back on its path: calls and the probe give -1
  // (the library closed the old line) until a negotiation opens the path again.
  bool replugged = false;
  int reconnects = 0;
  int32_t freeBytes = 1 << 20;
  // Runs first in every call, by name: a test holds a call there (a long transfer).
  std::function<void(const std::string&)> onCall;

 private:
  int32_t Called(const std::string& name);
  std::map<std::string, Node> m_nodes;  // by upper-cased path
};

}  // namespace vantrel::mount::testing
