#define FUSE_USE_VERSION 31
#include "mount/mount_fuse.h"

#include <fcntl.h>
#include <fuse.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include "cli/device_calls.h"
#include "common/dos_name_rules.h"
#include "mount/request_turn.h"
#include "q417tov32.h"
#include "common/pc_cause.h"

namespace vantrel::mount {
namespace {

// Attributes and names the kernel may keep without asking: short, so that changes made by
// others show soon (the listings themselves live MountFs::kListingLifetimeUs).
constexpr double kKernelCacheSeconds = 1.0;
constexpr unsigned kClusterBytes = 2048;
constexpr mode_t kDirectoryMode = 0755;
constexpr mode_t kFileMode = 0644;
constexpr mode_t kReadOnlyFileMode = 0444;
// The serving thread is woken with this signal, whose handler does nothing, so that its read
// of the next request returns EINTR and it sees that it is to stop.
constexpr int kWakeSignal = SIGUSR1;
constexpr auto kWakeRetry = std::chrono::milliseconds(100);
constexpr int kWakeAttempts = 50;

// libfuse tells the thread that serves an interrupted request with this signal (again each
// second until the request is answered); its handler hands it to the canceller thread.
constexpr int kInterruptSignal = SIGUSR2;
constexpr auto kCancelRetry = std::chrono::milliseconds(10);

std::mutex g_fuseMutex;  // guards g_fuse against its end
fuse* g_fuse = nullptr;
std::atomic<bool> g_serving{false};
pthread_t g_servingThread;
// Open directories: readdir gets no path (nullpath_ok), only the handle opendir gave.
std::mutex g_directoriesMutex;  // opendir and readdir may be answered side by side
std::map<uint64_t, std::string> g_directories;
uint64_t g_lastDirectory = 0;

MountFs& Fs() { return *static_cast<MountFs*>(fuse_get_context()->private_data); }

// Requests are read by several threads, so that an interrupt is read while its request is
// served, but those that may reach the device are served one at a time: MountFs and the link
// take one caller. Others are answered from the cache meanwhile when they can be.
RequestTurn g_turn;
std::atomic<bool> g_inRequest{false};
std::atomic<pthread_t> g_requestThread{};
std::atomic<uint64_t> g_request{0};
int g_interruptPipe[2] = {-1, -1};

// The request that has the turn, for the interrupt's handler.
class Serving {
 public:
  Serving() {
    g_requestThread = ::pthread_self();
    ++g_request;
    g_inRequest = true;
  }
  ~Serving() {
    g_inRequest = false;
    g_turn.Give();
  }
  Serving(const Serving&) = delete;
  Serving& operator=(const Serving&) = delete;
};

// A signal handler may not call the library: it passes the request's number to a thread
// that may. A thread still waiting for its turn finds its request interrupted on entry.
void OnInterrupt(int) {
  if (!g_inRequest || !::pthread_equal(g_requestThread.load(), ::pthread_self())) return;
  const int saved = errno;
  const uint64_t request = g_request;
  [[maybe_unused]] const ssize_t n = ::write(g_interruptPipe[1], &request, sizeof request);
  errno = saved;
}

void CancelInterrupted() {
  uint64_t request = 0;
  uint64_t cancelled = 0;
  while (::read(g_interruptPipe[0], &request, sizeof request) == static_cast<ssize_t>(sizeof request)) {
    // libfuse repeats the signal each second until the request is answered; a second cancel
    // would put off the first one's end, which takes up to 2 s.
    if (request == cancelled) continue;
    // A cancel that comes before the call has registered finds nothing: tried again while
    // the request is served.
    while (g_inRequest && g_request == request) {
      if (Device().q417_cancel() == 0) {
        cancelled = request;
        break;
      }
      std::this_thread::sleep_for(kCancelRetry);
    }
  }
}

bool StartInterrupts(std::string* why) {
  if (g_interruptPipe[0] < 0) {
    if (::pipe2(g_interruptPipe, O_CLOEXEC) != 0) {
      *why = std::string("no pipe for interrupts: ") + q417::ErrnoText(errno);
      return false;
    }
    ::fcntl(g_interruptPipe[1], F_SETFL, O_NONBLOCK);
    std::thread(CancelInterrupted).detach();
  }
  struct sigaction interrupt {};
  interrupt.sa_handler = OnInterrupt;
  interrupt.sa_flags = SA_RESTART;  // the serving thread's own reads and writes go on
  sigemptyset(&interrupt.sa_mask);
  ::sigaction(kInterruptSignal, &interrupt, nullptr);
  return true;
}

bool Interrupted() { return fuse_interrupted() != 0; }

template <auto Op>
struct Served;
// Every operation runs in its turn; one interrupted while it waits leaves the line.
template <class... Args, int (*Op)(Args...)>
struct Served<Op> {
  static int Call(Args... args) {
    if (!g_turn.Take(Interrupted)) return -EINTR;
    const Serving serving;
    if (Interrupted()) return -EINTR;
    return Op(args...);
  }
};

// What the cache can answer is answered at once, even while a transfer has the turn.
template <auto Op>
struct Quick;
template <class... Args, int (*Op)(Args...)>
struct Quick<Op> {
  static int Call(Args... args) {
    if (const auto answered = Fs().FromCache(g_turn.Busy(), [&] { return Op(args...); })) return *answered;
    return Served<Op>::Call(args...);
  }
};

std::string PathOf(const char* path) { return path ? path : ""; }

// Directory handles carry this bit, so that one never passes for an open file's: the kernel
// sends an fd's handle with a change of times or mode, a directory's too.
constexpr uint64_t kDirectoryHandle = uint64_t{1} << 63;

// An open file's handle; none for a directory's, whose changes MountFs takes as changes of a
// directory (with nullpath_ok the path is then empty, the root's).
std::optional<uint64_t> HandleOf(const fuse_file_info* fi) {
  if (!fi || (fi->fh & kDirectoryHandle)) return std::nullopt;
  return fi->fh;
}

void FillStat(const NodeAttributes& a, struct stat* st) {
  std::memset(st, 0, sizeof *st);
  st->st_mode = a.directory ? S_IFDIR | kDirectoryMode : S_IFREG | (a.readOnly ? kReadOnlyFileMode : kFileMode);
  st->st_nlink = a.directory ? 2 : 1;
  st->st_uid = ::getuid();
  st->st_gid = ::getgid();
  st->st_size = static_cast<off_t>(a.size);
  st->st_blksize = kClusterBytes;
  st->st_blocks = static_cast<blkcnt_t>((a.size + 511) / 512);
  st->st_mtim.tv_sec = static_cast<time_t>(a.modifiedSeconds);
  st->st_mtim.tv_nsec = a.modifiedNanoseconds;
  st->st_atim = st->st_mtim;
  st->st_ctim = st->st_mtim;
}

void* Init(fuse_conn_info*, fuse_config* cfg) {
  cfg->use_ino = 0;
  cfg->nullpath_ok = 1;
  // MountFs keeps an unlinked open file itself; no hidden rename on the device.
  cfg->hard_remove = 1;
  cfg->kernel_cache = 0;
  cfg->attr_timeout = kKernelCacheSeconds;
  cfg->entry_timeout = kKernelCacheSeconds;
  cfg->negative_timeout = 0;
  cfg->intr = 1;
  cfg->intr_signal = kInterruptSignal;
  return fuse_get_context()->private_data;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
  NodeAttributes a;
  const int error = Fs().GetAttributes(PathOf(path), HandleOf(fi), &a);
  if (error == 0) FillStat(a, st);
  return error;
}

int OpenDir(const char* path, fuse_file_info* fi) {
  NodeAttributes a;
  if (int error = Fs().GetAttributes(PathOf(path), std::nullopt, &a); error != 0) return error;
  if (!a.directory) return -ENOTDIR;
  const std::lock_guard<std::mutex> hold(g_directoriesMutex);
  fi->fh = ++g_lastDirectory | kDirectoryHandle;
  g_directories[fi->fh] = PathOf(path);
  return 0;
}

int ReleaseDir(const char*, fuse_file_info* fi) {
  const std::lock_guard<std::mutex> hold(g_directoriesMutex);
  g_directories.erase(fi->fh);
  return 0;
}

int ReadDir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi, fuse_readdir_flags flags) {
  std::string path;
  {
    const std::lock_guard<std::mutex> hold(g_directoriesMutex);
    const auto directory = g_directories.find(fi->fh);
    if (directory == g_directories.end()) return -EBADF;
    path = directory->second;
  }
  std::vector<NamedNode> nodes;
  if (int error = Fs().ListDirectory(path, &nodes); error != 0) return error;
  fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
  fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
  const bool plus = (flags & FUSE_READDIR_PLUS) != 0;
  for (const NamedNode& node : nodes) {
    struct stat st;
    FillStat(node.attributes, &st);
    if (fill(buffer, node.name.c_str(), &st, 0, plus ? FUSE_FILL_DIR_PLUS : fuse_fill_dir_flags{}) != 0) break;
  }
  return 0;
}

int Open(const char* path, fuse_file_info* fi) {
  uint64_t handle = 0;
  const int error = Fs().Open(PathOf(path), fi->flags, &handle);
  if (error == 0) fi->fh = handle;
  return error;
}

int Create(const char* path, mode_t, fuse_file_info* fi) {
  uint64_t handle = 0;
  const int error = Fs().Create(PathOf(path), fi->flags, &handle);
  if (error == 0) fi->fh = handle;
  return error;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  return static_cast<int>(Fs().Read(fi->fh, buffer, size, offset));
}

int Write(const char*, const char* data, size_t size, off_t offset, fuse_file_info* fi) {
  return static_cast<int>(Fs().Write(fi->fh, data, size, offset));
}

int Flush(const char*, fuse_file_info* fi) { return Fs().Flush(fi->fh); }
int Fsync(const char*, int, fuse_file_info* fi) { return Fs().Flush(fi->fh); }
int Release(const char*, fuse_file_info* fi) { return Fs().Release(fi->fh); }

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
  return Fs().Truncate(PathOf(path), HandleOf(fi), size);
}

