/*
 * Presents a device's files as a path tree: listings are cached for a limited time, and an opened
 * file is downloaded whole into a cache folder, read and written there, and sent back whole when
 * it is flushed or closed. An operation takes the state lock through an Entry, resolves its path
 * against the listings into a Located, then acts on the device, on the cached copy, or on both.
 * Device calls go through OnLink, which gives up the lock while they run. Names and handles are
 * mapped separately, so a copy that lost its name still serves its open handles. A failed call
 * goes through Fail, which may mark the link lost; checked operations are then refused until
 * LinkGone reconnects. Finish sends or keeps whatever is unsent, which the destructor does not do.
 */
#include "mount/mount_fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/device_names.h"
#include "cli/name_escaping.h"
#include "q417tov32.h"
#include "common/pc_cause.h"
#include "mount/mount_errors.h"
#include "mount/mount_names.h"
#include "common/dir_entry.h"
#include "common/dos_time.h"

namespace vantrel::mount {
namespace {

constexpr char kRoot[] = "\\";
// The two values an operation passes to Entry. Flush, Release and Finish enter unchecked, because
// they must still handle local copies when the link is lost; Upload makes the check for them.
constexpr bool kLinkChecked = true;
constexpr bool kNeverRefused = false;

// Key of a device file in m_files. The leading D keeps these keys apart from the T keys of
// cache-only names, and the folding makes two spellings that DOS treats as one name meet in one
// key.
std::string DeviceKey(const std::string& devicePath) { return "D" + FoldedName(devicePath); }
// Cache-only names keep the case they were given: they never meet DOS.
std::string TemporaryKey(const std::string& parentDevice, const std::string& name) {
  // The parent is a device path and is folded; the name is not, so two cache-only names that
  // differ in case are two files.
  return "T" + FoldedName(parentDevice) + "/" + name;
}

NodeAttributes EntryAttributes(const DeviceEntry& e) {
  NodeAttributes a;
  a.directory = e.IsDirectory();
  a.readOnly = (e.attributes & q417::kAttributeReadOnly) != 0;
  a.size = a.directory ? 0 : e.size;
  a.modifiedSeconds = q417::LocalTimeFromDos(e.date, e.time);
  return a;
}

}  // namespace

// An open file's copy in the cache (or one under a cache-only name, which lives only there).
struct MountFs::File {
  // The file's place in m_files. It has to change together with the map entry, since Drop and
  // Orphan look the file up by it.
  std::string key;
  std::string devicePath;    // CP932; empty for a cache-only name
  std::string parentDevice;  // CP932
  std::string shown;         // the name as listed
  // Emptied once the work file is deleted or handed over by KeepUnsent; Drop deletes nothing when
  // it is empty.
  std::string workPath;
  int fd = -1;
  // How many entries of m_handles point here. A device file's copy is dropped when this reaches 0;
  // a cache-only file stays with 0 handles.
  int handles = 0;
  bool dirty = false;        // the copy holds what the device has not
  bool onDevice = false;     // the device has a file of this name
  bool pcTemporary = false;  // a cache-only name
  // CP932: the device file renamed to this cache-only name, left on the device (hidden under
  // its name) until a new file there replaces it or this one is renamed or removed.
  std::string shadows;
  // Taken out of m_files by Orphan. Open handles still read and write it, but neither Flush nor
  // Release sends it.
  bool unlinked = false;
  bool uploadFailed = false;  // since the last change
  bool readOnly = false;
  uint64_t deviceSize = 0;  // what the device file it replaces holds: room the upload may reuse
  int refusedWrite = 0;     // the errno a write was refused with: the copy is cut short
};

// Where a path leads: the listed entry, the open or cache-only file there, or nothing yet.
struct MountFs::Located {
  bool root = false;
  std::string parentDevice;
  // For a listed entry this is built from the device's own spelling; for a new name it comes from
  // DeviceNameFor.
  std::string devicePath;  // empty when the name cannot be a device name
  std::string shown;
  std::string key;
  std::optional<DeviceEntry> entry;
  std::shared_ptr<File> file;
  bool hidden = false;  // the device has a file here that a cache-only file holds

  bool Exists() const { return root || entry || file; }
  bool Directory() const { return root || (entry && entry->IsDirectory()); }
  bool ReadOnly() const { return file ? file->readOnly : entry && (entry->attributes & q417::kAttributeReadOnly); }
};

// Where a call enters: it takes the state (unless this thread has it already: an operation
// that calls another) and, when checked, is refused while the link is lost.
class MountFs::Entry {
 public:
  // Comparing the owner before holding the lock is sound: no other thread stores this thread's id,
  // so a match means this thread already holds the state. That is how Create can call Open, and
  // Write can reach FreeSpace, without locking twice.
  Entry(MountFs& fs, bool linkChecked) : m_fs(fs), m_takes(fs.m_owner.load() != std::this_thread::get_id()) {
    if (m_takes) {
      m_fs.m_state.lock();
      m_fs.m_owner = std::this_thread::get_id();
    }
    // Runs after the lock is taken, because LinkGone reads and changes shared state and may itself
    // call the device.
    if (linkChecked) refused = m_fs.LinkGone();
  }
  ~Entry() {
    if (!m_takes) return;
    // Cleared before unlocking; done afterwards, it could wipe the id of the thread that took the
    // lock next.
    m_fs.m_owner = std::thread::id();
    m_fs.m_state.unlock();
  }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  int refused = 0;

