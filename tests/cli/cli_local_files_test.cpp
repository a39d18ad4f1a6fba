// The PC files vantrel writes and reads, run as a program: downloads and the system file by
// the kind of their target, the PC-side cause of a failure, and the temporaries that a killed
// run leaves (never uploaded, removed by the next download into their folder).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "cli_fixture.h"
#include "link/protocol.h"
#include "partial_download.h"

namespace vantrel::testing {
namespace {

// Compares the whole of standard error, so an extra line fails the test just as a wrong text does.
void ExpectOneLine(const CliRun& run, const std::string& line) { EXPECT_EQ(run.err, "vantrel: " + line + "\n"); }

// Uses lstat, so a symbolic link reports itself and not its target. A path that cannot be examined
// gives 0, which matches no file kind and no expected permissions.
mode_t Mode(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// A reader of a FIFO for as long as the object lives; what it read afterwards.
class FifoReader {
 public:
  // Without O_NONBLOCK this open would wait for a writer, and the tests start the writing program
  // only after the reader exists.
  explicit FifoReader(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK)) {
    // Until a writer has come and gone: before one comes, a read finds no data and no writer.
    m_thread = std::thread([this] {
      char buffer[4096];
      // Only waits are counted, and the count does not restart when data comes: 2000 waits of 5 ms
      // end the thread after about 10 s, even if no writer ever appears.
      for (int idle = 0; idle < 2000;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) m_got.append(buffer, static_cast<size_t>(n));
        else if (n == 0 && !m_got.empty()) break;
        else {
          // Reached when no writer has come yet (0 bytes and nothing collected) or when a read
          // fails, as it does while a connected writer has sent nothing. A writer that closes
          // without sending a byte looks like the first case, so the loop then runs to its limit.
          ++idle;
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      }
    });
  }
  // Waits for the writer to close its end.
  std::string Got() {
    // The join makes m_got readable without a lock, since the thread has finished appending. The
    // joinable check lets the destructor call this again after a test has done so.
    if (m_thread.joinable()) m_thread.join();
    return m_got;
  }
  ~FifoReader() {
    // The thread reads from m_fd and must end before it is closed; destroying a thread that is
    // still joinable would also terminate the program.
    Got();
    ::close(m_fd);
  }

 private:
  int m_fd;
  std::string m_got;
  std::thread m_thread;
};

class CliLocalFiles : public CliFixture {
 protected:
  void SetUp() override {
    CliFixture::SetUp();
    FillDevice();
  }
  // Kept apart from SetUp because a test that replaces the device gets one without these files and
  // has to fill it again.
  void FillDevice() {
    WithDevice([](vsim::Device& d) {
      d.State().disk.AddFile("\\HELLO.TXT", kHello, 0x5A92, 0x6000);
      d.State().disk.AddFile("\\BIG.BIN", std::vector<uint8_t>(40000, 0x42), 0x5A92, 0x6000);
    });
  }
};

TEST_F(CliLocalFiles, GetAndSysfileGetWriteEveryKindOfTargetAsItWants) {
  ASSERT_EQ(::mkdir(Path("real").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("real/target", Path("link").c_str()), 0);
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  for (const std::string verb : {"get", "sysfile"}) {
    SCOPED_TRACE(verb);
    auto command = [&](const std::string& target) {
      return verb == "get" ? std::vector<std::string>{"get", "HELLO.TXT", target}
                           : std::vector<std::string>{"sysfile", "get", target};
    };
    // The old file is given mode 0600, which has to survive the replacement of its contents.
    WriteFile(Path("private"), "old");
    ::chmod(Path("private").c_str(), 0600);
    CliRun run = Run(command("private"));
    EXPECT_EQ(run.status, 0) << run.err;
    // What this first target received is the reference for the link and the FIFO below. For get it
    // is also checked against kHello, for sysfile by its length of 512 bytes.
    const std::string expected = ReadFile(Path("private"));
    EXPECT_EQ(expected, verb == "get" ? std::string(kHello.begin(), kHello.end()) : expected);
    EXPECT_EQ(expected.size(), verb == "get" ? kHello.size() : 512u);
    EXPECT_EQ(Mode(Path("private")) & 07777, 0600u);

    ::unlink(Path("real/target").c_str());
    // The link dangles here in both rounds, so the run has to create real/target through it and
    // must not put a regular file in the link's place.
    run = Run(command("link"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(S_ISLNK(Mode(Path("link"))));
    EXPECT_EQ(ReadFile(Path("real/target")), expected);

    {
      // The reader must exist before the run: a FIFO that nobody has open for reading is refused
      // as a target.
      FifoReader reader(Path("fifo"));
      run = Run(command("fifo"));
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(reader.Got(), expected);
    }
    EXPECT_TRUE(S_ISFIFO(Mode(Path("fifo"))));

    run = Run(command("/dev/null"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(S_ISCHR(Mode("/dev/null")));
  }
  // The exact list also shows that no temporary stayed behind beside any of the targets.
  EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"fifo", "link", "private", "real", "runtime"}));
}

TEST_F(CliLocalFiles, GetToStandardOutputPrintsTheFile) {
  CliRun run = Run({"get", "HELLO.TXT", "/dev/stdout"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "hello\n");
  // With standard output redirected, /dev/stdout leads to a regular file instead of a pipe, and
  // the contents must still arrive there.
  StartOptions toFile;
  toFile.stdoutPath = Path("out.txt");
  run = Start({"get", "HELLO.TXT", "/dev/stdout"}, toFile).Wait();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(Path("out.txt")), "hello\n");
  EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"out.txt", "runtime"}));
}

TEST_F(CliLocalFiles, FailuresOnThePcNameTheirCause) {
  ::mkdir(Path("folder").c_str(), 0700);
  ::mkfifo(Path("fifo").c_str(), 0600);
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string line;
  };
  // /dev/full opens normally and fails each write for lack of space, so its failure shows only
  // once there is data to write. The FIFO has no reader in this test. The same PC-side cause can
  // carry different results: a full target gives -1 and status 3 for get, but -16 and status 6 for
  // sysfile get.
  const std::vector<Row> rows = {
      {{"get", "HELLO.TXT", "/dev/full"},
       3,
       "get HELLO.TXT: result -1: Communication Error :-1: writing /dev/full: No space left on device"},
      {{"get", "HELLO.TXT", "fifo"},
       6,
       "get HELLO.TXT: result -16: PC input value is wrong. :-16 Check the input value.: writing fifo: no process has the FIFO open for reading"},
      {{"get", "HELLO.TXT", "no/h.txt"},
       6,
       "get HELLO.TXT: result -16: PC input value is wrong. :-16 Check the input value.: cannot create no/h.txt: No such file or directory"},
      {{"put", "fifo"},
       6,
       "put fifo: result -16: PC input value is wrong. :-16 Check the input value.: fifo is not a file that can be read"},
      {{"sysfile", "put", "fifo"},
       6,
       "sysfile put fifo: result -16: PC input value is wrong. :-16 Check the input value.: fifo is not 512 bytes long; nothing sent"},
      {{"sysfile", "get", "/dev/full"},
       6,
       "sysfile get /dev/full: result -16: PC input value is wrong. :-16 Check the input value.: writing /dev/full: No space left on device"},
      {{"sysfile", "get", "folder"},
       6,
       "sysfile get folder: result -16: PC input value is wrong. :-16 Check the input value.: writing folder: Is a directory"},
      {{"sysfile", "get", "fifo"},
       6,
       "sysfile get fifo: result -16: PC input value is wrong. :-16 Check the input value.: writing fifo: no process has the FIFO open for "
       "reading"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.args.back());
    const CliRun run = Run(row.args);
    EXPECT_EQ(run.status, row.status);
    ExpectOneLine(run, row.line);
  }
  // A folder and a FIFO without a reader are found out before the device is asked, which leaves
  // one request from the three sysfile get rows.
  EXPECT_EQ(Requests(q417::OP_GSYSFILE), 1u) << "only /dev/full was worth asking the device";
  EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"fifo", "folder", "runtime"}));
}

