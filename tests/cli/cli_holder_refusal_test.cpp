// Who a link holder turns away, end to end: a client of another protocol version, and the
// programs of another user. Either way nothing is served and the holder goes on serving its
// own user.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/holder_protocol.h"
#include "cli/holder_socket.h"
#include "holder_fixture.h"
#include "link/protocol.h"

namespace vantrel::testing {
namespace {

using holder::kHelloMagic;
using holder::kProtocolVersion;

// The one socket in a runtime folder's vantrel folder, connected; -1 when there is none.
int ConnectToTheHolder(const std::string& socketFolder) {
  const int folder = ::open(socketFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return -1;
  const std::vector<std::string> names = holder::SocketNames(folder);
  const int fd = names.size() == 1 ? holder::ConnectAt(folder, names[0]) : -1;
  ::close(folder);
  return fd;
}

// A client whose hello is not ours: refused with why, and the connection closed.
struct HelloCase {
  const char* name;
  holder::Hello hello;
  std::vector<std::string> refusalSays;
};
void PrintTo(const HelloCase& c, std::ostream* out) { *out << c.name; }

class CliHolderHello : public HolderFixture, public ::testing::WithParamInterface<HelloCase> {};

TEST_P(CliHolderHello, IsRefusedWithWhyAndTheHolderServesOn) {
  ASSERT_EQ(Run({"--persist", "60", "version"}).status, 0);
  const int pid = HolderPid();
  ASSERT_GT(pid, 0);
  const int fd = ConnectToTheHolder(SocketFolder());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(holder::SendAll(fd, holder::Encode(GetParam().hello)));
  holder::FrameSplitter splitter;
  std::string body;
  std::string why;
  ASSERT_TRUE(holder::ReadFrame(fd, splitter, &body));
  ASSERT_TRUE(holder::DecodeRefused(body, &why));
  for (std::string says : GetParam().refusalSays) {
    if (const size_t at = says.find("PID"); at != std::string::npos) says.replace(at, 3, std::to_string(pid));
    EXPECT_NE(why.find(says), std::string::npos) << why;
  }
  // Then the holder hangs up: a call sent anyway gets no reply.
  holder::SendAll(fd, holder::Encode(holder::Call{}));
  EXPECT_FALSE(holder::ReadFrame(fd, splitter, &body));
  ::close(fd);
  const CliRun version = Run({"version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(Negotiations(), 1u);
  EXPECT_EQ(Run({"disconnect"}).status, 0);
  EXPECT_TRUE(HolderGone());
}

INSTANTIATE_TEST_SUITE_P(Clients, CliHolderHello,
                         ::testing::Values(HelloCase{"NextVersion",
                                                     {kHelloMagic, kProtocolVersion + 1},
                                                     {"it speaks protocol 1, this client 2", "end it with `kill PID`"}},
                                           HelloCase{"NotOurMagic",
                                                     {kHelloMagic ^ 1, kProtocolVersion},
                                                     {"not a vantrel link holder client"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A holder of another version, as a newer vantrel's would be: it refuses our hello or welcomes
// us in its own version. Either way our client stops with one line that says how to end it.
struct OtherHolderCase {
  const char* name;
  std::string answer;  // the frame the holder sends to our hello
  std::string line;    // what vantrel says
};
void PrintTo(const OtherHolderCase& c, std::ostream* out) { *out << c.name; }

constexpr int kOtherPid = 4242;

holder::Welcome OtherWelcome() {
  holder::Welcome welcome;
  welcome.version = kProtocolVersion + 1;
  welcome.pid = kOtherPid;
  welcome.program = "vantrel";
  return welcome;
}

class CliOtherVersionHolder : public HolderFixture, public ::testing::WithParamInterface<OtherHolderCase> {
 protected:
  void SetUp() override {
    HolderFixture::SetUp();
    ::mkdir(SocketFolder().c_str(), 0700);
    m_folder = ::open(SocketFolder().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(m_folder, 0);
    std::string why;
    m_listen = holder::Listen(m_folder, holder::SocketName(device->SlavePath()), &why);
    ASSERT_GE(m_listen, 0) << why;
    // Answers every hello so, until the listening socket is shut down.
    m_serving = std::thread([this] {
      for (;;) {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        holder::FrameSplitter splitter;
        std::string body;
        holder::Hello hello;
        if (holder::ReadFrame(fd, splitter, &body) && holder::Decode(body, &hello)) {
          ++m_hellos;
          holder::SendAll(fd, GetParam().answer);
        }
        ::close(fd);
      }
    });
  }
  void TearDown() override {
    if (m_listen >= 0) ::shutdown(m_listen, SHUT_RDWR);
    if (m_serving.joinable()) m_serving.join();
    if (m_listen >= 0) ::close(m_listen);
    for (const std::string& name : FolderNames(SocketFolder())) ::unlinkat(m_folder, name.c_str(), 0);
    if (m_folder >= 0) ::close(m_folder);
    HolderFixture::TearDown();
  }
  int m_folder = -1;
  int m_listen = -1;
  std::thread m_serving;
  std::atomic<int> m_hellos{0};
};

TEST_P(CliOtherVersionHolder, OurClientStopsWithOneLineAndTouchesNoDevice) {
  for (const char* command : {"version", "ls"}) {
    SCOPED_TRACE(command);
    const CliRun run = Run({command});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find(GetParam().line), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  EXPECT_EQ(m_hellos, 2);
  EXPECT_EQ(Negotiations(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CliOtherVersionHolder,
    ::testing::Values(
        OtherHolderCase{"Refused",
                        holder::EncodeRefused("it speaks protocol 2, this client 1: end it with `kill 4242`"),
                        "the link holder refused: it speaks protocol 2, this client 1: end it with `kill 4242`"},
        OtherHolderCase{"WelcomedInItsVersion", holder::Encode(OtherWelcome()),
                        "the link holder (pid 4242) speaks protocol 2, this vantrel 1: end it with `kill 4242`"}),
    [](const auto& info) { return std::string(info.param.name); });

// The uid check, both ways: a holder of one user and a client of the other, which either shares
// the holder's runtime folder or finds the holder's socket linked into its own folder. Another
// uid takes setpriv, so this runs as root only.
constexpr uid_t kNobody = 65534;

struct OtherUserCase {
  const char* name;
  uid_t holder;
  uid_t client;
  bool linkedIn;     // the client has its own folder, with a hard link to the holder's socket
  std::string says;  // in its one line (exit status 3)
};
void PrintTo(const OtherUserCase& c, std::ostream* out) { *out << c.name; }
constexpr char kInUse[] = "is in use by another program";
constexpr char kNotServed[] = "the link holder refused: the link holder serves only its own user's programs";

class CliHolderOtherUser : public HolderFixture, public ::testing::WithParamInterface<OtherUserCase> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "running as uid 65534 takes root";
    HolderFixture::SetUp();
    // Others may search (not read) the folders above ours while the test runs, so that uid
    // 65534 reaches its own folders in it; they are closed again afterwards.
    for (std::filesystem::path up = folder; up != up.root_path(); up = up.parent_path()) {
      struct stat st {};
      ASSERT_EQ(::stat(up.c_str(), &st), 0);
      if ((st.st_mode & 011) == 011) continue;
      ASSERT_EQ(::chmod(up.c_str(), (st.st_mode & 07777) | 011), 0);
      m_widened.emplace_back(up.string(), st.st_mode & 07777);
    }
    ASSERT_EQ(::chmod(device->SlavePath().c_str(), 0666), 0);
    for (const char* name : {"runtime-nobody", "home-nobody"}) {
      ASSERT_EQ(::mkdir(Path(name).c_str(), 0700), 0);
      ASSERT_EQ(::chown(Path(name).c_str(), kNobody, kNobody), 0);
    }
  }
  void TearDown() override {
    for (const auto& [path, mode] : m_widened) ::chmod(path.c_str(), mode);
    ::shm_unlink(NobodysSharedState().c_str());
    HolderFixture::TearDown();
  }
  std::string RuntimeOf(uid_t uid) { return Path(uid == 0 ? "runtime" : "runtime-nobody"); }
  std::string NobodysSharedState() { return "/vantrel-cli-" + std::to_string(::getpid()) + "-nobody"; }
  // How a program of uid starts, with the runtime folder runtime: each user has its own shared
  // record, and uid 65534 its own home.
  StartOptions As(uid_t uid, const std::string& runtime) {
    StartOptions how;
    how.environment = {"XDG_RUNTIME_DIR=" + runtime};
    if (uid == 0) return how;
    how.prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    const std::string home = Path("home-nobody");
    how.environment.insert(how.environment.end(),
                           {"VANTREL_SHARED_STATE=" + NobodysSharedState(), "HOME=" + home, "XDG_CONFIG_HOME=" + home,
                            "XDG_STATE_HOME=" + home, "XDG_CACHE_HOME=" + home});
    return how;
  }
  CliRun RunAs(uid_t uid, const std::vector<std::string>& args) { return Start(args, As(uid, RuntimeOf(uid))).Wait(); }
  std::vector<std::pair<std::string, mode_t>> m_widened;
};

TEST_P(CliHolderOtherUser, IsNotServedAndTheHolderServesItsOwnUserOn) {
  const OtherUserCase& c = GetParam();
  const CliRun started = RunAs(c.holder, {"--persist", "60", "version"});
  ASSERT_EQ(started.status, 0) << started.err;
  const std::string sockets = RuntimeOf(c.holder) + "/vantrel";
  const std::vector<std::string> names = FolderNames(sockets);
  ASSERT_EQ(names.size(), 1u);
  std::string runtime = RuntimeOf(c.holder);
  std::string linked;
  if (c.linkedIn) {
    runtime = RuntimeOf(c.client);
    ASSERT_EQ(::mkdir((runtime + "/vantrel").c_str(), 0700), 0);
    ASSERT_EQ(::chown((runtime + "/vantrel").c_str(), c.client, c.client), 0);
    linked = runtime + "/vantrel/" + names[0];
    ASSERT_EQ(::link((sockets + "/" + names[0]).c_str(), linked.c_str()), 0);
    // Whatever the holder's umask let through: the holder itself is what must refuse.
    ASSERT_EQ(::chmod(linked.c_str(), 0777), 0);
  }
  const CliRun client = Start({"version"}, As(c.client, runtime)).Wait();
  EXPECT_EQ(client.status, 3) << client.err;
  EXPECT_NE(client.err.find(c.says), std::string::npos) << client.err;
  EXPECT_EQ(std::count(client.err.begin(), client.err.end(), '\n'), 1) << client.err;
  if (!linked.empty()) ::unlink(linked.c_str());
  // Nothing was served: the holder's own version request is the only one, and its user's
  // calls go on through its one negotiation.
  EXPECT_EQ(Requests(q417::OP_VER), 1u);
  const CliRun own = RunAs(c.holder, {"version"});
  EXPECT_EQ(own.status, 0) << own.err;
  EXPECT_EQ(Requests(q417::OP_VER), 2u);
  EXPECT_EQ(Negotiations(), 1u);
  EXPECT_EQ(RunAs(c.holder, {"disconnect"}).status, 0);
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = FolderNames(sockets).empty();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone);
}

INSTANTIATE_TEST_SUITE_P(Users, CliHolderOtherUser,
                         // A folder not the client's own is not looked into (nor can uid 65534 enter root's): the
                         // client opens the port itself and finds it held. Through the link the holder is reached,
                         // and refuses the peer by its uid.
                         ::testing::Values(OtherUserCase{"NobodysHolderRootInItsFolder", kNobody, 0, false, kInUse},
                                           OtherUserCase{"RootsHolderNobodyInItsFolder", 0, kNobody, false, kInUse},
                                           OtherUserCase{"NobodysHolderLinkedForRoot", kNobody, 0, true, kNotServed},
                                           OtherUserCase{"RootsHolderLinkedForNobody", 0, kNobody, true, kNotServed}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::testing