 private:
  MountFs& m_fs;
  const bool m_takes;
};

// Runs one device call with the state lock released, so that other threads can use the state while
// the device is slow. The caller must hold the lock, and must expect listings and maps to have
// changed on return: a Listing pointer fetched before the call may no longer be valid.
template <class Call>
int32_t MountFs::OnLink(Call&& call) {
  // While answering from the cache no device call is made. The lock is therefore not released
  // either, so no other thread ever sees m_cacheMode set to anything but kNone.
  if (m_cacheMode != CacheMode::kNone) {
    Missed();
    return Q417_ERR_COMM;
  }
  m_owner = std::thread::id();
  m_state.unlock();
  const int32_t result = call();
  m_state.lock();
  m_owner = std::this_thread::get_id();
  return result;
}

// Records that the cache was not enough. The -EAGAIN just ends the operation early; FromCache
// looks at m_missed and throws the value away.
int MountFs::Missed() {
  m_missed = true;
  return -EAGAIN;
}

// Runs an operation with device calls turned off and returns its answer, or nullopt when it would
// have needed the device. The operation nests its own Entry inside this one. While the link is
// lost nothing is answered here, so cached listings do not hide the loss.
std::optional<int> MountFs::FromCache(bool linkBusy, const std::function<int()>& answer) {
  const Entry entry(*this, kNeverRefused);
  if (m_linkLost) return std::nullopt;
  // With the link busy, a listing past its lifetime is still accepted rather than waiting;
  // otherwise an aged listing counts as a miss.
  m_cacheMode = linkBusy ? CacheMode::kStaleToo : CacheMode::kFresh;
  m_missed = false;
  const int answered = answer();
  m_cacheMode = CacheMode::kNone;
  if (m_missed) return std::nullopt;
  return answered;
}

MountFs::MountFs(MountDevice& device, CacheFolder& cache, Clock clock, Report report, int64_t mountedAt)
    : m_device(device),
      m_cache(cache),
      m_clock(std::move(clock)),
      m_report(std::move(report)),
      m_mountedAt(mountedAt) {}

// Makes no device call and leaves the work files where they are.
MountFs::~MountFs() {
  for (auto& [key, file] : m_files)
    if (file->fd >= 0) ::close(file->fd);
}

// Turns a failed device call into the negative errno to return, and finds out whether the link
// itself is gone. With transfer set, the caller gets the errno of the failure even when the link
// was just marked lost; later checked calls then get ENOMEDIUM.
int MountFs::Fail(int32_t result, const std::string& what, bool transfer) {
  if (m_cacheMode != CacheMode::kNone) return Missed();  // no call was made
  // Read before AnswersAgain, which makes device calls of its own.
  const int pcError = m_device.LastPcError();
  const int error = ErrnoForResult(result, pcError);
  // The device is probed only when the link was thought good and the result could mean a loss, so
  // ordinary errors such as a missing file cost no extra call.
  if (!m_linkLost && MayBeLinkLoss(result, pcError) && !AnswersAgain()) {
    m_linkLost = true;
    m_lastProbeUs = m_clock();
    m_report(what + ": result " + std::to_string(result) +
             ": the device no longer answers; calls fail with ENOMEDIUM until it answers again");
  }
  // A script tells a lost device from a bad file by the errno; a broken transfer stays EIO.
  return m_linkLost && !transfer ? -ENOMEDIUM : -error;
}

bool MountFs::AnswersAgain() {
  const int64_t start = m_clock();
  if (OnLink([&] { return m_device.Probe(); }) == 0) return true;
  // A probe refused at once found no line (the library closed one that went away): a device
  // plugged in again on the same path answers a negotiation now. A silent one is not asked
  // twice: it waits for the next probe.
  return m_clock() - start < kFastProbeUs && OnLink([&] { return m_device.Reconnect(); }) == 0;
}

// Returns 0 when the link is usable, else -ENOMEDIUM. While the link is lost it tries to
// reconnect, but at most once per kReprobeIntervalUs, so a program making many calls fails quickly
// instead of waiting on each.
int MountFs::LinkGone() {
  if (!m_linkLost) return 0;
  const int64_t now = m_clock();
  if (now - m_lastProbeUs < kReprobeIntervalUs) return -ENOMEDIUM;
  // Stamped before the attempt: OnLink releases the lock, and a thread entering meanwhile finds a
  // recent probe and is refused instead of starting a second one.
  m_lastProbeUs = now;
  if (OnLink([&] { return m_device.Reconnect(); }) != 0) return -ENOMEDIUM;
  m_linkLost = false;
  // What others changed meanwhile is not known: every listing is fetched afresh.
  m_listings.clear();
  m_freeBytes.reset();
  m_report("the device answers again; the mount goes on");
  return 0;
}

// Gives the cached listing of a device directory, fetching it when absent or aged. The pointer
// leads into m_listings, so it must be used before the next device call or ForgetListing. In a
// Listing, shown[k] and entries[k] belong to the same file.
int MountFs::GetListing(const std::string& directory, const Listing** out) {
  const std::string key = FoldedName(directory);
  // Taken before the device call, so the time the fetch takes counts towards the listing's age.
  const int64_t now = m_clock();
  auto found = m_listings.find(key);
  if (found != m_listings.end() &&
      (now - found->second.fetchedUs < kListingLifetimeUs || m_cacheMode == CacheMode::kStaleToo)) {
    *out = &found->second;
    return 0;
  }
  if (m_cacheMode != CacheMode::kNone) return Missed();
  std::vector<DeviceEntry> entries;
  int32_t freeBytes = 0;
  const int32_t result = OnLink([&] { return m_device.List(EntriesOf(directory), entries, &freeBytes); });
  if (result != 0) {
    // A listing that could not be renewed is removed, so that a later kStaleToo lookup does not
    // serve it.
    m_listings.erase(key);
    return Fail(result, "listing " + ShownName(directory));
  }
  Listing listing;
  listing.fetchedUs = now;
  for (DeviceEntry& e : entries) {
    std::string shown = ShownName(e.name);
    if (!Showable(shown)) continue;
    if (!SafeToShow(e.name, shown)) {
      // m_leftOut remembers directory and name, so the report appears once and not again at each
      // refetch.
      if (m_leftOut.insert(key + "\\" + FoldedName(e.name)).second)
        m_report("left out " + (Decodable(e.name) ? PrintedName(e.name) : EscapedText(e.name)) + " in " +
                 PrintedName(directory) + ": its name holds control characters or bytes that are no CP932");
      continue;
    }
    // Two entries shown under one name could not be told apart by path; the first one listed wins
    // and later ones are left out.
    bool twin = false;
    for (const std::string& other : listing.shown) twin = twin || SameName(other, shown);
    if (twin) continue;
    listing.shown.push_back(std::move(shown));
    listing.entries.push_back(std::move(e));
  }
  // The free space arrives with any listing, whichever directory was asked for. A negative count
  // is taken as 0 before the cast, which would otherwise make it a huge number.
  m_freeBytes = static_cast<uint64_t>(freeBytes < 0 ? 0 : freeBytes);
  m_freeFetchedUs = now;
  // Aged listings are never used again: a walk over a large tree keeps only the fresh ones.
  for (auto it = m_listings.begin(); it != m_listings.end();)
    it = now - it->second.fetchedUs >= kListingLifetimeUs ? m_listings.erase(it) : std::next(it);
  *out = &(m_listings[key] = std::move(listing));
  return 0;
}

// Called after a change on the device. The free space goes too, since the change may have altered
// it.
void MountFs::ForgetListing(const std::string& directory) {
  m_listings.erase(FoldedName(directory));
  m_freeBytes.reset();
}

// Drops the listings of everything below a directory that was removed or renamed, as their keys
// hold the old path. The directory's own key is left to ForgetListing at the end.
void MountFs::ForgetListingsUnder(const std::string& directory) {
  const std::string prefix = FoldedName(JoinCp932(directory, ""));
  for (auto it = m_listings.begin(); it != m_listings.end();)
    it = it->first.rfind(prefix, 0) == 0 ? m_listings.erase(it) : std::next(it);
  ForgetListing(directory);
}

// Walks all parts but the last, starting at the root. For the parts a, b, c it looks up a in the
// root and b in a, and leaves c to the caller; with a single part the loop does not run and the
// parent is the root.
int MountFs::ResolveParent(const std::vector<std::string>& parts, std::string* parentDevice) {
  std::string directory = kRoot;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const Listing* listing = nullptr;
    if (int error = GetListing(directory, &listing); error != 0) return error;
    size_t k = 0;
    while (k < listing->shown.size() && !SameName(listing->shown[k], parts[i])) ++k;
    if (k == listing->shown.size()) return -ENOENT;
    if (!listing->entries[k].IsDirectory()) return -ENOTDIR;
    // The path grows by the device's own name for the entry, not by the spelling the caller used.
    directory = JoinCp932(directory, listing->entries[k].name);
  }
  *parentDevice = directory;
  return 0;
}

