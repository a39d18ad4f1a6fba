// The busy word and the port owner, shared by every process of this user that loads the
// library. Guarded by the robust process-shared mutex "MUTEX_OBJECT" in the same object.
// One pair for the machine by default; one pair per port device in the port scope.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

#include "platform/shared_place.h"

namespace q417 {

constexpr int64_t kNoPort = -1;

class SharedMemory;

class SharedLinkState {
 public:
  // The process's instance for the whole machine; opens or creates the shared object on
  // first use.
  static SharedLinkState& Instance();
  // The process's instance for the port device `device` (the port scope).
  static SharedLinkState& ForDevice(dev_t device);

  enum class Take { kTaken, kBusy, kFailed };
  // Test and set of the busy word. A busy word left by a process that died counts as free.
  // Failed when the shared object cannot be had (then no call may run).
  Take TakeBusy();
  void ClearBusy();
  // Why the shared object was refused the last time it was tried (empty when it was not): the
  // cause of a call that failed to take the busy word.
  std::string Refusal();

  // portHandle: the handle value published by the process that has the port open, or
  // kNoPort. An owner that died counts as no owner (and is cleared).
  int64_t PortHandle();
  // Records this process as the owner of the open port, with its handle value.
  void PublishPort(int64_t handle);
  // portHandle = kNoPort, but only if this process is the one that published it.
  void ClearPort();

  // Who holds the link, for a -6: the live process that has the port open (and its port's
  // descriptor), else the live one whose call runs (descriptor -1); pid 0 for nobody.
  struct Holder {
    int32_t pid = 0;
    int32_t portFd = -1;
  };
  Holder CurrentHolder();

  // The handle value this process publishes for an open port: unique across processes.
  static int64_t MakeHandle(int fd);

  // The name of the object of the port device `device`, as ForDevice() uses it now.
  static std::string DeviceObjectName(dev_t device);

  ~SharedLinkState();
  SharedLinkState(const SharedLinkState&) = delete;
  SharedLinkState& operator=(const SharedLinkState&) = delete;

 private:
  struct Record;  // commands/shared_link_record.h

  // Names another shared object than the user's own, so that test runs do not meet; also
  // the way out when someone else holds the user's name.
  static constexpr const char* kObjectNameVariable = "VANTREL_SHARED_STATE";
  static std::string ObjectName();

  // Instance() and ForDevice() use the names of the process; tests make their own on other
  // names and places (SharedLinkStateTestPeer, in the tests).
  SharedLinkState(SharedPlace place, std::string objectName);
  friend class SharedLinkStateTestPeer;

  Record* Attach();
  Record* Lock();  // nullptr when the object cannot be had
  void Unlock(Record* record);
  // The process is going: give up the port and the busy word if they are ours.
  void Detach();

  std::mutex m_attachLock;  // guards the first open against a second thread
  SharedPlace m_place;
  std::string m_name;
  std::unique_ptr<SharedMemory> m_memory;
  Record* m_record = nullptr;
  std::string m_refusal;  // guarded by m_attachLock
};

}  // namespace q417
