// A record shared by the processes of one user, in an object mapped shared (a POSIX
// shared-memory object or a file in the user's runtime folder), and the robust
// process-shared mutex that lives inside such a record.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/shared_place.h"

namespace q417 {

class SharedMemory {
 public:
  enum class Outcome {
    kCreated,  // this process made the object and initialised the record
    kOpened,   // the object existed and its record was ready
    kRefused,  // the object is not ours alone (owner, mode) or holds another layout
    kFailed,   // a system call failed, or the record did not become ready in time
  };

  // Why an object was refused.
  struct Refusal {
    enum class Why {
      kNone,
      kNotOursAlone,  // another owner, or a mode that lets others in
      kNotAFile,      // a directory, a FIFO, a device...
      kOtherRecord,   // ours, but of another size or layout (another version of the library)
    };
    Why why = Why::kNone;
    uid_t owner = 0;
    mode_t mode = 0;  // permission bits
  };

  // Builds the record in zero-filled memory; false aborts the creation.
  using Initialiser = std::function<bool(void* record)>;

  static constexpr std::chrono::milliseconds kReadyWait{2000};

  SharedMemory() = default;
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Opens the object `name` in `place`, creating it with mode 0600 when it does not exist.
  // The creator runs `initialise` before anyone else can see the record. `layout` and
  // `recordSize` must match what the creator gave. An opener waits up to `wait` for a creator
  // that is still at work; an object whose creator died half-way is removed and made again.
  Outcome Open(const SharedPlace& place, const std::string& name, std::size_t recordSize, uint32_t layout,
               const Initialiser& initialise, std::chrono::milliseconds wait = kReadyWait);

  // The record, or nullptr while nothing is open. Stays mapped until this object goes.
  void* Record() const;

  // What the last Open() that ended Refused found.
  const Refusal& LastRefusal() const { return m_refusal; }

 private:
  enum class Step { kDone, kRetry };
  Outcome Create(int fd, const SharedPlace& place, const std::string& name, std::size_t recordSize, uint32_t layout,
                 const Initialiser& initialise);
  Step Join(int fd, const SharedPlace& place, const std::string& name, std::size_t recordSize, uint32_t layout,
            std::chrono::steady_clock::time_point deadline, Outcome& outcome);
  Outcome Refuse(Refusal::Why why, const struct stat& st);
  void Close();

  void* m_base = nullptr;
  std::size_t m_length = 0;
  Refusal m_refusal;
};

// A mutex in shared memory that survives the death of its holder. Constructed and Init()ed by
// the creator of the record, before the record is published.
class RobustMutex {
 public:
  enum class Locking {
    kLocked,     // ordinary lock
    kOwnerDied,  // the holder died; we hold it now and it is usable again
    kFailed,     // the mutex cannot be used
  };

  bool Init();
  // Waits without a time limit: the lock is only ever held for a few stores.
  Locking Lock();
  void Unlock();

 private:
  pthread_mutex_t m_mutex{};
};

}  // namespace q417