// Finds what a path leads to. A missing last name is no error: it returns 0 with the key and
// device path the name would get, so that Create, MakeDirectory and Rename can use them, and the
// other callers test Exists. Errors come from the parent directories or from a failed listing.
int MountFs::Resolve(const std::string& path, Located* out) {
  const std::vector<std::string> parts = PathParts(path);
  if (parts.empty()) {
    out->root = true;
    out->devicePath = kRoot;
    return 0;
  }
  if (int error = ResolveParent(parts, &out->parentDevice); error != 0) return error;
  const Listing* listing = nullptr;
  if (int error = GetListing(out->parentDevice, &listing); error != 0) return error;
  const std::string& name = parts.back();
  for (size_t k = 0; k < listing->shown.size(); ++k) {
    if (!SameName(listing->shown[k], name)) continue;
    // The device still has this file, but it now belongs to a cache-only name. The search stops
    // and the name is treated as free below, with hidden set so that Rename knows the device's
    // name is taken.
    if (Hidden(JoinCp932(out->parentDevice, listing->entries[k].name))) {
      out->hidden = true;
      break;
    }
    out->entry = listing->entries[k];
    out->shown = listing->shown[k];
    out->devicePath = JoinCp932(out->parentDevice, out->entry->name);
    out->key = DeviceKey(out->devicePath);
    // A listed file may also be open. Then both entry and file are set, and callers prefer the
    // file, whose content is newer.
    out->file = FileAt(out->key);
    return 0;
  }
  if (CacheOnlyName(name)) {
    out->shown = name;
    out->key = TemporaryKey(out->parentDevice, name);
  } else if (const NewName fit = DeviceNameFor(name); fit.error == 0) {
    out->shown = ShownName(fit.cp932);
    out->devicePath = JoinCp932(out->parentDevice, fit.cp932);
    out->key = DeviceKey(out->devicePath);
  }
  // For a name that is neither cache-only nor fit for the device the key is empty, and nothing in
  // m_files is stored under an empty key.
  out->file = FileAt(out->key);
  return 0;
}

bool MountFs::Hidden(const std::string& devicePath) const {
  const std::string folded = FoldedName(devicePath);
  for (const auto& [key, file] : m_files)
    if (!file->shadows.empty() && FoldedName(file->shadows) == folded) return true;
  return false;
}

// Deletes the device file that a cache-only file was holding, if there is one.
int MountFs::RemoveHidden(File& file) {
  if (file.shadows.empty()) return 0;
  const std::string gone = file.shadows;
  // Cleared before the delete: should that fail, the device file is no longer hidden and shows up
  // again under its own name.
  file.shadows.clear();
  ForgetListing(file.parentDevice);
  if (const int32_t result = OnLink([&] { return m_device.Delete(gone); }); result != 0) {
    const int error = Fail(result, "removing " + ShownName(gone));
    m_report("removing " + ShownName(gone) + ": result " + std::to_string(result) + "; it stays on the device");
    return error;
  }
  return 0;
}

std::shared_ptr<MountFs::File> MountFs::FileAt(const std::string& key) const {
  const auto found = m_files.find(key);
  return found == m_files.end() ? nullptr : found->second;
}

// Goes through m_handles and not m_files, so a handle still finds a file whose name was removed or
// replaced.
std::shared_ptr<MountFs::File> MountFs::FileOf(uint64_t handle) const {
  const auto found = m_handles.find(handle);
  return found == m_handles.end() ? nullptr : found->second;
}