int Utimens(const char* path, const timespec times[2], fuse_file_info* fi) {
  std::optional<timespec> modified;
  if (!times || times[1].tv_nsec == UTIME_NOW) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    modified = now;
  } else if (times[1].tv_nsec != UTIME_OMIT) {
    modified = times[1];
  }
  return Fs().SetModified(PathOf(path), HandleOf(fi), modified);
}

int Chmod(const char* path, mode_t mode, fuse_file_info* fi) { return Fs().SetMode(PathOf(path), HandleOf(fi), mode); }

int Chown(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
  NodeAttributes a;
  if (int error = Fs().GetAttributes(PathOf(path), HandleOf(fi), &a); error != 0) return error;
  const bool sameOwner = uid == static_cast<uid_t>(-1) || uid == ::getuid();
  const bool sameGroup = gid == static_cast<gid_t>(-1) || gid == ::getgid();
  return sameOwner && sameGroup ? 0 : -EPERM;
}

int Unlink(const char* path) { return Fs().Unlink(PathOf(path)); }
int MakeDir(const char* path, mode_t) { return Fs().MakeDirectory(PathOf(path)); }
int RemoveDir(const char* path) { return Fs().RemoveDirectory(PathOf(path)); }

int Rename(const char* from, const char* to, unsigned int flags) {
  if (flags & RENAME_EXCHANGE) return -EINVAL;
  return Fs().Rename(PathOf(from), PathOf(to), (flags & RENAME_NOREPLACE) != 0);
}

