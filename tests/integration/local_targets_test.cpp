// The PC side of transfers over a pseudo-terminal against the emulated device: what each
// kind of local path gets, what is refused before the device hears of it, local write
// errors with their cause, and the temporaries that ended processes leave.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "device_fixture.h"
#include "link/protocol.h"
#include "partial_download.h"
#include "q417tov32.h"

namespace q417::testing {
namespace {

using Bytes = std::vector<uint8_t>;
// The link that SetUp negotiates and the later calls of the tests all go out with these three
// values.
constexpr int kPort = 1, kBaud = 4, kView = 30;

// A PC-side failure as the library reports it: an errno value, 0 when there is none, with the
// sentence that explains it.
struct LastCause {
  int32_t error;
  std::string text;
};

// Reading does not clear the cause: the write-failure test reads it again afterwards and still
// gets EFBIG. The next export resets it, so call this before any other u_ function.
LastCause TakeLastCause() {
  char text[512];
  const int32_t error = q417_last_pc_cause(text, sizeof text);
  return {error, text};
}

class LocalTargets : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    dir = ScratchFolder("targets");
    ASSERT_FALSE(dir.empty());
    // The two files differ only in name and in the last argument: 0x21 is 0x20 with the lowest bit
    // added, which marks the file read-only and has to show in the mode of the downloaded copy.
    device->WithDevice([](vsim::Device& d) { d.State().disk.AddFile("\\F.BIN", kContents, 0x5A92, 0x6000, 0x20); });
    device->WithDevice([](vsim::Device& d) { d.State().disk.AddFile("\\RO.BIN", kContents, 0x5A92, 0x6000, 0x21); });
    int32_t result = 0;
    ASSERT_EQ(u_nego(nullptr, kPort, kView, kBaud, &result), 0);
    // Drops what the negotiation sent, so that a later TakeReceived shows only the bytes of the
    // calls under test. The refusal test relies on starting from nothing.
    TakeReceived();
  }
  // The progress callback works on an object on a test's stack, so it must not stay set once the
  // test has ended.
  void TearDown() override {
    q417_set_progress(nullptr, nullptr);
    DeviceFixture::TearDown();
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  // Sorted because directory iteration has no fixed order. Names starting with a dot are included,
  // so a temporary left behind makes a comparison fail; subfolders are not entered.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A file that cannot be opened reads as empty, which differs from the contents expected here.
  static Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // Uses lstat so that a symbolic link is reported as itself and not as its target. A missing path
  // gives 0, which passes none of the file type checks.
  static mode_t Mode(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
  }
  // Starts r at 99 so that a call which never sets it cannot pass for a success. The return value
  // must agree with r: 0 for 0, and -1 for anything else, such as the device's own result 2.
  int32_t Download(const char* device, const std::string& local) {
    int32_t r = 99;
    const int32_t value = u_download(nullptr, kPort, kView, kBaud, device, local.c_str(), &r);
    EXPECT_EQ(value, r == 0 ? 0 : -1);
    return r;
  }

  // Longer than the 500-byte file size limit set in the write-failure test, so that the limit is
  // hit in the middle of the file.
  static inline const Bytes kContents = Bytes(1000, 0x5A);
  std::string dir;
};

TEST_F(LocalTargets, ARegularFileKeepsItsModeALinkStaysAndFifosAndDevicesAreWrittenInPlace) {
  std::ofstream(Path("private")) << "old";
  // Set explicitly because the mode of a newly created file depends on the umask.
  chmod(Path("private").c_str(), 0600);
  std::ofstream(Path("private-ro")) << "old";
  chmod(Path("private-ro").c_str(), 0600);
  ASSERT_EQ(mkdir(Path("real").c_str(), 0700), 0);
  std::ofstream(Path("real/target")) << "old";
  // The target is relative, so it resolves from the folder of the link and not from the working
  // directory.
  ASSERT_EQ(symlink("real/target", Path("link").c_str()), 0);

  EXPECT_EQ(Download("\\F.BIN", Path("private")), 0);
  EXPECT_EQ(Read(Path("private")), kContents);
  EXPECT_EQ(Mode(Path("private")) & 07777, 0600u) << "a private file stays private";
  EXPECT_EQ(Download("\\RO.BIN", Path("private-ro")), 0);
  EXPECT_EQ(Mode(Path("private-ro")) & 07777, 0400u) << "read-only on the device";

  // Renaming a temporary onto the link's own path would turn it into a regular file and leave
  // real/target old; the two checks below rule out both.
  EXPECT_EQ(Download("\\F.BIN", Path("link")), 0);
  EXPECT_TRUE(S_ISLNK(Mode(Path("link"))));
  EXPECT_EQ(Read(Path("real/target")), kContents);

  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  // Without O_NONBLOCK this open would wait for a writer. It also has to come before the holder's
  // open, which blocks until a reader exists.
  const int reader = open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // Our own writer keeps the reader from seeing an end before the download has opened the FIFO.
  const int holder = open(Path("fifo").c_str(), O_WRONLY);
  ASSERT_GE(holder, 0);
  Bytes piped;
  std::thread drain([&] {
    // Back to blocking reads: with O_NONBLOCK still set, an empty FIFO would give -1 and end the
    // loop before the data came.
    fcntl(reader, F_SETFL, 0);
    uint8_t buffer[4096];
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) piped.insert(piped.end(), buffer, buffer + n);
  });
  EXPECT_EQ(Download("\\F.BIN", Path("fifo")), 0);
  // The drain thread sees the end only when the last writer is gone, so joining before this close
  // would hang.
  close(holder);
  drain.join();
  close(reader);
  EXPECT_EQ(piped, kContents);
  EXPECT_TRUE(S_ISFIFO(Mode(Path("fifo"))));