// Numbers only count upwards, so a released handle's number is not given to another file. Each
// call is balanced by the decrement in Release.
uint64_t MountFs::NewHandle(const std::shared_ptr<File>& file) {
  ++file->handles;
  m_handles[++m_nextHandle] = file;
  return m_nextHandle;
}

// The copy is opened for reading and writing even for a reader, since all handles of a file share
// this one descriptor. With create the work file must not exist yet; without it, Download must
// have made it.
int MountFs::OpenCopy(File& file, bool create) {
  file.fd = ::open(file.workPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT | O_EXCL : 0), 0600);
  return file.fd < 0 ? -errno : 0;
}

// Ends a copy: closes it, deletes its work file and takes it out of m_files. It also serves files
// that were never entered there, and it does not send unsent changes.
void MountFs::Drop(const std::shared_ptr<File>& file) {
  if (file->fd >= 0) ::close(file->fd);
  file->fd = -1;
  if (!file->workPath.empty()) ::unlink(file->workPath.c_str());
  file->workPath.clear();
  const auto found = m_files.find(file->key);
  // The key may by now belong to another file, so the entry goes only if it still points at this
  // one.
  if (found != m_files.end() && found->second == file) m_files.erase(found);
}

// Takes the name away from a file. With handles open the content lives on until the last Release;
// with none, as for a closed cache-only file, it is dropped at once.
void MountFs::Orphan(const std::shared_ptr<File>& file) {
  file->unlinked = true;
  m_files.erase(file->key);
  if (file->handles == 0) Drop(file);
}

// Size and time come from the copy itself, so writes not yet sent are already visible.
NodeAttributes MountFs::AttributesOf(const File& file) const {
  NodeAttributes a;
  a.readOnly = file.readOnly;
  struct stat st {};
  if (file.fd >= 0 && ::fstat(file.fd, &st) == 0) {
    a.size = static_cast<uint64_t>(st.st_size);
    a.modifiedSeconds = st.st_mtim.tv_sec;
    a.modifiedNanoseconds = st.st_mtim.tv_nsec;
  }
  return a;
}

// The transfer flag given to Fail makes a broken download return its own errno, not ENOMEDIUM.
int MountFs::Download(const std::string& devicePath, const std::string& workPath, const std::string& shown) {
  const int32_t result = OnLink([&] { return m_device.Download(devicePath, workPath); });
  if (result != 0) return Fail(result, "reading " + shown, true);
  // A read-only file arrives without write permission; the copy is ours to change.
  return ::chmod(workPath.c_str(), 0600) == 0 ? 0 : -errno;
}

// Sends the whole copy to file.devicePath, which the caller must have set. On failure dirty stays
// as it was and uploadFailed is set, which keeps SendOrKeep from trying the same content again.
int MountFs::Upload(File& file) {
  if (const int gone = LinkGone(); gone != 0) return gone;  // from a close, which enters unchecked
  // A copy whose writing was refused is not what the program meant to write: never sent.
  if (file.refusedWrite != 0) {
    file.uploadFailed = true;
    m_report("writing " + ShownName(file.devicePath) + ": " + q417::ErrnoText(file.refusedWrite) +
             " while it was written; not sent, the file stays in the cache");
    return -file.refusedWrite;
  }
  const int32_t result = OnLink([&] { return m_device.Upload(file.workPath, file.devicePath); });
  // Done on failure as well, since what an interrupted upload left on the device is not known.
  ForgetListing(file.parentDevice);
  if (result != 0) {
    file.uploadFailed = true;
    const int error = Fail(result, "writing " + ShownName(file.devicePath), true);
    m_report("writing " + ShownName(file.devicePath) + ": result " + std::to_string(result) + ": " +
             q417::ErrnoText(-error) + "; the file stays in the cache");
    return error;
  }
  file.dirty = false;
  file.uploadFailed = false;
  file.onDevice = true;
  // The device file a cache-only name held is replaced: that copy is now on no device.
  for (const auto& [key, other] : m_files) {
    if (other->shadows.empty() || FoldedName(other->shadows) != FoldedName(file.devicePath)) continue;
    other->shadows.clear();
    // The file sent may itself be the one holding this name: renamed to a backup name and then
    // back. Its shadows are cleared here, so the RemoveHidden that follows in Rename does not
    // delete the file just written, and it is not marked dirty.
    if (other.get() != &file) other->dirty = true;
  }
  return 0;
}

// Changes a device file that nobody has open: fetch, change, send, drop. The copy never enters
// m_files. Without download the change starts from a new empty copy, which is enough when the old
// content is discarded.
int MountFs::Rewrite(const Located& at, bool download, const std::function<int(int fd)>& change) {
  const auto file = NewFile(at);
  int error = download ? Download(at.devicePath, file->workPath, at.shown) : 0;
  if (error == 0) error = OpenCopy(*file, !download);
  if (error == 0) error = change(file->fd);
  if (error == 0) error = Upload(*file);
  Drop(file);
  return error;
}

// With a handle the path is not looked up, so the call also works on an unlinked file; only
// out->file is then set.
int MountFs::Locate(const std::string& path, std::optional<uint64_t> handle, Located* out) {
  if (handle) {
    out->file = FileOf(*handle);
    if (!out->file) return -EBADF;
  } else if (int error = Resolve(path, out); error != 0) {
    return error;
  }
  return out->Exists() ? 0 : -ENOENT;
}

// Applies a change to an open copy. Clearing uploadFailed gives the changed content a new attempt
// at the next flush or close; a failed change leaves both flags alone.
int MountFs::ChangeCopy(File& file, const std::function<int(int fd)>& change) {
  if (int error = change(file.fd); error != 0) return error;
  file.dirty = true;
  file.uploadFailed = false;
  return 0;
}

