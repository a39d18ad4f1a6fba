// The mounted folder's file system, without FUSE: paths as the kernel gives them (UTF-8,
// '/'), answers as 0 or a negative errno. Directory listings are cached (a short lifetime,
// dropped on the mount's own changes); a file is downloaded into the cache when it is opened,
// written there and uploaded when it is closed after a change. One caller at a time, but
// while that caller waits for the device others may be answered from the cache (FromCache).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/device_listing.h"
#include "mount/mount_cache_folder.h"
#include "mount/mount_device.h"

namespace vantrel::mount {

struct NodeAttributes {
  bool directory = false;
  bool readOnly = false;
  uint64_t size = 0;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;
};

struct NamedNode {
  std::string name;  // as shown (UTF-8)
  NodeAttributes attributes;
};

class MountFs {
 public:
  using Clock = std::function<int64_t()>;  // microseconds, steady
  using Report = std::function<void(const std::string&)>;
  // A listing older than this is fetched again: what other programs changed shows by then.
  static constexpr int64_t kListingLifetimeUs = 2'000'000;
  // A probe that ends sooner found no line to wait on.
  static constexpr int64_t kFastProbeUs = 500'000;
  // While the device is gone, calls fail at once; it is asked again at most this often.
  static constexpr int64_t kReprobeIntervalUs = 5'000'000;

  MountFs(MountDevice& device, CacheFolder& cache, Clock clock, Report report, int64_t mountedAt);
  ~MountFs();
  MountFs(const MountFs&) = delete;
  MountFs& operator=(const MountFs&) = delete;

  // handle, when given, is an open file's (fstat); the path may then be empty.
  int GetAttributes(const std::string& path, std::optional<uint64_t> handle, NodeAttributes* out);
  int ListDirectory(const std::string& path, std::vector<NamedNode>* out);
  int FreeSpace(uint64_t* bytes);

  int Open(const std::string& path, int flags, uint64_t* handle);
  int Create(const std::string& path, int flags, uint64_t* handle);
  // Bytes read or written, or a negative errno.
  long Read(uint64_t handle, char* buffer, size_t size, off_t offset);
  long Write(uint64_t handle, const char* data, size_t size, off_t offset);
  // A close of one descriptor: uploads the file when it changed; the upload's failure.
  int Flush(uint64_t handle);
  // The last close: a file whose upload failed is kept in the cache and reported.
  int Release(uint64_t handle);

  int Truncate(const std::string& path, std::optional<uint64_t> handle, off_t size);
  // nullopt leaves the time as it is.
  int SetModified(const std::string& path, std::optional<uint64_t> handle, std::optional<timespec> modified);
  int SetMode(const std::string& path, std::optional<uint64_t> handle, mode_t mode);

  int Unlink(const std::string& path);
  int MakeDirectory(const std::string& path);
  int RemoveDirectory(const std::string& path);
  // noReplace: an existing target gives EEXIST.
  int Rename(const std::string& from, const std::string& to, bool noReplace);

  // At unmount: uploads what is still unsent, keeps what cannot be.
  void Finish();
  bool LinkLost() const { return m_linkLost; }

  // Runs answer, which calls the operations above, on what is cached alone: nullopt when it
  // needs the device (or the link is lost), and nothing is changed then. A listing past its
  // lifetime still answers while linkBusy: nothing fresher can be had until the link is free.
  // Safe from any thread while another caller waits for the device.
  std::optional<int> FromCache(bool linkBusy, const std::function<int()>& answer);

 private:
  struct Listing {
    std::vector<DeviceEntry> entries;
    std::vector<std::string> shown;  // entries' names decoded
    int64_t fetchedUs = 0;
  };
  struct File;
  struct Located;
  class Entry;
  enum class CacheMode { kNone, kFresh, kStaleToo };

  // A call to the device: the state is open to FromCache while it runs. In FromCache it is
  // not made: the answer is missed.
  template <class Call>
  int32_t OnLink(Call&& call);
  // FromCache found that the answer needs the device.
  int Missed();

  int Resolve(const std::string& path, Located* out);
  // An open file by its handle, else what the path leads to; ENOENT when nothing is there.
  int Locate(const std::string& path, std::optional<uint64_t> handle, Located* out);
  // Runs change on an open file's copy, which then holds what the device has not.
  int ChangeCopy(File& file, const std::function<int(int fd)>& change);
  int ResolveParent(const std::vector<std::string>& parts, std::string* parentDevice);
  int GetListing(const std::string& directory, const Listing** out);
  void ForgetListing(const std::string& directory);
  void ForgetListingsUnder(const std::string& directory);
  // The errno for a failed call; a failure that finds the device gone marks the link lost.
  int Fail(int32_t result, const std::string& what, bool transfer = false);
  // 0 unless the link is lost: then ENOMEDIUM, unless the device answers again now. Every
  // public operation takes it on entry (Entry), except the closes (Flush, Release, Finish):
  // they are never refused, and their upload takes it instead, so that it fails at once.
  int LinkGone();
  // After a failure that may be a lost link: whether the device answers (a probe, and a
  // negotiation when the probe found no line at all).
  bool AnswersAgain();
  int Download(const std::string& devicePath, const std::string& workPath, const std::string& shown);
  int Upload(File& file);
  // An edit of a closed file: a copy (downloaded, or empty), changed, sent back.
  int Rewrite(const Located& at, bool download, const std::function<int(int fd)>& change);
  // Whether a cache-only file holds the device file there (renamed from it, not yet replaced).
  bool Hidden(const std::string& devicePath) const;
  // A cache-only file that goes takes the device file it holds with it.
  int RemoveHidden(File& file);
  // 0 when a copy may reach end bytes; EFBIG past what an upload can announce, ENOSPC past
  // the device's free space and what the file it replaces holds.
  int RoomFor(const File& file, uint64_t end);
  std::shared_ptr<File> FileAt(const std::string& key) const;
  std::shared_ptr<File> FileOf(uint64_t handle) const;
  uint64_t NewHandle(const std::shared_ptr<File>& file);
  // A file for what at names, with a new place for its copy (no copy made yet).
  std::shared_ptr<File> NewFile(const Located& at);
  int OpenCopy(File& file, bool create);
  void Drop(const std::shared_ptr<File>& file);
  // Its name is gone: the copy lives on only for the descriptors still open on it.
  void Orphan(const std::shared_ptr<File>& file);
  // Moves an unsent copy to the cache's kept files and says where it is.
  void KeepUnsent(File& file);
  // A changed file's end: uploaded (unless it failed since its last change, or its name is
  // cache-only), else kept.
  void SendOrKeep(File& file);
  NodeAttributes AttributesOf(const File& file) const;

  MountDevice& m_device;
  // Held by the caller inside an operation, except while it waits for the device.
  std::mutex m_state;
  std::atomic<std::thread::id> m_owner{};
  CacheMode m_cacheMode = CacheMode::kNone;
  bool m_missed = false;
  CacheFolder& m_cache;
  Clock m_clock;
  Report m_report;
  int64_t m_mountedAt = 0;
  bool m_linkLost = false;
  int64_t m_lastProbeUs = 0;
  std::map<std::string, Listing> m_listings;  // by folded directory path
  std::set<std::string> m_leftOut;            // names not shown and already reported, by folded path
  std::optional<uint64_t> m_freeBytes;
  int64_t m_freeFetchedUs = 0;
  std::map<std::string, std::shared_ptr<File>> m_files;  // by key: open files and cache-only ones
  std::map<uint64_t, std::shared_ptr<File>> m_handles;
  uint64_t m_nextHandle = 0;
};

}  // namespace vantrel::mount