int StatFs(const char*, struct statvfs* st) {
  uint64_t freeBytes = 0;
  if (int error = Fs().FreeSpace(&freeBytes); error != 0) return error;
  std::memset(st, 0, sizeof *st);
  st->f_bsize = kClusterBytes;
  st->f_frsize = kClusterBytes;
  // The device tells its free space only: the size shown is that much.
  st->f_blocks = st->f_bfree = st->f_bavail = freeBytes / kClusterBytes;
  st->f_namemax = q417::kDosBaseBytes + 1 + q417::kDosExtensionBytes;
  return 0;
}

fuse_operations Operations() {
  fuse_operations ops{};
  ops.init = Init;
  ops.getattr = Quick<GetAttr>::Call;
  ops.opendir = Quick<OpenDir>::Call;
  ops.readdir = Quick<ReadDir>::Call;
  ops.releasedir = ReleaseDir;  // the directory's handle alone, under its own lock
  ops.open = Served<Open>::Call;
  ops.create = Served<Create>::Call;
  ops.read = Quick<Read>::Call;
  ops.write = Served<Write>::Call;
  ops.flush = Served<Flush>::Call;
  ops.fsync = Served<Fsync>::Call;
  ops.release = Served<Release>::Call;
  ops.truncate = Served<Truncate>::Call;
  ops.utimens = Served<Utimens>::Call;
  ops.chmod = Served<Chmod>::Call;
  ops.chown = Served<Chown>::Call;
  ops.unlink = Served<Unlink>::Call;
  ops.mkdir = Served<MakeDir>::Call;
  ops.rmdir = Served<RemoveDir>::Call;
  ops.rename = Served<Rename>::Call;
  ops.statfs = Quick<StatFs>::Call;
  return ops;
}

