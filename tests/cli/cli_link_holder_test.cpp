// A link holder (--persist) against the emulator: later runs go through it without a
// negotiation of their own, several clients are served one after the other, a client's
// Ctrl-C cancels only its own call, and the holder ends on disconnect, on its idle time and
// when killed, never leaving a client waiting.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <ostream>
#include <thread>

#include "holder_fixture.h"
#include "q417tov32.h"

namespace vantrel::testing {
namespace {

class CliLinkHolder : public HolderFixture {
 protected:
  void SetUp() override {
    HolderFixture::SetUp();
    WithDevice([](vsim::Device& d) { d.State().disk.AddFile("\\HELLO.TXT", kHello, 0x5A92, 0x6000); });
  }
};

TEST_F(CliLinkHolder, TenCommandsThroughOneHolderNegotiateOnceAndDisconnectEndsIt) {
  const CliRun first = Run({"--persist", "60", "version"});
  ASSERT_EQ(first.status, 0) << first.err;
  for (int i = 0; i < 9; ++i) {
    const CliRun ls = Run({"ls"});
    ASSERT_EQ(ls.status, 0) << ls.err;
    EXPECT_NE(ls.out.find("HELLO.TXT"), std::string::npos) << ls.out;
  }
  EXPECT_EQ(Negotiations(), 1u);
  // A download through the holder lands in this folder, not the holder's.
  const CliRun get = Run({"get", "HELLO.TXT", "copy.txt"});
  EXPECT_EQ(get.status, 0) << get.err;
  EXPECT_EQ(ReadFile(Path("copy.txt")), "hello\n");
  // Our standard output is ours, not the holder's.
  const CliRun toOutput = Run({"get", "HELLO.TXT", "/dev/stdout"});
  EXPECT_EQ(toOutput.status, 0) << toOutput.err;
  EXPECT_EQ(toOutput.out, "hello\n");
  EXPECT_GT(HolderPid(), 0);
  const CliRun end = Run({"disconnect"});
  EXPECT_EQ(end.status, 0) << end.err;
  EXPECT_TRUE(HolderGone());
  // The device greets again: the next run negotiates its own link.
  const CliRun after = Run({"--timeout", "5", "version"});
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(Negotiations(), 2u);
}

TEST_F(CliLinkHolder, HolderEndsAfterItsIdleTimeAndEndsTheLink) {
  const CliRun first = Run({"--persist", "1", "version"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(HolderGone(5000));
  const CliRun after = Run({"--timeout", "5", "version"});
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(Negotiations(), 2u);
}

TEST_F(CliLinkHolder, TheConfigFileStartsAHolderThatEndsTheLinkOnSigterm) {
  ::mkdir(Path("config").c_str(), 0700);
  ::mkdir(Path("config/vantrel").c_str(), 0700);
  WriteFile(Path("config/vantrel/config"), "persist = 60\n");
  SetEnvironment("XDG_CONFIG_HOME=" + Path("config"));
  EXPECT_NE(Run({"config"}).out.find("persist = 60 s"), std::string::npos);
  ASSERT_EQ(Run({"version"}).status, 0);
  const int pid = HolderPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_TRUE(HolderGone());
  const CliRun after = Run({"--timeout", "5", "version"});
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(Negotiations(), 2u);
}

TEST_F(CliLinkHolder, OtherProgramsStillGetBusyWithTheHolderNamed) {
  ASSERT_EQ(Run({"--persist", "60", "version"}).status, 0);
  const int pid = HolderPid();
  ASSERT_GT(pid, 0);
  // A program that calls the library itself, as Morvane does.
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  ::setenv("XDG_RUNTIME_DIR", Path("runtime").c_str(), 1);
  ::setenv("VANTREL_SHARED_STATE", ("/vantrel-cli-" + std::to_string(::getpid())).c_str(), 1);
  ::setenv("VANTREL_COM1", device->SlavePath().c_str(), 1);
  int32_t result = 0;
  char version[8];
  u_ver(nullptr, 1, 2, 4, version, &result);
  EXPECT_EQ(result, Q417_BUSY);
  EXPECT_EQ(q417_link_holder(1, nullptr), pid);
  ::unsetenv("VANTREL_COM1");
  ::unsetenv("VANTREL_SHARED_STATE");
  if (runtime.empty()) ::unsetenv("XDG_RUNTIME_DIR");
  else ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // vantrel on another port meets the holder's lock and says how to end it.
  const CliRun other = RunBare({"--port", Path("no-such-port"), "version"});
  EXPECT_EQ(other.status, 5) << other.err;
  EXPECT_NE(other.err.find("(pid " + std::to_string(pid) + ")"), std::string::npos) << other.err;
  EXPECT_NE(other.err.find("link holder; `vantrel --port " + device->SlavePath() + " disconnect` ends it"),
            std::string::npos)
      << other.err;
  EXPECT_EQ(Run({"disconnect"}).status, 0);
  EXPECT_TRUE(HolderGone());
}

TEST_F(CliLinkHolder, AShellServesItsLinkWhileItRuns) {
  CliProcess shell = Start({"shell", "-b", "-"}, StartOptions{.input = "version\n", .holdInput = true});
  bool serving = false;
  for (int i = 0; i < 500 && !serving; ++i) {
    serving = !FolderNames(SocketFolder()).empty();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(serving);
  const CliRun ls = Run({"ls"});
  EXPECT_EQ(ls.status, 0) << ls.err;
  EXPECT_NE(ls.out.find("HELLO.TXT"), std::string::npos);
  // The shell goes on with its own commands on the same link.
  ASSERT_EQ(::write(shell.inFd, "ls\n", 3), 3);
  const CliRun ended = shell.Wait();
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_NE(ended.out.find("HELLO.TXT"), std::string::npos);
  EXPECT_EQ(Negotiations(), 1u);
  EXPECT_TRUE(HolderGone(0));
}

TEST_F(CliLinkHolder, WithThePortScopeEachPortHasItsOwnHolder) {
  vsim::ServerOptions second;
  second.device.greetIntervalMs = 50;
  vsim::DeviceServer other(second);
  ASSERT_TRUE(other.Start()) << other.Error();
  SetEnvironment("VANTREL_LOCK_SCOPE=port");
  ASSERT_EQ(Run({"--persist", "60", "version"}).status, 0);
  const CliRun started = RunBare({"--port", other.SlavePath(), "--persist", "60", "version"});
  ASSERT_EQ(started.status, 0) << started.err;
  const CliRun ports = RunBare({"ports"});
  EXPECT_NE(ports.out.find(device->SlavePath() + ": link holder pid "), std::string::npos) << ports.out;
  EXPECT_NE(ports.out.find(other.SlavePath() + ": link holder pid "), std::string::npos) << ports.out;
  EXPECT_EQ(Run({"ls"}).status, 0);
  EXPECT_EQ(RunBare({"--port", other.SlavePath(), "ls"}).status, 0);
  EXPECT_EQ(Negotiations(), 1u);
  EXPECT_EQ(other.Counters().answers, 1u);
  EXPECT_EQ(Run({"disconnect"}).status, 0);
  EXPECT_EQ(RunBare({"--port", other.SlavePath(), "disconnect"}).status, 0);
  EXPECT_TRUE(HolderGone());
  other.Stop();
}

class CliLinkHolderPaced : public CliLinkHolder {
 protected:
  void SetUp() override {
    // 9600 bit/s: the 20 000-byte file takes over 20 s, longer than the test waits.
    options.paceBaud = 9600;
    CliLinkHolder::SetUp();
    WithDevice([](vsim::Device& d) {
      d.State().disk.AddFile("\\BIG.BIN", std::vector<uint8_t>(20000, 0x42), 0x5A92, 0x6000);
      d.State().disk.AddFile("\\MID.BIN", std::vector<uint8_t>(1500, 0x43), 0x5A92, 0x6000);
    });
  }
  bool TemporaryShowsUp() {
    for (int i = 0; i < 1000; ++i) {
      for (const std::string& name : FolderNames(folder))
        if (q417_is_partial_download(name.c_str())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(CliLinkHolderPaced, CtrlCOfOneClientCancelsItsCallAndNotTheWaitingOne) {
  ASSERT_EQ(Run({"--persist", "60", "version"}).status, 0);
  CliProcess get = Start({"get", "BIG.BIN", "big.bin"});
  ASSERT_TRUE(TemporaryShowsUp());
  CliProcess ls = Start({"ls"});  // waits its turn behind the download
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(::kill(get.pid, SIGINT), 0);
  const CliRun cancelled = get.Wait();
  EXPECT_EQ(cancelled.status, 130) << cancelled.err;
  EXPECT_NE(cancelled.err.find("result -3"), std::string::npos) << cancelled.err;
  const CliRun listed = ls.Wait();
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("BIG.BIN"), std::string::npos);
  for (const std::string& name : FolderNames(folder)) EXPECT_FALSE(q417_is_partial_download(name.c_str())) << name;
  EXPECT_EQ(Negotiations(), 1u);
  EXPECT_EQ(Run({"disconnect"}).status, 0);
  EXPECT_TRUE(HolderGone());
}

TEST_F(CliLinkHolderPaced, WaitingCallLeavesTheQueueOnCtrlCAndTheRunningOneGoesOn) {
  ASSERT_EQ(Run({"--persist", "60", "version"}).status, 0);
  CliProcess get = Start({"get", "BIG.BIN", "big.bin"});
  ASSERT_TRUE(TemporaryShowsUp());
  CliProcess ls = Start({"ls"});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(::kill(ls.pid, SIGINT), 0);
  const CliRun listed = ls.Wait();
  EXPECT_EQ(listed.status, 130) << listed.err;
  // The download is still under way: its temporary file is there, the target not yet.
  EXPECT_TRUE(TemporaryShowsUp());
  ASSERT_EQ(::kill(get.pid, SIGINT), 0);
  EXPECT_EQ(get.Wait().status, 130);
  EXPECT_EQ(Run({"disconnect"}).status, 0);
  EXPECT_TRUE(HolderGone());
}

TEST_F(CliLinkHolderPaced, TwoClientsAtOnceAreBothServedInTheirOrder) {
  ASSERT_EQ(Run({"--persist", "60", "version"}).status, 0);
  CliProcess first = Start({"get", "MID.BIN", "one.bin"});
  ASSERT_TRUE(TemporaryShowsUp());
  CliProcess second = Start({"get", "MID.BIN", "two.bin"});
  const CliRun a = first.Wait();
  // The second waited its turn: when the first is whole, the second has not started writing.
  const bool secondDoneBefore = !ReadFile(Path("two.bin")).empty();
  const CliRun b = second.Wait();
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(b.status, 0) << b.err;
  EXPECT_FALSE(secondDoneBefore);
  EXPECT_EQ(ReadFile(Path("one.bin")), std::string(1500, 0x43));
  EXPECT_EQ(ReadFile(Path("two.bin")), std::string(1500, 0x43));
  EXPECT_EQ(Negotiations(), 1u);
  EXPECT_EQ(Run({"disconnect"}).status, 0);
  EXPECT_TRUE(HolderGone());
}

TEST_F(CliLinkHolderPaced, AClientKilledMidCallHasItsCallCancelled) {
  ASSERT_EQ(Run({"--persist", "60", "version"}).status, 0);
  CliProcess get = Start({"get", "BIG.BIN", "big.bin"});
  ASSERT_TRUE(TemporaryShowsUp());
  ASSERT_EQ(::kill(get.pid, SIGKILL), 0);
  get.Wait();
  // The rest of the download would take 20 s; cancelled, it leaves the link to the next call.
  const auto start = std::chrono::steady_clock::now();
  const CliRun ls = Run({"ls"});
  EXPECT_EQ(ls.status, 0) << ls.err;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  for (const std::string& name : FolderNames(folder)) EXPECT_FALSE(q417_is_partial_download(name.c_str())) << name;
  EXPECT_EQ(Run({"disconnect"}).status, 0);
  EXPECT_TRUE(HolderGone());
}

TEST_F(CliLinkHolderPaced, HolderKilledMidCallFailsItsClientAtOnce) {
  ASSERT_EQ(Run({"--persist", "60", "version"}).status, 0);
  const int pid = HolderPid();
  ASSERT_GT(pid, 0);
  CliProcess get = Start({"get", "BIG.BIN", "big.bin"});
  ASSERT_TRUE(TemporaryShowsUp());
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  const auto start = std::chrono::steady_clock::now();
  const CliRun failed = get.Wait();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(failed.status, 3) << failed.err;
  EXPECT_NE(failed.err.find("the link holder (pid " + std::to_string(pid) + ") ended"), std::string::npos)
      << failed.err;
  // What the killed holder left: its temporary file goes with the next download here, its
  // socket with the next holder.
  for (const std::string& name : FolderNames(SocketFolder())) ::unlink((SocketFolder() + "/" + name).c_str());
  for (const std::string& name : FolderNames(folder))
    if (q417_is_partial_download(name.c_str())) ::unlink(Path(name).c_str());
}

// The device goes away under a holder, idle or in a call: the holder ends with its socket, its
// client fails at once, and the next run, with the device back under the same name, opens the
// port itself.
struct DeviceGoneCase {
  const char* name;
  bool midCall;
  void (vsim::DeviceServer::*away)();
};
void PrintTo(const DeviceGoneCase& c, std::ostream* out) { *out << c.name; }

class CliLinkHolderDeviceGone : public CliLinkHolderPaced, public ::testing::WithParamInterface<DeviceGoneCase> {
 protected:
  void SetUp() override {
    CliLinkHolderPaced::SetUp();
    Plug();
  }
  // A device (again) behind the name the programs use, as a by-id link names a serial device.
  void Plug() {
    device.reset();
    options.linkPath = Line();
    device = std::make_unique<vsim::DeviceServer>(options);
    ASSERT_TRUE(device->Start()) << device->Error();
    WithDevice([](vsim::Device& d) {
      d.State().disk.AddFile("\\BIG.BIN", std::vector<uint8_t>(20000, 0x42), 0x5A92, 0x6000);
    });
  }
  std::string Line() { return Path("line"); }
  CliProcess StartOnLine(std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", Line()});
    return Start(args, StartOptions{.withPort = false});
  }
  // The holder is not our child: it is gone once nothing of it runs (a zombie has ended).
  static bool ProcessEnded(int pid, int limitMs) {
    for (int waited = 0; waited <= limitMs; waited += 20) {
      const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
      const size_t close = stat.rfind(')');
      if (close == std::string::npos || stat.compare(close, 3, ") Z") == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
};

TEST_P(CliLinkHolderDeviceGone, HolderEndsItsClientFailsAtOnceAndTheNextRunOpensThePort) {
  const CliRun first = StartOnLine({"--persist", "60", "version"}).Wait();
  ASSERT_EQ(first.status, 0) << first.err;
  const int pid = HolderPid();
  ASSERT_GT(pid, 0);
  CliProcess get;
  if (GetParam().midCall) {
    get = StartOnLine({"get", "BIG.BIN", "big.bin"});
    ASSERT_TRUE(TemporaryShowsUp());
  }
  const auto away = std::chrono::steady_clock::now();
  ((*device).*GetParam().away)();
  // An adapter pulled out takes its name with it; a pty's number soon serves another test.
  ::unlink(Line().c_str());
  if (GetParam().midCall) {
    const CliRun failed = get.Wait();
    EXPECT_LT(std::chrono::steady_clock::now() - away, std::chrono::seconds(5));
    EXPECT_EQ(failed.status, 3) << failed.err;
    // One line: the library's word on the line (the usual), or, when the holder went first, that.
    EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
    EXPECT_EQ(failed.err.rfind("vantrel: get BIG.BIN: result -1: ", 0), 0u) << failed.err;
    EXPECT_TRUE(failed.err.find(" hung up: the device or its adapter went away") != std::string::npos ||
                failed.err.find("the link holder (pid " + std::to_string(pid) + ") ended") != std::string::npos)
        << failed.err;
  }
  // Within 0.5 s on a quiet machine; the bound leaves room for a loaded one (CI).
  EXPECT_TRUE(HolderGone(10000));
  EXPECT_TRUE(ProcessEnded(pid, 10000));
  EXPECT_LT(std::chrono::steady_clock::now() - away, std::chrono::seconds(10));
  for (const std::string& name : FolderNames(folder)) EXPECT_FALSE(q417_is_partial_download(name.c_str())) << name;
  Plug();
  const CliRun after = StartOnLine({"--timeout", "5", "version"}).Wait();
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(Negotiations(), 1u);
  EXPECT_TRUE(FolderNames(SocketFolder()).empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, CliLinkHolderDeviceGone,
                         ::testing::Values(DeviceGoneCase{"IdleHangup", false, &vsim::DeviceServer::Hangup},
                                           DeviceGoneCase{"IdleStopped", false, &vsim::DeviceServer::Stop},
                                           DeviceGoneCase{"MidCallHangup", true, &vsim::DeviceServer::Hangup},
                                           DeviceGoneCase{"MidCallStopped", true, &vsim::DeviceServer::Stop}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::testing
