// Requests that the mount answers from its cache while another waits for the device, and the
// line of those that must reach it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "fake_device.h"
#include "mount/mount_fs.h"
#include "mount/request_turn.h"
#include "temp_folder.h"

namespace vantrel::mount::testing {
namespace {

// The test holds the turn itself while three threads queue behind it, so none is served before its
// own Give.
TEST(RequestTurn, ServesInArrivalOrderAndOneThatGivesUpLeavesTheLine) {
  RequestTurn turn;
  ASSERT_TRUE(turn.Take([] { return false; }));
  std::atomic<bool> leave{false};
  std::vector<int> order;
  std::mutex orderLock;
  const auto waiter = [&](int n, std::atomic<bool>* gaveUp) {
    return std::async(std::launch::async, [&, n, gaveUp] {
      // Take asks this callback whether to give up and returns false if so; the thread then holds
      // no turn and must not call Give. With a null flag it never gives up.
      if (!turn.Take([gaveUp] { return gaveUp && gaveUp->load(); })) return false;
      {
        const std::lock_guard<std::mutex> hold(orderLock);
        order.push_back(n);
      }
      turn.Give();
      return true;
    });
  };
  // Waits until n threads stand in line. Starting the next thread only after that fixes the
  // arrival order, which std::async alone leaves to the scheduler.
  const auto waitFor = [&](size_t n) {
    while (turn.Waiting() != n) std::this_thread::yield();
  };
  auto first = waiter(1, &leave);
  waitFor(1);
  auto second = waiter(2, nullptr);
  waitFor(2);
  auto third = waiter(3, nullptr);
  waitFor(3);
  leave = true;
  EXPECT_FALSE(first.get());  // left while the turn was still taken
  // The line shrinks from three to two before the turn is given, so the Give below cannot go to
  // the one that left.
  waitFor(2);
  EXPECT_TRUE(turn.Busy());
  turn.Give();
  EXPECT_TRUE(second.get());
  EXPECT_TRUE(third.get());
  EXPECT_EQ(order, (std::vector<int>{2, 3}));
  EXPECT_FALSE(turn.Busy());
}

class CacheAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = q417::testing::TempPattern("vantrel-cache-answer");
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_base = pattern;
    std::string why;
    cache = CacheFolder::Make(m_base + "/cache", &why);
    ASSERT_TRUE(cache) << why;
    device.AddDirectory("\\DOCS");
    device.AddDirectory("\\BIG");
    device.AddDirectory("\\OTHER");
    device.AddFile("\\DOCS\\A.TXT", "alpha");
    device.AddFile("\\BIG\\LONG.BIN", std::string(4096, 'x'));
    fs = std::make_unique<MountFs>(
        device, *cache, [this] { return now.load(); }, [](const std::string&) {}, 0);
  }
  void TearDown() override {
    fs.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_base, ignored);
  }
  // nullopt means that the cache could not answer; otherwise the optional holds the request's own
  // result, 0 or a negative errno.
  std::optional<int> Attributes(const std::string& path, bool busy) {
    return fs->FromCache(busy, [&] {
      NodeAttributes a;
      return fs->GetAttributes(path, std::nullopt, &a);
    });
  }
  std::optional<int> Listing(const std::string& path, bool busy) {
    return fs->FromCache(busy, [&] {
      std::vector<NamedNode> nodes;
      return fs->ListDirectory(path, &nodes);
    });
  }

  FakeDevice device;
  std::optional<CacheFolder> cache;
  std::unique_ptr<MountFs> fs;
  // The clock that fs reads, in microseconds: a test ages a listing by setting it instead of
  // sleeping.
  std::atomic<int64_t> now{0};

 private:
  std::string m_base;
};