int MountFs::GetAttributes(const std::string& path, std::optional<uint64_t> handle, NodeAttributes* out) {
  const Entry entry(*this, kLinkChecked);
  if (entry.refused != 0) return entry.refused;
  Located at;
  if (int error = Locate(path, handle, &at); error != 0) return error;
  if (at.root) {
    *out = NodeAttributes{.directory = true, .modifiedSeconds = m_mountedAt};
  } else {
    *out = at.file ? AttributesOf(*at.file) : EntryAttributes(*at.entry);
  }
  return 0;
}

// Lists what the device has, less hidden files, then adds files known only to the cache, such as
// one created and not yet sent.
int MountFs::ListDirectory(const std::string& path, std::vector<NamedNode>* out) {
  const Entry entry(*this, kLinkChecked);
  if (entry.refused != 0) return entry.refused;
  Located at;
  if (int error = Resolve(path, &at); error != 0) return error;
  if (!at.Exists()) return -ENOENT;
  if (!at.Directory()) return -ENOTDIR;
  const Listing* listing = nullptr;
  if (int error = GetListing(at.devicePath, &listing); error != 0) return error;
  out->clear();
  std::vector<std::string> listedKeys;
  for (size_t k = 0; k < listing->entries.size(); ++k) {
    const std::string devicePath = JoinCp932(at.devicePath, listing->entries[k].name);
    if (Hidden(devicePath)) continue;
    const std::string key = DeviceKey(devicePath);
    const auto file = FileAt(key);
    out->push_back({listing->shown[k], file ? AttributesOf(*file) : EntryAttributes(listing->entries[k])});
    listedKeys.push_back(key);
  }
  const std::string parentKey = FoldedName(at.devicePath);
  for (const auto& [key, file] : m_files) {
    if (FoldedName(file->parentDevice) != parentKey) continue;
    bool listed = false;
    // An open device file is in both the listing and m_files; comparing keys keeps it from
    // appearing twice.
    for (const std::string& k : listedKeys) listed = listed || k == key;
    if (!listed) out->push_back({file->shown, AttributesOf(*file)});
  }
  return 0;
}

int MountFs::FreeSpace(uint64_t* bytes) {
  const Entry entry(*this, kLinkChecked);
  if (entry.refused != 0) return entry.refused;
  if (!m_freeBytes || m_clock() - m_freeFetchedUs >= kListingLifetimeUs) {
    if (m_cacheMode == CacheMode::kStaleToo && m_freeBytes) {
      *bytes = *m_freeBytes;
      return 0;
    }
    if (m_cacheMode != CacheMode::kNone) return Missed();
    // There is no separate call for the free space. Removing the root's listing forces GetListing
    // to fetch, which sets m_freeBytes along the way.
    m_listings.erase(FoldedName(kRoot));
    const Listing* listing = nullptr;
    if (int error = GetListing(kRoot, &listing); error != 0) return error;
  }
  *bytes = m_freeBytes.value_or(0);
  return 0;
}

// Fills in a File from a resolved path and reserves a work path. It neither creates the work file
// nor enters the File in m_files; callers do that once the copy is ready.
std::shared_ptr<MountFs::File> MountFs::NewFile(const Located& at) {
  auto file = std::make_shared<File>();
  file->key = at.key;
  file->devicePath = at.devicePath;
  file->parentDevice = at.parentDevice;
  file->shown = at.shown;
  file->workPath = m_cache.NewWorkPath();
  if (at.entry && !at.entry->IsDirectory()) file->deviceSize = at.entry->size;
  return file;
}

// The first open fetches the whole file; later opens get another handle on the same copy, so they
// see each other's writes at once.
int MountFs::Open(const std::string& path, int flags, uint64_t* handle) {
  const Entry entry(*this, kLinkChecked);
  if (entry.refused != 0) return entry.refused;
  Located at;
  if (int error = Resolve(path, &at); error != 0) return error;
  if (!at.Exists()) return -ENOENT;
  if (at.Directory()) return -EISDIR;
  const bool writes = (flags & O_ACCMODE) != O_RDONLY;
  const bool truncates = writes && (flags & O_TRUNC);
  if (writes && at.ReadOnly()) return -EACCES;
  if (at.file) {
    if (truncates) {
      if (int error = ChangeCopy(*at.file, [](int fd) { return ::ftruncate(fd, 0) == 0 ? 0 : -errno; }); error != 0) {
        return error;
      }
    }
    *handle = NewHandle(at.file);
    return 0;
  }
  auto file = NewFile(at);
  file->onDevice = true;
  file->readOnly = at.ReadOnly();
  // Opening with truncation is a change in itself: the old content is not fetched, and the empty
  // file is sent at close even if nothing is written.
  file->dirty = truncates;
  int error = truncates ? 0 : Download(at.devicePath, file->workPath, at.shown);
  if (error == 0) error = OpenCopy(*file, truncates);
  if (error != 0) {
    Drop(file);
    return error;
  }
  m_files[file->key] = file;
  *handle = NewHandle(file);
  return 0;
}

int MountFs::Create(const std::string& path, int flags, uint64_t* handle) {
  const Entry entry(*this, kLinkChecked);
  if (entry.refused != 0) return entry.refused;
  Located at;
  if (int error = Resolve(path, &at); error != 0) return error;
  if (at.root) return -EEXIST;
  if (at.Exists()) {
    if (flags & O_EXCL) return -EEXIST;
    // Without O_EXCL an existing file is simply opened, with O_TRUNC handled there.
    return Open(path, flags, handle);
  }
  const std::string name = PathParts(path).back();
  const bool temporary = CacheOnlyName(name);
  if (!temporary) {
    const NewName fit = DeviceNameFor(name);
    if (fit.error != 0) return -fit.error;
    if (at.devicePath.size() > kMaxMadePath) return -ENAMETOOLONG;
  }
  auto file = NewFile(at);
  file->pcTemporary = temporary;
  // Set from the start, so that a new file closed without a write still reaches the device.
  file->dirty = true;
  if (int error = OpenCopy(*file, true); error != 0) {
    file->workPath.clear();
    return error;
  }
  m_files[file->key] = file;
  *handle = NewHandle(file);
  return 0;
}

