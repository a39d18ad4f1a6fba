#include "commands/shared_link_state.h"

#include <cstdlib>
#include <new>
#include <unistd.h>

#include "platform/process_id.h"
#include "platform/shared_memory.h"

namespace q417 {
namespace {

// Bumped whenever Record changes, so that a library of another layout does not read ours.
constexpr uint32_t kRecordLayout = 1;

}  // namespace

// Writers store the owner before the value that names it, so a holder killed between the two
// leaves either nothing or a value whose owner is recorded.
struct SharedLinkState::Record {
  RobustMutex mutex;  // "MUTEX_OBJECT", the system's named mutex; held for a test-and-set only
  int32_t busy = 0;   // 1 while an export call runs in any process
  ProcessId taker;    // who set busy
  int64_t portHandle = kNoPort;
  ProcessId publisher;  // who published portHandle
};

SharedLinkState& SharedLinkState::Instance() {
  // Never destroyed: other static objects may still close the port while the process ends.
  static SharedLinkState* const instance = [] {
    auto* state = new SharedLinkState(ObjectName());
    std::atexit([] { Instance().Detach(); });
    return state;
  }();
  return *instance;
}

std::string SharedLinkState::ObjectName() {
  const char* chosen = std::getenv(kObjectNameVariable);
  if (chosen != nullptr && *chosen != '\0') {
    return *chosen == '/' ? std::string(chosen) : "/" + std::string(chosen);
  }
  // One per user: the object is mode 0600, a second user could not open it anyway.
  return "/q417tov32-" + std::to_string(::geteuid());
}

SharedLinkState::SharedLinkState(std::string objectName) : m_name(std::move(objectName)) {}

SharedLinkState::~SharedLinkState() = default;

SharedLinkState::Record* SharedLinkState::Attach() {
  std::lock_guard guard(m_attachLock);
  if (m_record == nullptr) {
    // Tried again on the next call after a failure: a stuck object may have been cleared.
    auto memory = std::make_unique<SharedMemory>();
    const auto outcome = memory->Open(m_name, sizeof(Record), kRecordLayout, [](void* place) {
      return (new (place) Record)->mutex.Init();
    });
    if (outcome == SharedMemory::Outcome::Created || outcome == SharedMemory::Outcome::Opened) {
      m_record = static_cast<Record*>(memory->Record());
      m_memory = std::move(memory);
    }
  }
  return m_record;
}

SharedLinkState::Record* SharedLinkState::Lock() {
  Record* record = Attach();
  if (record == nullptr) return nullptr;
  // A holder that died is no problem: every field is written in an order that stays
  // meaningful, and owners are checked for life where it matters.
  if (record->mutex.Lock() == RobustMutex::Locking::Failed) return nullptr;
  return record;
}

void SharedLinkState::Unlock(Record* record) { record->mutex.Unlock(); }

SharedLinkState::Take SharedLinkState::TakeBusy() {
  const ProcessId self = ProcessId::Self();
  Record* record = Lock();
  if (record == nullptr) return Take::Failed;
  Take outcome = Take::Busy;
  if (record->busy == 0 || !record->taker.Alive()) {
    record->taker = self;
    record->busy = 1;
    outcome = Take::Taken;
  }
  Unlock(record);
  return outcome;
}

void SharedLinkState::ClearBusy() {
  Record* record = Lock();
  if (record == nullptr) return;
  record->busy = 0;
  record->taker = {};
  Unlock(record);
}

int64_t SharedLinkState::PortHandle() {
  Record* record = Lock();
  if (record == nullptr) return kNoPort;
  if (record->portHandle != kNoPort && !record->publisher.Alive()) {
    // Its owner was killed before it could close the port; the port itself closed with it.
    record->portHandle = kNoPort;
    record->publisher = {};
  }
  const int64_t handle = record->portHandle;
  Unlock(record);
  return handle;
}

void SharedLinkState::PublishPort(int64_t handle) {
  const ProcessId self = ProcessId::Self();
  Record* record = Lock();
  if (record == nullptr) return;
  record->publisher = handle == kNoPort ? ProcessId{} : self;
  record->portHandle = handle;
  Unlock(record);
}

void SharedLinkState::ClearPort() {
  const ProcessId self = ProcessId::Self();
  Record* record = Lock();
  if (record == nullptr) return;
  if (record->portHandle != kNoPort && record->publisher == self) {
    record->portHandle = kNoPort;
    record->publisher = {};
  }
  Unlock(record);
}

int64_t SharedLinkState::MakeHandle(int fd) {
  if (fd < 0) return kNoPort;
  // pid and descriptor side by side: two processes never make the same value.
  return (static_cast<int64_t>(::getpid()) << 32) | static_cast<uint32_t>(fd);
}

void SharedLinkState::Detach() {
  {
    // Never create the object just to leave it.
    std::lock_guard guard(m_attachLock);
    if (m_record == nullptr) return;
  }
  const ProcessId self = ProcessId::Self();
  Record* record = Lock();
  if (record == nullptr) return;
  if (record->portHandle != kNoPort && record->publisher == self) {
    record->portHandle = kNoPort;
    record->publisher = {};
  }
  if (record->busy != 0 && record->taker == self) {
    record->busy = 0;
    record->taker = {};
  }
  Unlock(record);
}

SharedLinkState::Stored SharedLinkState::Peek() {
  Stored stored;
  Record* record = Lock();
  if (record == nullptr) return stored;
  stored = {record->busy, record->taker.pid, record->portHandle, record->publisher.pid};
  Unlock(record);
  return stored;
}

}  // namespace q417
