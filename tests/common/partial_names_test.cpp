// The names of unfinished downloads: who owns one, and which ones a later download removes.
#include "common/partial_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "partial_download.h"
#include "temp_folder.h"

namespace q417 {
namespace {

using testing::DeadProcess;
using testing::PartialNameOf;

// The owner is read back from the name alone: PartialName() is given just the file's name and a
// nonce and adds the host tag and process itself. The last check holds the test helper
// PartialNameOf() to the same form, since the sweep tests below build their files with it.
TEST(PartialNames, AMadeNameTellsThisProcessOnThisMachine) {
  const std::string name = PartialName("A.TXT", 0xdeadbeef);
  EXPECT_EQ(name.rfind(".A.TXT.part-", 0), 0u) << name;
  const auto owner = ParsePartialName(name);
  ASSERT_TRUE(owner.has_value()) << name;
  EXPECT_EQ(owner->host, ThisHostTag());
  EXPECT_EQ(owner->process, ProcessId::Self());
  EXPECT_EQ(ParsePartialName(PartialNameOf("A.TXT", ProcessId::Self())).value().process, ProcessId::Self());
}

TEST(PartialNames, OnlyThatFormIsRecognised) {
  // A good name is tried first, because a parser that refused everything would pass the whole list
  // below. Its process fields are the pid 1234 and the start time 5678, written in decimal.
  const std::string good = PartialNameOf("F.DAT", ProcessId{1234, 5678});
  ASSERT_TRUE(ParsePartialName(good));
  const char* others[] = {
      ".F.DAT.part841285",                               // the old form: no owner in it
      "F.DAT.part-1234abcd-1234-5678-1234abcd",          // not hidden
      "..part-1234abcd-1234-5678-1234abcd",              // no name before the mark
      ".F.DAT.part-1234ABCD-1234-5678-1234abcd",         // upper-case hex
      ".F.DAT.part-1234abc-1234-5678-1234abcd",          // seven digits of host
      ".F.DAT.part-1234abcd-01234-5678-1234abcd",        // a leading zero
      ".F.DAT.part-1234abcd-0-5678-1234abcd",            // no process 0
      ".F.DAT.part-1234abcd-1234-5678",                  // no nonce
      ".F.DAT.part-1234abcd-1234-5678-1234abcd-1",       // one field too many
      ".F.DAT.part-1234abcd-99999999999-5678-1234abcd",  // a pid beyond any
      ".F.DAT.part-1234abcd-1234-56x8-1234abcd",         // not a number
      ".F.DAT.part-1234abcd-1234-5678-1234abcd.txt",     // renamed by somebody
      "",
  };
  for (const char* name : others) EXPECT_FALSE(ParsePartialName(name)) << name;
}

TEST(PartialNames, ALongNameIsShortenedAtACharacterBoundary) {
  std::string base;
  while (base.size() < 250) base += "\xE8\xA1\xA8";  // 表, three bytes in UTF-8
  // The loop stops at 252 bytes, 84 characters of three bytes. The leading dot, the mark and the
  // owner's fields would take that past NAME_MAX, 255 on Linux, so the base has to give way and
  // not the fields the parser needs.
  const std::string name = PartialName(base, 1);
  EXPECT_LE(name.size(), static_cast<size_t>(NAME_MAX));
  EXPECT_TRUE(ParsePartialName(name));
  // Skips the leading dot and ends before the mark, which leaves the part of the base that was
  // kept. A length divisible by three means that no character was split.
  const std::string kept = name.substr(1, name.rfind(".part-") - 1);
  EXPECT_EQ(kept.size() % 3, 0u) << "a character was cut";
  EXPECT_EQ(base.compare(0, kept.size(), kept), 0);
}

class PartialSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = q417::testing::TempPattern("q417-sweep");
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  // lstat() sees a link itself, so a link counts as existing even if the file it names is gone.
  bool Exists(const std::string& name) const {
    struct stat st {};
    return ::lstat(Path(name).c_str(), &st) == 0;
  }
  std::string dir;
};

// Each file differs from the removable one in a single respect, be it owner, machine, form or file
// type, so a wrong removal points at the check that failed.
TEST_F(PartialSweep, RemovesOnlyOurFilesWhoseOwnerIsGone) {
  const ProcessId dead = DeadProcess();
  ASSERT_FALSE(dead.IsNone());
  const std::string deadFile = PartialNameOf("A.TXT", dead);
  const std::string live = PartialNameOf("C.TXT", ProcessId::Self());
  // Same pid as this living process but another start time, as if the kernel had given the pid out
  // again. A check by pid alone would keep the file for good.
  const std::string reused = PartialNameOf("D.TXT", ProcessId{::getpid(), ProcessId::Self().startTime + 1});
  // Flipping one bit gives a tag that is sure to differ from this machine's. The process is dead
  // here, but that says nothing about the same pid elsewhere.
  const std::string otherMachine = PartialNameOf("E.TXT", dead, ThisHostTag() ^ 1);
  const std::string oldForm = ".F.TXT.part841285";
  const std::string deadDirectory = PartialNameOf("G", dead);
  const std::string deadLink = PartialNameOf("H.TXT", dead);
  for (const std::string& name : {deadFile, live, reused, otherMachine, oldForm, std::string("I.TXT")})
    std::ofstream(Path(name)) << "x";
  // The directory and the link carry a dead owner's name, so only their type can spare them.
  ASSERT_EQ(::mkdir(Path(deadDirectory).c_str(), 0700), 0);
  ASSERT_EQ(::symlink("I.TXT", Path(deadLink).c_str()), 0);

  SweepDeadPartials(dir);
  EXPECT_FALSE(Exists(deadFile));
  EXPECT_FALSE(Exists(reused)) << "the pid lives on in another process: the owner is gone";
  EXPECT_TRUE(Exists(live)) << "a download under way";
  EXPECT_TRUE(Exists(otherMachine)) << "its owner may be alive on the other machine";
  EXPECT_TRUE(Exists(oldForm));
  EXPECT_TRUE(Exists(deadDirectory)) << "not a file of ours";
  EXPECT_TRUE(Exists(deadLink)) << "not a file of ours";
  EXPECT_TRUE(Exists("I.TXT"));
  SweepDeadPartials(dir + "/missing");  // nothing to do, nothing breaks
}

TEST_F(PartialSweep, LeavesAnotherUsersFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  const std::string foreign = PartialNameOf("A.TXT", DeadProcess());
  std::ofstream(Path(foreign)) << "x";
  // Root could delete this file and its name belongs to a dead process here, so only the check of
  // the file's user can save it.
  ASSERT_EQ(::chown(Path(foreign).c_str(), 65534, 65534), 0);
  SweepDeadPartials(dir);
  EXPECT_TRUE(Exists(foreign));
}

}  // namespace
}  // namespace q417
