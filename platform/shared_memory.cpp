#include "platform/shared_memory.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace q417 {
namespace {

using Clock = std::chrono::steady_clock;

// Written last by the creator, with release order: whoever reads it sees the whole record.
constexpr uint32_t kReadyMagic = 0x5134'5259;
constexpr std::size_t kHeaderSize = 64;  // keeps the record aligned for any type
constexpr auto kPollStep = std::chrono::milliseconds(1);

struct Header {
  uint32_t ready = 0;
  uint32_t layout = 0;
  uint64_t recordSize = 0;
};
static_assert(sizeof(Header) <= kHeaderSize);
static_assert(std::atomic_ref<uint32_t>::is_always_lock_free);

uint32_t LoadReady(Header* header) { return std::atomic_ref<uint32_t>(header->ready).load(std::memory_order_acquire); }

// Another user can make a name in /dev/shm before us; a record anyone else can write is not
// one we may trust.
bool OursAlone(const struct stat& st) { return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0; }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

SharedMemory::~SharedMemory() { Close(); }

void SharedMemory::Close() {
  if (m_base != nullptr) ::munmap(m_base, m_length);
  m_base = nullptr;
  m_length = 0;
}

void* SharedMemory::Record() const { return m_base == nullptr ? nullptr : static_cast<char*>(m_base) + kHeaderSize; }

SharedMemory::Outcome SharedMemory::Refuse(Refusal::Why why, const struct stat& st) {
  m_refusal = {why, st.st_uid, static_cast<mode_t>(st.st_mode & 07777)};
  return Outcome::kRefused;
}

SharedMemory::Outcome SharedMemory::Open(const SharedPlace& place, const std::string& name, std::size_t recordSize,
                                         uint32_t layout, const Initialiser& initialise,
                                         std::chrono::milliseconds wait) {
  Close();
  m_refusal = {};
  if (name.empty() || recordSize == 0) return Outcome::kFailed;
  auto deadline = Clock::now() + wait;
  bool recovered = false;
  for (;;) {
    int fd = place.Open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) return Create(fd, place, name, recordSize, layout, initialise);
    if (errno != EEXIST) return Outcome::kFailed;

    fd = place.Open(name, O_RDWR, 0);
    if (fd < 0) {
      // Removed between our two calls: try to create it again.
      if (errno == ENOENT && Clock::now() < deadline) continue;
      // Someone else's, or a link, a folder (EINVAL from shm_open) or a socket planted under
      // the name: say what and whose.
      if (errno != EACCES && errno != ELOOP && errno != EISDIR && errno != EINVAL && errno != ENXIO) {
        return Outcome::kFailed;
      }
      struct stat st {};
      if (::lstat(place.PathOf(name).c_str(), &st) != 0) return Outcome::kFailed;
      return Refuse(S_ISREG(st.st_mode) ? Refusal::Why::kNotOursAlone : Refusal::Why::kNotAFile, st);
    }
    Outcome outcome = Outcome::kFailed;
    const Step step = Join(fd, place, name, recordSize, layout, deadline, outcome);
    ::close(fd);
    if (step == Step::kDone) return outcome;
    // The abandoned object is gone; give its successor a full wait, once.
    if (recovered) return Outcome::kFailed;
    recovered = true;
    deadline = Clock::now() + wait;
  }
}

SharedMemory::Outcome SharedMemory::Create(int fd, const SharedPlace& place, const std::string& name,
                                           std::size_t recordSize, uint32_t layout, const Initialiser& initialise) {
  // Held until the record is ready, so that an opener can tell a creator at work from one
  // that died half-way.
  ::flock(fd, LOCK_EX);
  const std::size_t length = kHeaderSize + recordSize;
  bool ok = ::fchmod(fd, 0600) == 0 &&  // the umask may have taken bits; never left wider
            ::ftruncate(fd, static_cast<off_t>(length)) == 0;
  void* base = MAP_FAILED;
  if (ok) base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ok = ok && base != MAP_FAILED;
  if (ok) {
    auto* header = new (base) Header;
    header->layout = layout;
    header->recordSize = recordSize;
    ok = initialise(static_cast<char*>(base) + kHeaderSize);
    if (ok) std::atomic_ref<uint32_t>(header->ready).store(kReadyMagic, std::memory_order_release);
  }
  if (!ok) {
    // Nobody may wait for a record that will never be ready.
    place.Remove(name);
    if (base != MAP_FAILED) ::munmap(base, length);
    ::close(fd);
    return Outcome::kFailed;
  }
  ::close(fd);  // drops the lock as well; the mapping stays
  m_base = base;
  m_length = length;
  return Outcome::kCreated;
}

