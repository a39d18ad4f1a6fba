#include "commands/shared_link_state.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <pwd.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "commands/shared_link_record.h"
#include "common/process_id.h"
#include "platform/library_messages.h"
#include "platform/shared_memory.h"

namespace q417 {
namespace {

// Bumped whenever Record (commands/shared_link_record.h) changes, so that a library of another
// layout does not read ours.
constexpr uint32_t kRecordLayout = 1;

// "name (uid N)", or "uid N" for a uid without a name.
std::string Owner(uid_t uid) {
  std::string number = "uid " + std::to_string(uid);
  std::vector<char> buffer(4096);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return std::string(found->pw_name) + " (" + number + ")";
  }
  return number;
}

// Every call then fails with -16. The text is each call's cause; a caller that does not print
// causes gets it on stderr, once per process.
std::string RefusalText(const std::string& path, const SharedMemory::Refusal& refusal, const char* variable) {
  using Why = SharedMemory::Refusal::Why;
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(refusal.mode));
  std::string what;
  switch (refusal.why) {
    case Why::kNotOursAlone:
      what = refusal.owner == ::geteuid() ? std::string("is open to other users (mode ") + mode + ")"
                                          : "belongs to " + Owner(refusal.owner) + ", mode " + mode;
      break;
    case Why::kNotAFile:
      what = "is not a regular file (it belongs to " + Owner(refusal.owner) + ")";
      break;
    case Why::kOtherRecord:
      what = "holds a record of another layout (another version of this library?)";
      break;
    case Why::kNone:
      what = "cannot be used";
      break;
  }
  return "the shared state " + path + " " + what + ", so every call fails with -16. Remove it, or set " + variable +
         " to a name of your own.";
}

void ReportRefusal(const std::string& text) {
  static std::atomic<bool> told{false};
  if (!LibraryMessagesOn() || told.exchange(true)) return;
  std::fprintf(stderr, "q417tov32: %s\n", text.c_str());
}

std::mutex& RegistryLock() {
  static std::mutex* const lock = new std::mutex;
  return *lock;
}

// Every instance the process made, never destroyed: other static objects may still close the
// port while the process ends.
std::vector<SharedLinkState*>& Instances() {
  static auto* const instances = new std::vector<SharedLinkState*>;
  return *instances;
}

}  // namespace

SharedLinkState& SharedLinkState::Instance() {
  static SharedLinkState* const instance = [] {
    auto* state = new SharedLinkState(SharedPlace::ForUser(), ObjectName());
    std::lock_guard guard(RegistryLock());
    Instances().push_back(state);
    // Process detach: whatever this process still holds, in any scope, is given back.
    std::atexit([] {
      std::lock_guard detaching(RegistryLock());
      for (SharedLinkState* each : Instances()) each->Detach();
    });
    return state;
  }();
  return *instance;
}

SharedLinkState& SharedLinkState::ForDevice(dev_t device) {
  Instance();  // registers the process-detach step first
  static auto* const byDevice = new std::map<dev_t, SharedLinkState*>;
  std::lock_guard guard(RegistryLock());
  SharedLinkState*& state = (*byDevice)[device];
  if (state == nullptr) {
    state = new SharedLinkState(SharedPlace::ForUser(), DeviceObjectName(device));
    Instances().push_back(state);
  }
  return *state;
}

std::string SharedLinkState::ObjectName() {
  const char* chosen = std::getenv(kObjectNameVariable);
  if (chosen != nullptr && *chosen != '\0') {
    return *chosen == '/' ? std::string(chosen) : "/" + std::string(chosen);
  }
  // One per user: in /dev/shm a second user could not open it anyway (mode 0600).
  return "/q417tov32-" + std::to_string(::geteuid());
}

// The machine's name and the device number: a port's pair never meets another name's.
std::string SharedLinkState::DeviceObjectName(dev_t device) {
  return ObjectName() + "-port-" + std::to_string(::major(device)) + "-" + std::to_string(::minor(device));
}

SharedLinkState::SharedLinkState(SharedPlace place, std::string objectName)
    : m_place(std::move(place)), m_name(std::move(objectName)) {}

SharedLinkState::~SharedLinkState() = default;

SharedLinkState::Record* SharedLinkState::Attach() {
  std::lock_guard guard(m_attachLock);
  if (m_record == nullptr) {
    // Tried again on the next call after a failure: a stuck object may have been cleared.
    auto memory = std::make_unique<SharedMemory>();
    const auto outcome = memory->Open(m_place, m_name, sizeof(Record), kRecordLayout,
                                      [](void* place) { return (new (place) Record)->mutex.Init(); });
    if (outcome == SharedMemory::Outcome::kCreated || outcome == SharedMemory::Outcome::kOpened) {
      m_record = static_cast<Record*>(memory->Record());
      m_memory = std::move(memory);
    } else if (outcome == SharedMemory::Outcome::kRefused) {
      m_refusal = RefusalText(m_place.PathOf(m_name), memory->LastRefusal(), kObjectNameVariable);
      ReportRefusal(m_refusal);
    }
  }
  return m_record;
}

std::string SharedLinkState::Refusal() {
  std::lock_guard guard(m_attachLock);
  return m_record ? std::string() : m_refusal;
}

SharedLinkState::Record* SharedLinkState::Lock() {
  Record* record = Attach();
  if (record == nullptr) return nullptr;
  // A holder that died is no problem: every field is written in an order that stays
  // meaningful, and owners are checked for life where it matters.
  if (record->mutex.Lock() == RobustMutex::Locking::kFailed) return nullptr;
  return record;
}

void SharedLinkState::Unlock(Record* record) { record->mutex.Unlock(); }

SharedLinkState::Take SharedLinkState::TakeBusy() {
  const ProcessId self = ProcessId::Self();
  Record* record = Lock();
  if (record == nullptr) return Take::kFailed;
  Take outcome = Take::kBusy;
  if (record->busy == 0 || !record->taker.Alive()) {
    record->taker = self;
    record->busy = 1;
    outcome = Take::kTaken;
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
  record->ClearPortOf(self);
  Unlock(record);
}

SharedLinkState::Holder SharedLinkState::CurrentHolder() {
  Holder holder;
  Record* record = Lock();
  if (record == nullptr) return holder;
  if (record->portHandle != kNoPort && record->publisher.Alive()) {
    holder.pid = record->publisher.pid;
    holder.portFd = static_cast<int32_t>(static_cast<uint32_t>(record->portHandle));
  } else if (record->busy != 0 && record->taker.Alive()) {
    holder.pid = record->taker.pid;
  }
  Unlock(record);
  return holder;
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
  record->ClearPortOf(self);
  if (record->busy != 0 && record->taker == self) {
    record->busy = 0;
    record->taker = {};
  }
  Unlock(record);
}

}  // namespace q417
