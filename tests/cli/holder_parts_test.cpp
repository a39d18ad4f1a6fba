// The link holder's parts without processes: its frames, its queue and its idle timer.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include <string>
#include <vector>

#include "cli/call_queue.h"
#include "cli/holder_protocol.h"
#include "cli/holder_server.h"
#include "cli/holder_socket.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

TEST(HolderProtocol, FramesSurviveAnyCutAndBadOnesAreRefused) {
  holder::Call call;
  call.what = holder::Export::kDownload;
  call.viewMode = 7;
  call.umask = 077;
  call.texts = {"\\A\\B.TXT", std::string("a\0b", 3)};
  call.outputSize = 44;
  const std::string frame = holder::Encode(call) + holder::EncodeCancel();
  // Fed a byte at a time, the two frames still come out whole and in order.
  holder::FrameSplitter splitter;
  std::vector<std::string> bodies;
  for (const char c : frame) {
    splitter.Feed(std::string_view(&c, 1));
    std::string body;
    bool broken = false;
    while (splitter.Next(&body, &broken)) bodies.push_back(body);
    ASSERT_FALSE(broken);
  }
  ASSERT_EQ(bodies.size(), 2u);
  holder::Call back;
  ASSERT_TRUE(holder::Decode(bodies[0], &back));
  EXPECT_EQ(back.what, holder::Export::kDownload);
  EXPECT_EQ(back.viewMode, 7);
  EXPECT_EQ(back.umask, 077u);
  EXPECT_EQ(back.texts, call.texts);
  EXPECT_EQ(back.outputSize, 44);
  EXPECT_EQ(holder::KindOf(bodies[1]), holder::Kind::kCancel);
  // Cut short, carrying too much, or naming an export there is none of: refused.
  EXPECT_FALSE(holder::Decode(std::string_view(bodies[0]).substr(0, bodies[0].size() - 1), &back));
  EXPECT_FALSE(holder::Decode(bodies[0] + "x", &back));
  std::string unknown = bodies[0];
  unknown[1] = 99;
  EXPECT_FALSE(holder::Decode(unknown, &back));
  // A reply is not a call.
  EXPECT_FALSE(holder::Decode(std::string_view(holder::Encode(holder::Reply{})).substr(4), &back));
  // A length beyond any frame of ours breaks the stream.
  holder::FrameSplitter hostile;
  hostile.Feed(std::string("\xff\xff\xff\x7f", 4));
  std::string body;
  bool broken = false;
  EXPECT_FALSE(hostile.Next(&body, &broken));
  EXPECT_TRUE(broken);
}

TEST(HolderProtocol, HelloCarriesTheVersionAClientSpeaks) {
  holder::Hello old;
  old.version = holder::kProtocolVersion + 1;
  holder::Hello back;
  ASSERT_TRUE(holder::Decode(std::string_view(holder::Encode(old)).substr(4), &back));
  EXPECT_EQ(back.version, holder::kProtocolVersion + 1);
  EXPECT_EQ(back.magic, holder::kHelloMagic);
}

TEST(CallQueue, RunsInArrivalOrderAndCancelTouchesOnlyItsOwnCall) {
  int cancels = 0;
  CallQueue queue([&] {
    ++cancels;
    return 0;
  });
  std::vector<int> ran;
  std::vector<std::shared_ptr<QueuedCall>> calls;
  for (int i = 0; i < 4; ++i) {
    auto call = std::make_shared<QueuedCall>();
    call->run = [&ran, i, &queue, &calls] {
      ran.push_back(i);
      // While call 0 runs: cancelling the waiting call 2 takes it out without the library's
      // cancel; cancelling call 0 itself asks the library.
      if (i == 0) {
        EXPECT_FALSE(queue.Cancel(calls[2]));
        EXPECT_TRUE(queue.IsDone(calls[2]));
        EXPECT_TRUE(queue.Skipped(calls[2]));
        EXPECT_FALSE(queue.Cancel(calls[0]));
      }
    };
    calls.push_back(call);
    ASSERT_TRUE(queue.Push(call));
  }
  std::thread executor([&] { queue.Execute(); });
  while (!queue.IsDone(calls[3])) std::this_thread::yield();
  queue.Stop();
  executor.join();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(cancels, 1);
  // Over: a late cancel finds nothing and does not reach the library.
  EXPECT_FALSE(queue.Cancel(calls[1]));
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(queue.Push(std::make_shared<QueuedCall>()));
}

TEST(CallQueue, StopEndsTheWaitingCallsWithoutRunningThem) {
  CallQueue queue([] { return -1; });
  auto waiting = std::make_shared<QueuedCall>();
  bool ran = false;
  bool told = false;
  waiting->run = [&] { ran = true; };
  waiting->onChange = [&] { told = true; };
  ASSERT_TRUE(queue.Push(waiting));
  queue.Stop();
  queue.Execute();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(told);
  EXPECT_TRUE(queue.Skipped(waiting));
}

TEST(IdleTimer, RunsOutAfterItsLimitWithoutACallAndNeverWhileOneRuns) {
  const auto t0 = IdleTimer::Clock::now();
  IdleTimer idle(1000ms, t0);
  EXPECT_FALSE(idle.Expired(t0 + 999ms));
  EXPECT_TRUE(idle.Expired(t0 + 1000ms));
  idle.CallStarted();
  EXPECT_FALSE(idle.Expired(t0 + 60s));
  EXPECT_EQ(idle.Idle(t0 + 60s).count(), 0);
  idle.CallEnded(t0 + 60s);
  EXPECT_FALSE(idle.Expired(t0 + 60s + 999ms));
  EXPECT_TRUE(idle.Expired(t0 + 61s));
  EXPECT_EQ(idle.Idle(t0 + 63s).count(), 3);
  IdleTimer never(0ms, t0);
  EXPECT_FALSE(never.Expired(t0 + 24h));
}

// The holder's check of every connection: a peer of another uid is not the user. An abstract
// socket needs no folder the other uid could not enter.
TEST(HolderSocket, APeerOfAnotherUidIsNotTheUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "connecting as uid 65534 takes root";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = "vantrel-peer-test-" + std::to_string(::getpid());
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(::listen(listener, 2), 0);
  for (const uid_t uid : {static_cast<uid_t>(65534), static_cast<uid_t>(0)}) {
    SCOPED_TRACE("peer uid " + std::to_string(uid));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)) _exit(2);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), size) != 0) _exit(3);
      char byte;
      [[maybe_unused]] const ssize_t n = ::read(fd, &byte, 1);
      _exit(0);
    }
    const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(peer, 0);
    EXPECT_EQ(holder::PeerIsUser(peer), uid == 0);
    ::close(peer);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ::close(listener);
}

}  // namespace
}  // namespace vantrel
