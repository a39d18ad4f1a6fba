/*
 * Carries device calls to the link holder, a separate process reached over a socket, and turns its
 * answers back into the return values and output buffers the caller expects. The u_ methods pack
 * their arguments with Of and go through Send, which waits for the reply and passes progress on
 * meanwhile. Connect has to exchange Hello and Welcome before a client exists. q417_cancel may
 * come from another thread during a call; m_sendLock keeps its frame and the call's frame from
 * mixing.
 */
#include "cli/holder_client.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include "cli/holder_socket.h"

namespace vantrel {
namespace {

using holder::Call;
using holder::Export;
using holder::Reply;

// Fills the fields that vary by export; methods that expect bytes back set outputSize afterwards,
// and Send adds the umask.
Call Of(Export what, int32_t viewMode, std::vector<int32_t> numbers = {}, std::vector<std::string> texts = {}) {
  Call call;
  call.what = what;
  call.viewMode = viewMode;
  call.numbers = std::move(numbers);
  call.texts = std::move(texts);
  return call;
}

std::string Text(const char* text) { return text ? text : ""; }

// A name of one of our own descriptors, which in the holder would name one of its own.
std::optional<std::string> OwnDescriptorPath(const std::string& path) {
  // In process 812, /dev/stdout becomes /proc/812/fd/1 and /dev/fd/3 becomes /proc/812/fd/3; the
  // pid replaces self because the holder would resolve self to its own process.
  static const std::pair<const char*, const char*> kNames[] = {
      {"/dev/stdin", "0"}, {"/dev/stdout", "1"}, {"/dev/stderr", "2"}};
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (const auto& [name, fd] : kNames)
    if (path == name) return own + fd;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"})
    if (path.rfind(prefix, 0) == 0) return own + path.substr(std::strlen(prefix));
  return std::nullopt;
}

// The holder works in another folder and has other descriptors: a relative PC path is made
// whole here, and /dev/stdout names our standard output through /proc.
std::string WholePath(const char* path) {
  // Descriptor names are tried before the test for a leading slash, since they are absolute paths
  // too and would otherwise pass through unchanged.
  if (path && *path) {
    if (auto own = OwnDescriptorPath(path)) return *own;
  }
  if (!path || !*path || path[0] == '/') return Text(path);
  std::error_code failed;
  const std::filesystem::path whole = std::filesystem::absolute(path, failed);
  return failed ? Text(path) : whole.string();
}

// Copies at most room bytes, and fewer when the reply is shorter; the rest of the caller's buffer
// then stays as it was, with no terminator added.
void CopyOut(const Reply& reply, void* to, size_t room) {
  if (to && room) std::memcpy(to, reply.output.data(), std::min(room, reply.output.size()));
}

// A reply with fewer numbers than the caller looks for reads as 0 instead of running past the
// vector.
int32_t Number(const Reply& reply, size_t i) { return i < reply.numbers.size() ? reply.numbers[i] : 0; }

mode_t CurrentUmask() {
  // umask can only be read by setting it, so it is set to 0 and put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

std::string HolderEndedText(int32_t pid) { return "the link holder (pid " + std::to_string(pid) + ") ended"; }

// Returns nullptr with *refusal untouched when nobody serves the port or the greeting fails, so a
// caller can tell that from a holder that answered but cannot be used.
std::unique_ptr<HolderClient> HolderClient::Connect(const std::string& portPath, std::string* refusal) {
  std::string why;
  const int folder = holder::OpenSocketFolder(false, &why);
  if (folder < 0) return nullptr;
  const int fd = holder::ConnectAt(folder, holder::SocketName(portPath));
  ::close(folder);
  if (fd < 0) return nullptr;
  holder::FrameSplitter splitter;
  std::string body;
  holder::Welcome welcome;
  if (!holder::SendAll(fd, holder::Encode(holder::Hello{})) || !holder::ReadFrame(fd, splitter, &body)) {
    ::close(fd);
    return nullptr;
  }
  // A refusal is tried first, as it is another kind of frame and would fail to decode as a
  // Welcome. The version is compared only once the Welcome has decoded.
  if (holder::DecodeRefused(body, &why)) {
    *refusal = "the link holder refused: " + why;
  } else if (!holder::Decode(body, &welcome)) {
    *refusal = "the link holder speaks another protocol; end the vantrel that keeps the link";
  } else if (welcome.version != holder::kProtocolVersion) {
    // `vantrel disconnect` would meet the same holder: only its pid ends it.
    const std::string pid = std::to_string(welcome.pid);
    *refusal = "the link holder (pid " + pid + ") speaks protocol " + std::to_string(welcome.version) +
               ", this vantrel " + std::to_string(holder::kProtocolVersion) + ": end it with `kill " + pid + "`";
  } else {
    // The client takes over fd and closes it in its destructor; the other branches fall through to
    // the close below.
    return std::unique_ptr<HolderClient>(new HolderClient(fd, std::move(welcome)));
  }
  ::close(fd);
  return nullptr;
}

HolderClient::~HolderClient() {
  if (m_fd >= 0) ::close(m_fd);
}

Reply HolderClient::Send(Call call, int32_t* result) {
  Reply reply;
  // The reply starts out as the failure to report, a lost holder, so that a failed send, a failed
  // read and a client already marked gone can all leave by the same end.
  reply.result = Q417_ERR_COMM;
  reply.cause = HolderEndedText(m_welcome.pid);
  call.umask = static_cast<uint32_t>(CurrentUmask());
  bool sent = false;
  if (!m_gone) {
    // m_inCall is raised under the lock that q417_cancel takes, so a cancel that sees it raised by
    // this call finds the call's frame already sent whole.
    const std::lock_guard<std::mutex> hold(m_sendLock);
    sent = holder::SendAll(m_fd, holder::Encode(call));
    if (sent) m_inCall = true;
  }
  std::string body;
  while (sent) {
    if (!holder::ReadFrame(m_fd, m_splitter, &body)) break;
    const auto kind = holder::KindOf(body);
    holder::Progress progress;
    if (kind == holder::Kind::kProgress && holder::Decode(body, &progress)) {
      if (const q417_progress_fn fn = m_progress.load()) fn(m_progressContext.load(), progress.done, progress.total);
      continue;
    }
    // Decoded apart from reply, so a frame that fails halfway leaves the prepared error result in
    // place.
    Reply answered;
    if (kind == holder::Kind::kReply && holder::Decode(body, &answered)) reply = std::move(answered);
    else reply.cause = "the link holder (pid " + std::to_string(m_welcome.pid) + ") sent what is not a reply";
    sent = false;
    m_inCall = false;
    m_cause = reply.cause;
    m_causeErrno = reply.causeErrno;
    *result = reply.result;
    return reply;
  }
  // The holder is gone, or what it sent cannot be read: nothing more is tried on it.
  m_inCall = false;
  m_gone = true;
  m_cause = reply.cause;
  m_causeErrno = 0;
  reply.returned = -1;
  *result = reply.result;
  return reply;
}

// The window, port and baud arguments are dropped here and in the calls below, because the holder
// uses the link it already has; viewMode does travel.
int32_t HolderClient::u_nego(q417_window, int32_t, int32_t viewMode, int32_t, int32_t* result) {
  return Send(Of(Export::kNego, viewMode), result).returned;
}

int32_t HolderClient::u_end(q417_window, int32_t, int32_t viewMode, int32_t, int32_t* result) {
  return Send(Of(Export::kEnd, viewMode), result).returned;
}

int32_t HolderClient::u_reset(q417_window, int32_t, int32_t viewMode, int32_t, int32_t* result) {
  return Send(Of(Export::kReset, viewMode), result).returned;
}

int32_t HolderClient::u_ver(q417_window, int32_t, int32_t viewMode, int32_t, char* version, int32_t* result) {
  Call call = Of(Export::kVer, viewMode);
  call.outputSize = 8;
  const Reply reply = Send(call, result);
  if (*result == 0) CopyOut(reply, version, 8);
  return reply.returned;
}

int32_t HolderClient::u_del(q417_window, int32_t, int32_t viewMode, int32_t, const char* path, int32_t* result) {
  return Send(Of(Export::kDel, viewMode, {}, {Text(path)}), result).returned;
}

int32_t HolderClient::u_mkdir(q417_window, int32_t, int32_t viewMode, int32_t, const char* path, int32_t* result) {
  return Send(Of(Export::kMkdir, viewMode, {}, {Text(path)}), result).returned;
}

int32_t HolderClient::u_rmdir(q417_window, int32_t, int32_t viewMode, int32_t, const char* path, int32_t* result) {
  return Send(Of(Export::kRmdir, viewMode, {}, {Text(path)}), result).returned;
}

int32_t HolderClient::u_chdir(q417_window, int32_t, int32_t viewMode, int32_t, const char* path, int32_t* result) {
  return Send(Of(Export::kChdir, viewMode, {}, {Text(path)}), result).returned;
}

int32_t HolderClient::u_copy(q417_window, int32_t, int32_t viewMode, int32_t, const char* srcName, const char* dstName,
                             int32_t* result) {
  return Send(Of(Export::kCopy, viewMode, {}, {Text(srcName), Text(dstName)}), result).returned;
}

int32_t HolderClient::u_ren(q417_window, int32_t, int32_t viewMode, int32_t, const char* oldName, const char* newName,
                            int32_t* result) {
  return Send(Of(Export::kRen, viewMode, {}, {Text(oldName), Text(newName)}), result).returned;
}

int32_t HolderClient::u_dir(q417_window, int32_t, int32_t viewMode, int32_t, const char* path, void* entries,
                            int32_t entriesSize, int32_t* freeBytes, int32_t* result) {
  Call call = Of(Export::kDir, viewMode, {}, {Text(path)});
  // A null buffer or a negative size asks for no bytes: an entriesSize of -1 becomes 0, which also
  // keeps the later cast to size_t from giving a huge room.
  call.outputSize = entries ? std::max(entriesSize, 0) : 0;
  const Reply reply = Send(call, result);
  // The entries before a damaged one stay, as the library leaves them.
  CopyOut(reply, entries, static_cast<size_t>(call.outputSize));
  if (*result == 0 && freeBytes) *freeBytes = Number(reply, 0);
  return reply.returned;
}

int32_t HolderClient::u_chkdsk(q417_window, int32_t, int32_t viewMode, int32_t, int32_t subCode, int32_t* problemKind,
                               char* problemName, int32_t* clusterCounts, int32_t* result) {
  Call call = Of(Export::kChkdsk, viewMode, {subCode});
  call.outputSize = Q417_PROBLEM_NAME_SIZE;
  const Reply reply = Send(call, result);
  // Number 0 is the kind of problem, 1 and 2 are the two cluster counts; each output may be null,
  // and none is written when the call failed.
  if (*result == 0) {
    if (problemKind) *problemKind = Number(reply, 0);
    if (clusterCounts) {
      clusterCounts[0] = Number(reply, 1);
      clusterCounts[1] = Number(reply, 2);
    }
    CopyOut(reply, problemName, Q417_PROBLEM_NAME_SIZE);
  }
  return reply.returned;
}

int32_t HolderClient::u_format(q417_window, int32_t, int32_t viewMode, int32_t, int32_t block, int32_t sector,
                               int32_t cluster, int32_t header, int32_t level, int32_t* result) {
  return Send(Of(Export::kFormat, viewMode, {block, sector, cluster, header, level}), result).returned;
}

int32_t HolderClient::u_stdform(q417_window, int32_t, int32_t viewMode, int32_t, int32_t level, int32_t* result) {
  return Send(Of(Export::kStdform, viewMode, {level}), result).returned;
}

int32_t HolderClient::u_download(q417_window, int32_t, int32_t viewMode, int32_t, const char* devicePath,
                                 const char* localPath, int32_t* result) {
  // Only the PC path goes through WholePath; the device path goes as given. The device path comes
  // first here, the PC path first in u_upload.
  return Send(Of(Export::kDownload, viewMode, {}, {Text(devicePath), WholePath(localPath)}), result).returned;
}

int32_t HolderClient::u_upload(q417_window, int32_t, int32_t viewMode, int32_t, const char* localPath,
                               const char* deviceName, int32_t* result) {
  return Send(Of(Export::kUpload, viewMode, {}, {WholePath(localPath), Text(deviceName)}), result).returned;
}

int32_t HolderClient::u_gtime(q417_window, int32_t, int32_t viewMode, int32_t, uint8_t* dateTime, int32_t* result) {
  Call call = Of(Export::kGtime, viewMode);
  call.outputSize = 6;
  const Reply reply = Send(call, result);
  if (*result == 0) CopyOut(reply, dateTime, 6);
  return reply.returned;
}

int32_t HolderClient::u_stime(q417_window, int32_t, int32_t viewMode, int32_t, const uint8_t* dateTime,
                              int32_t* result) {
  // The six raw bytes may hold zeros, so the string is built with a length and not as C text; a
  // null pointer goes as an empty text.
  const std::string bytes = dateTime ? std::string(reinterpret_cast<const char*>(dateTime), 6) : std::string();
  return Send(Of(Export::kStime, viewMode, {}, {bytes}), result).returned;
}

int32_t HolderClient::u_gpower(q417_window, int32_t, int32_t viewMode, int32_t, int32_t* power, int32_t* result) {
  const Reply reply = Send(Of(Export::kGpower, viewMode), result);
  if (*result == 0 && power) *power = Number(reply, 0);
  return reply.returned;
}

int32_t HolderClient::u_gsysfile(q417_window, int32_t, int32_t viewMode, int32_t, uint8_t* sysFile, int32_t* result) {
  Call call = Of(Export::kGsysfile, viewMode);
  call.outputSize = Q417_SYSFILE_SIZE;
  const Reply reply = Send(call, result);
  if (*result == 0) CopyOut(reply, sysFile, Q417_SYSFILE_SIZE);
  return reply.returned;
}

int32_t HolderClient::u_ssysfile(q417_window, int32_t, int32_t viewMode, int32_t, const uint8_t* sysFile,
                                 int32_t* result) {
  const std::string bytes =
      sysFile ? std::string(reinterpret_cast<const char*>(sysFile), Q417_SYSFILE_SIZE) : std::string();
  return Send(Of(Export::kSsysfile, viewMode, {}, {bytes}), result).returned;
}

int32_t HolderClient::q417_cancel() {
  const std::lock_guard<std::mutex> hold(m_sendLock);
  // With no call under way nothing is sent and the answer is -1. A 0 means only that the frame was
  // sent; the outcome arrives in the reply that Send waits for.
  if (!m_inCall) return -1;
  return holder::SendAll(m_fd, holder::EncodeCancel()) ? 0 : -1;
}

void HolderClient::q417_set_progress(q417_progress_fn progress, void* context) {
  // The context is stored first: Send loads the function and then the context, so if it sees the
  // new function it cannot pair it with the earlier context.
  m_progressContext = context;
  m_progress = progress;
}

int32_t HolderClient::q417_last_pc_cause(char* text, int32_t size) {
  if (text && size > 0) {
    // A cause of 20 bytes with size 8 gives min(20, 7) = 7 bytes and the terminator. A null text
    // skips the copy and still yields the errno.
    const size_t n = std::min(m_cause.size(), static_cast<size_t>(size - 1));
    std::memcpy(text, m_cause.data(), n);
    text[n] = '\0';
  }
  return m_causeErrno;
}

}  // namespace vantrel