long MountFs::Read(uint64_t handle, char* buffer, size_t size, off_t offset) {
  const Entry entry(*this, kLinkChecked);
  if (entry.refused != 0) return entry.refused;
  const auto file = FileOf(handle);
  if (!file) return -EBADF;
  const ssize_t n = ::pread(file->fd, buffer, size, offset);
  return n < 0 ? -errno : n;
}

// Returns 0 when the copy may reach end bytes, else a negative errno. Growth is what gets checked:
// an end within the copy's present size passes without asking for the free space.
int MountFs::RoomFor(const File& file, uint64_t end) {
  // The copy is spooled on the PC's disk: it may grow no further than the device can take.
  if (end > q417::kMaxFileBytes) return -EFBIG;
  struct stat st {};
  if (::fstat(file.fd, &st) == 0 && end <= static_cast<uint64_t>(st.st_size)) return 0;
  uint64_t free = 0;
  if (FreeSpace(&free) != 0) return 0;  // unknown: the upload will tell
  // The file being replaced counts as room: with 1000 bytes free and a device file of 300, an end
  // of 1300 passes and 1301 gives ENOSPC.
  return end > free + file.deviceSize ? -ENOSPC : 0;
}

long MountFs::Write(uint64_t handle, const char* data, size_t size, off_t offset) {
  const Entry entry(*this, kLinkChecked);
  if (entry.refused != 0) return entry.refused;
  const auto file = FileOf(handle);
  if (!file) return -EBADF;
  if (const int refused = RoomFor(*file, static_cast<uint64_t>(offset) + size); refused != 0) {
    // Remembered as a positive errno. The program may ignore the failed write and close the file;
    // Upload then refuses to replace the device's file with the shortened copy.
    file->refusedWrite = -refused;
    return refused;
  }
  const ssize_t n = ::pwrite(file->fd, data, size, offset);
  if (n < 0) return -errno;
  file->dirty = true;
  file->uploadFailed = false;
  return n;
}

// Sends unsent changes now, so that the caller learns of a failure. Cache-only and unlinked files
// have no place on the device and are skipped; a second flush without a write between finds dirty
// cleared and does nothing.
int MountFs::Flush(uint64_t handle) {
  const Entry entry(*this, kNeverRefused);
  const auto file = FileOf(handle);
  if (!file) return -EBADF;
  if (!file->dirty || file->pcTemporary || file->unlinked) return 0;
  return Upload(*file);
}

int MountFs::Release(uint64_t handle) {
  const Entry entry(*this, kNeverRefused);
  const auto file = FileOf(handle);
  if (!file) return -EBADF;
  m_handles.erase(handle);
  if (--file->handles > 0) return 0;
  // A cache-only file outlives its handles, as a later rename may give it a name the device takes.
  if (file->pcTemporary && !file->unlinked) return 0;
  if (file->dirty && !file->unlinked) SendOrKeep(*file);
  Drop(file);
  return 0;
}

// An open file is cut in its copy and sent later; a file not open is changed on the device at once
// through Rewrite.
int MountFs::Truncate(const std::string& path, std::optional<uint64_t> handle, off_t size) {
  const Entry entry(*this, kLinkChecked);
  if (entry.refused != 0) return entry.refused;
  if (size < 0) return -EINVAL;
  Located at;
  if (int error = Locate(path, handle, &at); error != 0) return error;
  if (at.Directory()) return -EISDIR;
  if (at.ReadOnly()) return -EACCES;
  const auto cut = [size](int fd) { return ::ftruncate(fd, size) == 0 ? 0 : -errno; };
  if (at.file) {
    if (const int refused = RoomFor(*at.file, static_cast<uint64_t>(size)); refused != 0) return refused;
    const int changed = ChangeCopy(*at.file, cut);
    // Cut to nothing, the copy is what the program writes from now on.
    if (changed == 0 && size == 0) at.file->refusedWrite = 0;
    return changed;
  }
  if (static_cast<uint64_t>(size) > q417::kMaxFileBytes) return -EFBIG;
  if (static_cast<uint64_t>(size) == at.entry->size) return 0;
  // Cutting 500 bytes to 200 downloads, cuts and uploads; cutting to 0 skips the download and
  // uploads an empty copy.
  return Rewrite(at, size != 0, cut);
}

int MountFs::SetModified(const std::string& path, std::optional<uint64_t> handle, std::optional<timespec> modified) {
  const Entry entry(*this, kLinkChecked);
  if (entry.refused != 0) return entry.refused;
  Located at;
  if (int error = Locate(path, handle, &at); error != 0) return error;
  // The device sets a directory's time itself; there is no call to change it.
  if (at.Directory() || !modified) return 0;
  if (at.ReadOnly()) return -EACCES;
  // The first entry is the access time, left as it is; the second is the modification time.
  const timespec times[2] = {{0, UTIME_OMIT}, *modified};
  const auto stamp = [&times](int fd) { return ::futimens(fd, times) == 0 ? 0 : -errno; };
  if (at.file) return ChangeCopy(*at.file, stamp);
  const q417::DosDateTime dos = q417::DosFromLocalTime(modified->tv_sec);
  // Compared after conversion to the DOS form, so a difference DOS cannot store does not cause a
  // transfer.
  if (q417::DosDate(dos) == at.entry->date && q417::DosTime(dos) == at.entry->time) return 0;
  // Only an upload carries a file's time: the file goes to the device again.
  return Rewrite(at, true, stamp);
}

int MountFs::SetMode(const std::string& path, std::optional<uint64_t> handle, mode_t mode) {
  const Entry entry(*this, kLinkChecked);
  if (entry.refused != 0) return entry.refused;
  // So for a device file a mode is accepted only when its owner-write bit agrees with the present
  // state: 0644 on a writable file succeeds, 0444 on the same file gives EPERM, and 0444 on a
  // read-only file succeeds.
  Located at;
  if (int error = Locate(path, handle, &at); error != 0) return error;
  // A cache-only file takes what it is given (rsync's modes for the file it becomes).
  if (at.Directory() || (at.file && at.file->pcTemporary)) return 0;
  // The device's read-only mark is the one permission there is, and no call sets it.
  return ((mode & S_IWUSR) != 0) == !at.ReadOnly() ? 0 : -EPERM;
}