SharedMemory::Step SharedMemory::Join(int fd, const SharedPlace& place, const std::string& name, std::size_t recordSize,
                                      uint32_t layout, Clock::time_point deadline, Outcome& outcome) {
  outcome = Outcome::kFailed;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Step::kDone;
  if (!S_ISREG(st.st_mode)) {
    outcome = Refuse(Refusal::Why::kNotAFile, st);
    return Step::kDone;
  }
  if (!OursAlone(st)) {
    outcome = Refuse(Refusal::Why::kNotOursAlone, st);
    return Step::kDone;
  }
  const std::size_t length = kHeaderSize + recordSize;

  // The creator sets the size, then publishes the magic; wait for both.
  void* base = MAP_FAILED;
  bool ready = false;
  for (;;) {
    if (base == MAP_FAILED) {
      if (::fstat(fd, &st) != 0) return Step::kDone;
      if (st.st_size != 0) {
        if (static_cast<std::size_t>(st.st_size) != length) {
          outcome = Refuse(Refusal::Why::kOtherRecord, st);
          return Step::kDone;
        }
        base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (base == MAP_FAILED) return Step::kDone;
      }
    }
    if (base != MAP_FAILED) {
      const uint32_t magic = LoadReady(static_cast<Header*>(base));
      if (magic == kReadyMagic) {
        ready = true;
        break;
      }
      if (magic != 0) {
        outcome = Refuse(Refusal::Why::kOtherRecord, st);
        ::munmap(base, length);
        return Step::kDone;
      }
    }
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPollStep);
  }

  if (ready) {
    const auto* header = static_cast<Header*>(base);
    if (header->layout != layout || header->recordSize != recordSize) {
      outcome = Refuse(Refusal::Why::kOtherRecord, st);
      ::munmap(base, length);
      return Step::kDone;
    }
    m_base = base;
    m_length = length;
    outcome = Outcome::kOpened;
    return Step::kDone;
  }

  if (base != MAP_FAILED) ::munmap(base, length);
  // Not ready in time. A creator still at work holds the lock: then we give up. Without a
  // holder the creator died before publishing; remove the object, but only while the name
  // still means this one (a second opener may have replaced it already).
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return Step::kDone;
  Step step = Step::kDone;
  const int current = place.Open(name, O_RDONLY, 0);
  if (current >= 0) {
    struct stat now {};
    if (::fstat(current, &now) == 0 && SameFile(now, st) && place.Remove(name)) {
      step = Step::kRetry;
    }
    ::close(current);
  } else if (errno == ENOENT) {
    step = Step::kRetry;
  }
  ::flock(fd, LOCK_UN);
  return step;
}

bool RobustMutex::Init() {
  pthread_mutexattr_t attr;
  if (::pthread_mutexattr_init(&attr) != 0) return false;
  const bool ok = ::pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
                  ::pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
                  ::pthread_mutex_init(&m_mutex, &attr) == 0;
  ::pthread_mutexattr_destroy(&attr);
  return ok;
}

RobustMutex::Locking RobustMutex::Lock() {
  const int rc = ::pthread_mutex_lock(&m_mutex);
  if (rc == 0) return Locking::kLocked;
  if (rc == EOWNERDEAD) {
    // The holder died inside its few stores; what it guards stays usable, so take it over.
    if (::pthread_mutex_consistent(&m_mutex) == 0) return Locking::kOwnerDied;
    ::pthread_mutex_unlock(&m_mutex);
  }
  return Locking::kFailed;
}

void RobustMutex::Unlock() { ::pthread_mutex_unlock(&m_mutex); }

}  // namespace q417