  // The read-only attribute must not reach the device node; run as root, a chmod of /dev/null
  // would succeed and harm the whole machine.
  EXPECT_EQ(Download("\\RO.BIN", "/dev/null"), 0);
  EXPECT_TRUE(S_ISCHR(Mode("/dev/null")));
  EXPECT_EQ(Mode("/dev/null") & 0666, 0666u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"fifo", "link", "private", "private-ro", "real"}));
}

// Each case must give -16 with the exact cause and leave the device without a single byte.
TEST_F(LocalTargets, WhatCannotBeWrittenOrReadIsRefusedBeforeTheDeviceHearsOfIt) {
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Path("locked").c_str(), 0500), 0);
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  // Binding creates the socket's node in the folder; nothing ever listens on it or connects.
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", Path("socket").c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Where the library itself rejects the kind of file, the text is its own and not the system's
  // wording for the errno. ENXIO is what a non-blocking open for writing gives on a FIFO without a
  // reader.
  struct Case {
    bool upload;
    std::string path;
    int error;
    std::string text;
  } cases[] = {
      {false, Path("folder"), EISDIR, "writing " + Path("folder") + ": Is a directory"},
      {false, Path("socket"), EINVAL,
       "writing " + Path("socket") + ": not a regular file, a FIFO or a character device"},
      {false, Path("fifo"), ENXIO, "writing " + Path("fifo") + ": no process has the FIFO open for reading"},
      {false, Path("no/F.BIN"), ENOENT, "creating a file in " + Path("no") + ": No such file or directory"},
      {false, Path("locked/F.BIN"), EACCES, "creating a file in " + Path("locked") + ": Permission denied"},
      {true, Path("fifo"), EINVAL, "reading " + Path("fifo") + ": not a regular file"},
      {true, "/dev/zero", EINVAL, "reading /dev/zero: not a regular file"},
      {true, Path("folder"), EISDIR, "reading " + Path("folder") + ": Is a directory"},
      {true, Path("missing"), ENOENT, "reading " + Path("missing") + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.error == EACCES && geteuid() == 0) continue;  // root writes anywhere
    int32_t r = 0;
    if (c.upload) {
      EXPECT_EQ(u_upload(nullptr, kPort, kView, kBaud, c.path.c_str(), "\\U.BIN", &r), -1);
    } else {
      EXPECT_EQ(u_download(nullptr, kPort, kView, kBaud, "\\F.BIN", c.path.c_str(), &r), -1);
    }
    EXPECT_EQ(r, -16);
    const LastCause cause = TakeLastCause();
    EXPECT_EQ(cause.error, c.error);
    EXPECT_EQ(cause.text, c.text);
    // This also empties the record, so bytes sent in one case are not counted against the next.
    EXPECT_TRUE(TakeReceived().empty());
  }
  close(sock);
  // A folder given as the target must not receive a temporary either.
  EXPECT_TRUE(std::filesystem::is_empty(Path("folder")));
}

