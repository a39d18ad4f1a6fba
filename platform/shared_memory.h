// A record shared by the processes of one user, in a POSIX shared-memory object, and the
// robust process-shared mutex that lives inside such a record.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <pthread.h>
#include <string>

namespace q417 {

class SharedMemory {
 public:
  enum class Outcome {
    Created,  // this process made the object and initialised the record
    Opened,   // the object existed and its record was ready
    Refused,  // the object is not ours alone (owner, mode) or holds another layout
    Failed,   // a system call failed, or the record did not become ready in time
  };

  // Builds the record in zero-filled memory; false aborts the creation.
  using Initialiser = std::function<bool(void* record)>;

  static constexpr std::chrono::milliseconds kReadyWait{2000};

  SharedMemory() = default;
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Opens the object `name` ("/something"), creating it with mode 0600 when it does not exist.
  // The creator runs `initialise` before anyone else can see the record. `layout` and
  // `recordSize` must match what the creator gave. An opener waits up to `wait` for a creator
  // that is still at work; an object whose creator died half-way is removed and made again.
  Outcome Open(const std::string& name, std::size_t recordSize, uint32_t layout,
               const Initialiser& initialise, std::chrono::milliseconds wait = kReadyWait);

  // The record, or nullptr while nothing is open. Stays mapped until this object goes.
  void* Record() const;

  // Removes the name; processes that have it open keep their mapping.
  static bool Remove(const std::string& name);

 private:
  enum class Step { Done, Retry };
  Outcome Create(int fd, const std::string& name, std::size_t recordSize, uint32_t layout,
                 const Initialiser& initialise);
  Step Join(int fd, const std::string& name, std::size_t recordSize, uint32_t layout,
            std::chrono::steady_clock::time_point deadline, Outcome& outcome);
  void Close();

  void* m_base = nullptr;
  std::size_t m_length = 0;
};

// A mutex in shared memory that survives the death of its holder. Constructed and Init()ed by
// the creator of the record, before the record is published.
class RobustMutex {
 public:
  enum class Locking {
    Locked,     // ordinary lock
    OwnerDied,  // the holder died; we hold it now and it is usable again
    Failed,     // the mutex cannot be used
  };

  bool Init();
  // Waits without a time limit: the lock is only ever held for a few stores.
  Locking Lock();
  void Unlock();

 private:
  pthread_mutex_t m_mutex{};
};

}  // namespace q417