int MountFs::Unlink(const std::string& path) {
  const Entry entry(*this, kLinkChecked);
  if (entry.refused != 0) return entry.refused;
  Located at;
  if (int error = Resolve(path, &at); error != 0) return error;
  if (!at.Exists()) return -ENOENT;
  if (at.Directory()) return -EISDIR;
  // A file created and not yet sent is not on the device; removing it needs no device call, only
  // the loss of its name.
  const bool onDevice = at.entry.has_value() || (at.file && at.file->onDevice);
  if (onDevice) {
    if (const int32_t result = OnLink([&] { return m_device.Delete(at.devicePath); }); result != 0) {
      return Fail(result, "removing " + at.shown);
    }
    ForgetListing(at.parentDevice);
  }
  if (at.file) {
    // A cache-only file may hold a hidden device file, which has to go with it or it would
    // reappear. If that delete fails, the cache-only file keeps its name.
    if (int error = RemoveHidden(*at.file); error != 0) return error;
    Orphan(at.file);
  }
  return 0;
}

int MountFs::MakeDirectory(const std::string& path) {
  const Entry entry(*this, kLinkChecked);
  if (entry.refused != 0) return entry.refused;
  Located at;
  if (int error = Resolve(path, &at); error != 0) return error;
  if (at.Exists()) return -EEXIST;
  // Directories have no cache-only form, so a name the device cannot take is refused.
  const NewName fit = DeviceNameFor(PathParts(path).back());
  if (fit.error != 0) return -fit.error;
  if (at.devicePath.size() > kMaxMadePath) return -ENAMETOOLONG;
  if (const int32_t result = OnLink([&] { return m_device.MakeDirectory(at.devicePath); }); result != 0) {
    return Fail(result, "making " + at.shown);
  }
  ForgetListing(at.parentDevice);
  return 0;
}

int MountFs::RemoveDirectory(const std::string& path) {
  const Entry entry(*this, kLinkChecked);
  if (entry.refused != 0) return entry.refused;
  Located at;
  if (int error = Resolve(path, &at); error != 0) return error;
  if (!at.Exists()) return -ENOENT;
  if (at.root) return -EBUSY;
  if (!at.Directory()) return -ENOTDIR;
  const Listing* listing = nullptr;
  if (int error = GetListing(at.devicePath, &listing); error != 0) return error;
  // The listing still contains hidden files, so a directory holding one is not empty. The loop
  // adds files that exist only in the cache.
  bool empty = listing->entries.empty();
  for (const auto& [key, file] : m_files) empty = empty && FoldedName(file->parentDevice) != FoldedName(at.devicePath);
  if (!empty) return -ENOTEMPTY;
  if (const int32_t result = OnLink([&] { return m_device.RemoveDirectory(at.devicePath); }); result != 0) {
    return Fail(result, "removing " + at.shown);
  }
  ForgetListingsUnder(at.devicePath);
  ForgetListing(at.parentDevice);
  return 0;
}