TEST_F(LocalTargets, ALocalWriteThatFailsIsMinusOneWithItsCauseAndNothingPartial) {
  // In place: /dev/full takes nothing.
  EXPECT_EQ(Download("\\F.BIN", "/dev/full"), -1);
  LastCause cause = TakeLastCause();
  EXPECT_EQ(cause.error, ENOSPC);
  EXPECT_EQ(cause.text, "writing /dev/full: No space left on device");
  Bytes sent = TakeReceived();
  EXPECT_NE(std::find(sent.begin(), sent.end(), CAN), sent.end()) << "the device is told";

  // Through the temporary file: the file size limit stops it after the first blocks.
  const std::string local = Path("keep.bin");
  std::ofstream(local) << "old";
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Only the soft limit is lowered, since an unprivileged process could not raise the hard limit
  // again.
  small.rlim_cur = 500;
  // By default SIGXFSZ kills the process; ignored, it lets the write fail with EFBIG instead.
  signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int32_t r = Download("\\F.BIN", local);
  // Restored before any check, because the limit holds for every file this process writes, test
  // output included.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(r, -1);
  cause = TakeLastCause();
  EXPECT_EQ(cause.error, EFBIG);
  EXPECT_EQ(cause.text, "writing " + local + ": File too large");
  // The old contents survive because the blocks went to a temporary, and the listing below shows
  // that it was removed.
  EXPECT_EQ(Read(local), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(Names(), std::vector<std::string>{"keep.bin"});

  // Cut to the room given; the next export starts afresh.
  char shortText[9];
  // Nine bytes hold the eight characters of "writing " and the terminating zero. The error number
  // is returned whole even when the text is cut, and also when no buffer is given.
  EXPECT_EQ(q417_last_pc_cause(shortText, sizeof shortText), EFBIG);
  EXPECT_STREQ(shortText, "writing ");
  EXPECT_EQ(q417_last_pc_cause(nullptr, 0), EFBIG);
  char version[8];
  int32_t ok = 0;
  EXPECT_EQ(u_ver(nullptr, kPort, kView, kBaud, version, &ok), 0);
  cause = TakeLastCause();
  EXPECT_EQ(cause.error, 0);
  EXPECT_EQ(cause.text, "");
  // A failure of the device's own has no PC cause.
  EXPECT_EQ(Download("\\NONE.BIN", Path("none")), 2);
  EXPECT_EQ(TakeLastCause().error, 0);
}

// Appends the whole listing of the folder at each progress call, so names repeat. The context
// pairs the folder with the list; the two amounts are not used.
void RememberTemporary(void* context, int64_t, int64_t) {
  auto* seen = static_cast<std::pair<std::string, std::vector<std::string>>*>(context);
  for (const auto& e : std::filesystem::directory_iterator(seen->first)) seen->second.push_back(e.path().filename());
}

TEST_F(LocalTargets, TemporariesOfEndedProcessesGoWithTheNextDownloadIntoTheirFolder) {
  // Only the first of the four may be deleted. The second belongs to this running process, the
  // third carries another host's tag, so its process cannot be looked up here, and the last lacks
  // the form of a temporary's name.
  const std::string dead = PartialNameOf("F.BIN", DeadProcess());
  const std::string live = PartialNameOf("G.BIN", ProcessId::Self());
  const std::string otherMachine = PartialNameOf("H.BIN", DeadProcess(), ThisHostTag() + 1);
  for (const std::string& name : {dead, live, otherMachine, std::string(".F.BIN.part841285")})
    std::ofstream(Path(name)) << "half";

  std::pair<std::string, std::vector<std::string>> seen{dir, {}};
  // A temporary is gone once its download ends, so its name can only be caught from inside the
  // call.
  q417_set_progress(&RememberTemporary, &seen);
  EXPECT_EQ(Download("\\F.BIN", Path("F.BIN")), 0);
  q417_set_progress(nullptr, nullptr);
  std::vector<std::string> kept = {live, otherMachine, ".F.BIN.part841285", "F.BIN"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(Names(), kept);

  // The download's own temporary, seen while the blocks came, has the form the aid knows.
  const auto own = std::find_if(seen.second.begin(), seen.second.end(),
                                [](const std::string& name) { return name.rfind(".F.BIN.part-", 0) == 0; });
  ASSERT_NE(own, seen.second.end());
  EXPECT_EQ(q417_is_partial_download(own->c_str()), 1) << *own;
  // The file has been deleted by now, so the answer rests on the name alone, and a folder in front
  // of it does not matter.
  EXPECT_EQ(q417_is_partial_download((dir + "/" + dead).c_str()), 1);
  // Refused are a plain name, a part suffix without the hyphen, an empty string, a suffix with no
  // file name before it, and a path that ends in a slash.
  for (const char* other : {"F.BIN", ".F.BIN.part841285", "", "/x/.part-", "dir/"})
    EXPECT_EQ(q417_is_partial_download(other), 0) << other;
  EXPECT_EQ(q417_is_partial_download(nullptr), 0);
}

}  // namespace
}  // namespace q417::testing