TEST_F(CacheAnswerTest, AnswersWhatIsCachedAndNeverCallsTheDeviceForTheRest) {
  std::vector<NamedNode> nodes;
  ASSERT_EQ(fs->ListDirectory("/DOCS", &nodes), 0);
  const int calls = device.Calls();
  struct Case {
    const char* what;
    int64_t at;
    bool busy;
    std::optional<int> attributes;  // of /DOCS/A.TXT
    std::optional<int> listing;     // of /OTHER, never listed
  };
  const Case cases[] = {
      {"fresh", 0, false, 0, std::nullopt},
      {"fresh, link busy", 0, true, 0, std::nullopt},
      {"aged, link free: fetched afresh", MountFs::kListingLifetimeUs, false, std::nullopt, std::nullopt},
      {"aged, link busy: nothing fresher to be had", MountFs::kListingLifetimeUs, true, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    now = c.at;
    EXPECT_EQ(Attributes("/DOCS/A.TXT", c.busy), c.attributes) << c.what;
    // The whole listing of /DOCS is cached, so a name absent from it has an answer too: -ENOENT
    // without a call, as long as the listing itself may be used.
    EXPECT_EQ(Attributes("/DOCS/NONE.TXT", c.busy), c.attributes ? std::optional<int>(-ENOENT) : std::nullopt)
        << c.what;
    EXPECT_EQ(Listing("/OTHER", c.busy), c.listing) << c.what;
  }
  EXPECT_EQ(device.Calls(), calls);
  // A miss changed nothing: the call that may reach the device lists the folder.
  EXPECT_EQ(fs->ListDirectory("/OTHER", &nodes), 0);
  // now still stands at the last case's time, one full lifetime on, which is why the root has to
  // be listed again.
  EXPECT_EQ(device.calls["List"], 2 + 2);  // root and /DOCS, then /OTHER after the aged root
}

TEST_F(CacheAnswerTest, ALongDownloadLeavesTheCacheToOthers) {
  std::vector<NamedNode> nodes;
  ASSERT_EQ(fs->ListDirectory("/DOCS", &nodes), 0);
  uint64_t open = 0;
  // Opened while the link is free, so that the contents are already local when the read further
  // down needs them.
  ASSERT_EQ(fs->Open("/DOCS/A.TXT", O_RDONLY, &open), 0);

  std::mutex lock;
  std::condition_variable moved;
  bool inDownload = false, release = false;
  device.onCall = [&](const std::string& name) {
    if (name != "Download") return;
    std::unique_lock<std::mutex> hold(lock);
    inDownload = true;
    moved.notify_all();
    // The wait lets go of lock while it sleeps, so the test can see inDownload and later set
    // release.
    moved.wait(hold, [&] { return release; });
  };
  auto reading = std::async(std::launch::async, [&] {
    uint64_t h = 0;
    const int opened = fs->Open("/BIG/LONG.BIN", O_RDONLY, &h);
    if (opened == 0) fs->Release(h);
    return opened;
  });
  {
    std::unique_lock<std::mutex> hold(lock);
    moved.wait(hold, [&] { return inDownload; });
  }
  // Checks from here to the release use EXPECT: an ASSERT that returned early would leave the
  // download blocked, and the destructor of reading would wait for it forever.
  now = 10 * MountFs::kListingLifetimeUs;
  EXPECT_EQ(Attributes("/DOCS/A.TXT", true), 0);
  EXPECT_EQ(Listing("/DOCS", true), 0);
  char text[8] = {};
  EXPECT_EQ(fs->FromCache(true, [&] { return static_cast<int>(fs->Read(open, text, sizeof text, 0)); }), 5);
  EXPECT_EQ(std::string(text), "alpha");
  EXPECT_EQ(Listing("/OTHER", true), std::nullopt);
  {
    const std::lock_guard<std::mutex> hold(lock);
    release = true;
    moved.notify_all();
  }
  EXPECT_EQ(reading.get(), 0);
  // The hook refers to locals of this test, so it is cleared once the thread is done and before
  // they go away.
  device.onCall = nullptr;
  fs->Release(open);
}

}  // namespace
}  // namespace vantrel::mount::testing