// Takes one of four ways: to a cache-only name (no device rename, the copy is taken into the
// cache), from a cache-only name (an upload), onto a name the device already has (upload, then
// delete the source), or a plain rename on the device. Files known to the cache are moved to the
// target's key in each.
int MountFs::Rename(const std::string& from, const std::string& to, bool noReplace) {
  const Entry entry(*this, kLinkChecked);
  if (entry.refused != 0) return entry.refused;
  Located source, target;
  if (int error = Resolve(from, &source); error != 0) return error;
  if (!source.Exists()) return -ENOENT;
  if (source.root) return -EBUSY;
  const std::vector<std::string> toParts = PathParts(to);
  if (toParts.empty()) return -EBUSY;
  if (int error = Resolve(to, &target); error != 0) return error;
  const std::string& name = toParts.back();
  const std::shared_ptr<File> temporary = source.file && source.file->pcTemporary ? source.file : nullptr;
  const bool cacheOnly = CacheOnlyName(name);
  // The device moves no directory to another; mv copies instead when it gets EXDEV, and
  // removes the source only once the copy is complete.
  if (FoldedName(source.parentDevice) != FoldedName(target.parentDevice)) return -EXDEV;
  if (source.Directory() && cacheOnly) {
    const NewName fit = DeviceNameFor(name);
    return fit.error != 0 ? -fit.error : -EINVAL;
  }
  if (target.Exists()) {
    if (target.key == source.key) return 0;  // case alone, which DOS does not keep
    if (noReplace) return -EEXIST;
    if (source.Directory()) return -EXDEV;
    if (target.Directory()) return -EISDIR;
    if (target.ReadOnly()) return -EACCES;
  }
  if (cacheOnly) {
    if (target.file) {
      if (int error = RemoveHidden(*target.file); error != 0) return error;
      Orphan(target.file);
    }
    // A device file given a cache-only name (a backup before a save): its copy comes into
    // the cache, and the device keeps the file, hidden, until a new one replaces it.
    std::shared_ptr<File> file = source.file;
    if (!file) {
      file = NewFile(source);
      file->onDevice = true;
      file->readOnly = source.ReadOnly();
      int error = Download(source.devicePath, file->workPath, source.shown);
      if (error == 0) error = OpenCopy(*file, false);
      if (error != 0) {
        Drop(file);
        return error;
      }
    }
    // The old key goes first; the file is entered under its new key below.
    m_files.erase(source.key);
    if (!file->pcTemporary) {
      // A file created and never sent has nothing on the device to hide. A file that was already
      // cache-only skips this block and keeps the shadows it had.
      file->shadows = file->onDevice ? source.devicePath : "";
      file->pcTemporary = true;
      file->onDevice = false;
      file->devicePath.clear();
    }
    file->key = target.key;
    file->shown = name;
    m_files[file->key] = file;
    return 0;
  }
  const NewName fit = DeviceNameFor(name);
  if (fit.error != 0) return -fit.error;
  const std::string newPath = target.devicePath;
  if (temporary) {
    // Written whole in the cache: one upload puts it in place, replacing the file there
    // only once it has all arrived.
    if (newPath.size() > kMaxMadePath) return -ENAMETOOLONG;
    // Upload sends to devicePath, so it is set first and emptied again on failure, leaving the
    // file cache-only as before.
    temporary->devicePath = newPath;
    if (int error = Upload(*temporary); error != 0) {
      temporary->devicePath.clear();
      return error;
    }
    RemoveHidden(*temporary);  // moved on from a backup name: the old name goes
    // Descriptors still open on the replaced file read on what it held (perl -i reads so).
    if (target.file) Orphan(target.file);
    m_files.erase(temporary->key);
    temporary->pcTemporary = false;
    temporary->key = target.key;
    temporary->shown = target.shown;
    // With no handle open the copy is no longer needed, as the device now has the content;
    // otherwise it goes on as an ordinary open file.
    if (temporary->handles == 0) {
      Drop(temporary);
    } else {
      m_files[temporary->key] = temporary;
    }
    return 0;
  }
  const bool onDevice = source.entry.has_value() || source.file->onDevice;
  // A hidden target counts as taken: the device still has a file of that name, though the path
  // looks free. Upload replaces it and marks the cache-only file that held it dirty, as that copy
  // is then the last one.
  if (!source.Directory() && (target.Exists() || target.hidden)) {
    // The device replaces no file in a rename: the content goes up under the target's name,
    // which keeps its old content until the new has all arrived; then the source goes.
    if (newPath.size() > kMaxMadePath) return -ENAMETOOLONG;
    std::shared_ptr<File> copy = source.file;
    if (!copy) {
      copy = NewFile(source);
      if (int error = Download(source.devicePath, copy->workPath, source.shown); error != 0) {
        Drop(copy);
        return error;
      }
    }
    // A failed upload under the new name says nothing about the old one, so the earlier flag is
    // put back and a later close still tries the old name.
    const bool failedBefore = copy->uploadFailed;
    copy->devicePath = newPath;
    if (int error = Upload(*copy); error != 0) {
      copy->devicePath = source.devicePath;
      copy->uploadFailed = failedBefore;
      if (!source.file) Drop(copy);
      return error;
    }
    // Before the copy is entered below: Orphan erases by key, and run afterwards it would remove
    // the copy's own new entry.
    if (target.file) Orphan(target.file);
    if (source.file) {
      m_files.erase(source.key);
      copy->key = target.key;
      copy->shown = target.shown;
      m_files[copy->key] = copy;
    } else {
      Drop(copy);
    }
    if (!onDevice) return 0;
    ForgetListing(source.parentDevice);
    if (const int32_t result = OnLink([&] { return m_device.Delete(source.devicePath); }); result != 0) {
      return Fail(result, "removing " + source.shown);
    }
    return 0;
  }
  if (source.Directory()) {
    // Cached files anywhere inside the directory hold device paths that a rename would make wrong,
    // so the rename is refused while there are any.
    const std::string inside = FoldedName(JoinCp932(source.devicePath, ""));
    for (const auto& [key, file] : m_files)
      if (FoldedName(JoinCp932(file->parentDevice, "")).rfind(inside, 0) == 0) return -EBUSY;
  }
  // A file not yet on the device is renamed in the cache alone; its upload then uses the new path.
  if (onDevice) {
    if (source.devicePath.size() > kMaxRenamedPath || newPath.size() > kMaxRenamedPath) return -ENAMETOOLONG;
    if (const int32_t result = OnLink([&] { return m_device.Rename(source.devicePath, newPath); }); result != 0) {
      return Fail(result, "renaming " + source.shown);
    }
    ForgetListing(source.parentDevice);
    // Listings below the old path are keyed by names that no longer exist.
    if (source.Directory()) ForgetListingsUnder(source.devicePath);
  }
  if (source.file) {
    m_files.erase(source.key);
    source.file->key = target.key;
    source.file->devicePath = newPath;
    source.file->shown = target.shown;
    m_files[target.key] = source.file;
  }
  return 0;
}

// Hands the work file to the cache folder to be kept and reports where it is. When Keep returns an
// empty path the report names the work file's present place.
void MountFs::KeepUnsent(File& file) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  const std::string kept = m_cache.Keep(file.workPath, file.shown);
  const std::string name =
      file.pcTemporary ? file.shown + " (a name the device cannot take)" : ShownName(file.devicePath);
  m_report(name + " did not reach the device; what was written is kept in " + (kept.empty() ? file.workPath : kept));
  // Emptied so that the Drop that follows does not delete what was just kept.
  file.workPath.clear();
}

// The result of Upload is not looked at: a copy still dirty afterwards did not get through and is
// kept. Cache-only files, and content that already failed to upload, go straight to being kept.
void MountFs::SendOrKeep(File& file) {
  if (!file.pcTemporary && !file.uploadFailed) Upload(file);
  if (file.dirty) KeepUnsent(file);
}

void MountFs::Finish() {
  const Entry entry(*this, kNeverRefused);
  // A copy of the map, because Drop erases from m_files and Upload releases the lock while it
  // runs.
  const auto files = m_files;
  for (const auto& [key, file] : files) {
    if (file->unlinked) continue;
    // A clean file that shadows a device file loses nothing: the device still has the content, so
    // a report is enough and the copy can go. If an earlier upload in this loop replaced that
    // device file, the copy is dirty by now and is kept instead.
    if (!file->shadows.empty() && !file->dirty) {
      m_report(file->shown + " (a name the device cannot take) stays on the device as " + ShownName(file->shadows));
    } else if (file->dirty) {
      SendOrKeep(*file);
    }
    Drop(file);
  }
  // Handles still open are forgotten; a later call with one gets EBADF.
  m_handles.clear();
}

}  // namespace vantrel::mount