void IgnoreWake(int) {}

// fuse_opt splits options at commas; a backslash keeps one.
std::string OptionValue(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == ',' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

bool ServeMount(MountFs& fs, const std::string& mountpoint, const std::string& sourceName,
                const std::function<void()>& ready, std::string* why) {
  struct sigaction wake {};
  wake.sa_handler = IgnoreWake;  // no SA_RESTART: the read must end
  sigemptyset(&wake.sa_mask);
  ::sigaction(kWakeSignal, &wake, nullptr);

  if (!StartInterrupts(why)) return false;
  const fuse_operations ops = Operations();
  fuse_args args = FUSE_ARGS_INIT(0, nullptr);
  const std::string options = "fsname=" + OptionValue(sourceName) + ",subtype=vantrel,default_permissions";
  fuse_opt_add_arg(&args, "vantrel");
  fuse_opt_add_arg(&args, "-o");
  fuse_opt_add_arg(&args, options.c_str());
  fuse* f = fuse_new(&args, &ops, sizeof ops, &fs);
  fuse_opt_free_args(&args);
  if (!f) {
    *why = "libfuse could not start";
    return false;
  }
  if (fuse_mount(f, mountpoint.c_str()) != 0) {
    fuse_destroy(f);
    *why = "cannot mount there (is /dev/fuse usable, and fusermount3 installed?)";
    return false;
  }
  g_servingThread = ::pthread_self();
  {
    const std::lock_guard<std::mutex> hold(g_fuseMutex);
    g_fuse = f;
    g_serving = true;
  }
  ready();
  fuse_loop_mt(f, 0);
  {
    const std::lock_guard<std::mutex> hold(g_fuseMutex);
    g_serving = false;
    g_fuse = nullptr;
  }
  fuse_unmount(f);
  fuse_destroy(f);
  return true;
}

void StopServing() {
  {
    const std::lock_guard<std::mutex> hold(g_fuseMutex);
    if (!g_fuse) return;
    fuse_exit(g_fuse);
  }
  // A wake that lands just before the read starts is lost: it is sent again until the
  // serving thread has left its loop.
  std::thread([] {
    for (int i = 0; i < kWakeAttempts && g_serving; ++i) {
      ::pthread_kill(g_servingThread, kWakeSignal);
      std::this_thread::sleep_for(kWakeRetry);
    }
  }).detach();
}

}  // namespace vantrel::mount
