// Who a link holder turns away, end to end: a client of another protocol version, and the
// programs of another user. Either way nothing is served and the holder goes on serving its
// own user.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "cli/holder_protocol.h"
#include "cli/holder_socket.h"
#include "holder_fixture.h"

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

}  // namespace
}  // namespace vantrel::testing