TEST_F(CliLocalFiles, ATraceFileThatCouldBlockOrLeakIsRefused) {
  ::mkfifo(Path("fifo").c_str(), 0600);
  CliRun run = Run({"--trace", "fifo", "version"});
  EXPECT_EQ(run.status, 6);
  ExpectOneLine(run, "--trace fifo: not a regular file");
  // The refusal comes before the command itself: the device never saw the version request.
  EXPECT_EQ(Requests(q417::OP_VER), 0u);

  // Named by the variable, the library refuses it itself, says so once and goes on untraced.
  SetEnvironment("VANTREL_TRACE=" + Path("fifo"));
  run = Run({"version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "q417tov32: no trace: opening " + Path("fifo") + ": not a regular file\n");

  WriteFile(Path("shared.log"), "");
  ::chmod(Path("shared.log").c_str(), 0644);
  // The variable set above still names the FIFO, so this run also shows that the option's file is
  // the one used.
  run = Run({"--trace", "shared.log", "version"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The file existed with mode 0644, so the run has to narrow the permissions of a file it did not
  // create.
  EXPECT_EQ(Mode(Path("shared.log")) & 07777, 0600u) << "it holds what went over the wire";
  EXPECT_NE(ReadFile(Path("shared.log")).find(" TX 5: 07 00 04 00 F4 "), std::string::npos);
}

TEST_F(CliLocalFiles, TemporariesOfDeadDownloadsAreNeverUploaded) {
  ::mkdir(Path("loc").c_str(), 0700);
  WriteFile(Path("loc/A.TXT"), "a");
  // One name belongs to a process that has ended, the other to this running test; uploads must
  // skip both, whether or not the download is still alive.
  const std::string dead = q417::testing::PartialNameOf("B.TXT", q417::testing::DeadProcess());
  const std::string live = q417::testing::PartialNameOf("C.TXT", q417::ProcessId::Self());
  WriteFile(Path("loc/" + dead), "half");
  WriteFile(Path("loc/" + live), "under way");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"put", "-r", "loc", "PUT"}, std::vector<std::string>{"restore", "loc"}}) {
    SCOPED_TRACE(args[0]);
    const CliRun run = Run(args);
    EXPECT_EQ(run.status, 0) << run.err;
    // The one byte is A.TXT's "a". The temporaries do not show up in the excluded count either.
    EXPECT_EQ(run.out, args[0] + ": 1 transferred (1 bytes), 0 up to date, 0 excluded\n");
  }
  EXPECT_EQ(Requests(q417::OP_UPLOAD), 2u);
}

// 9600 bit/s: BIG.BIN takes about 45 s, far longer than the test waits.
class CliKilledDownload : public CliLocalFiles {
 protected:
  void SetUp() override {
    // Has to be set before the base SetUp, which starts the device with these options.
    options.paceBaud = 9600;
    CliLocalFiles::SetUp();
  }
};

TEST_F(CliKilledDownload, ItsTemporaryIsLeftOutOfUploadsAndGoesWithTheNextDownload) {
  ::mkdir(Path("bk").c_str(), 0700);
  CliProcess process = Start({"get", "BIG.BIN", "bk/BIG.BIN"});
  std::vector<std::string> names;
  // Polls for up to about 10 s. A kill before the temporary exists would leave nothing for the
  // rest of the test to examine.
  for (int i = 0; i < 1000 && names.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    names = FolderNames(Path("bk"));
  }
  ASSERT_EQ(names.size(), 1u);
  ASSERT_EQ(::kill(process.pid, SIGKILL), 0);
  // Waiting also makes sure that the process named in the temporary has ended before the next
  // download looks at the folder.
  EXPECT_EQ(process.Wait().status, 128 + SIGKILL);
  ASSERT_EQ(FolderNames(Path("bk")), names) << "a killed run cannot clean up";
  EXPECT_EQ(names[0].rfind(".BIG.BIN.part-", 0), 0u) << names[0];

  // The device was left in the middle of the transfer: start it afresh, unpaced.
  device->Stop();
  // The new server takes its options when it is built, so the pace is lifted first; otherwise the
  // runs below would be slowed as well.
  options.paceBaud = 0;
  device = std::make_unique<vsim::DeviceServer>(options);
  ASSERT_TRUE(device->Start()) << device->Error();
  FillDevice();
  CliRun run = Run({"restore", "bk"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The temporary is the only file in bk, so all three counts are zero.
  EXPECT_EQ(run.out, "restore: 0 transferred (0 bytes), 0 up to date, 0 excluded\n");
  // This download has a different target name, yet it removes BIG.BIN's leftover: the cleanup goes
  // by folder and not by the file being fetched.
  run = Run({"get", "HELLO.TXT", "bk/HELLO.TXT"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FolderNames(Path("bk")), std::vector<std::string>{"HELLO.TXT"});
}

}  // namespace
}  // namespace vantrel::testing
