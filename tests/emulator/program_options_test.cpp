// The vantrel-sim command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/program_options.h"
#include "emulator/system_file.h"

namespace vsim {
namespace {

// Checks how command-line words become settings for the server, its device and its faults.
// Accepted lines go through this helper, which starts from default-constructed options, so a field
// not named in the arguments shows its default and Parse({}) yields the defaults themselves.
// Refused lines call ParseProgramOptions directly, because there the return value and the error
// text are what is tested. Nothing is started or opened here: the tests only compare fields.
ProgramOptions Parse(const std::vector<std::string>& args) {
  ProgramOptions options;
  std::string error;
  EXPECT_TRUE(ParseProgramOptions(args, options, &error)) << error;
  return options;
}

TEST(ProgramOptions, DefaultsServeANewPtyWithNoFaults) {
  const ProgramOptions o = Parse({});
  EXPECT_TRUE(o.server.ttyPath.empty());
  EXPECT_TRUE(o.server.linkPath.empty());
  EXPECT_EQ(o.server.device.greetIntervalMs, 500);
  EXPECT_EQ(o.server.paceBaud, 0);
  EXPECT_FALSE(o.verbose);
  EXPECT_FALSE(o.server.faults.silent);
}

TEST(ProgramOptions, LineAndDeviceSettings) {
  // A value may follow as the next argument or after an equals sign; both forms are mixed here on
  // purpose.
  const ProgramOptions o = Parse({"--link", "/tmp/x", "--tty=/dev/ttyS3", "--greet-interval", "50", "--version",
                                  "0105A0B1c2d3e4f5", "--pace", "9600", "--verbose"});
  EXPECT_EQ(o.server.linkPath, "/tmp/x");
  EXPECT_EQ(o.server.ttyPath, "/dev/ttyS3");
  EXPECT_EQ(o.server.device.greetIntervalMs, 50);
  // The version is 16 hex digits in either case, two to a byte and in the order written: "01"
  // gives 0x01 and "c2" gives 0xC2.
  EXPECT_EQ(o.server.device.version, (std::array<uint8_t, 8>{0x01, 0x05, 0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5}));
  EXPECT_EQ(o.server.paceBaud, 9600);
  EXPECT_TRUE(o.verbose);
}

TEST(ProgramOptions, FaultKnobs) {
  // Switches such as --silent and --can-requests take no value, so the argument after them must be
  // read as the next option. Options with values stand between them to show that the two kinds do
  // not disturb each other.
  const ProgramOptions o = Parse({"--silent",
                                  "--nak-requests",
                                  "3",
                                  "--can-requests",
                                  "--corrupt-responses",
                                  "2",
                                  "--split-response",
                                  "5:40",
                                  "--response-delay",
                                  "250",
                                  "--wrong-op",
                                  "9",
                                  "--no-ack-after-answer",
                                  "--stray-before-ack",
                                  "--stray-gap",
                                  "30",
                                  "--crlf-before-ack",
                                  "--status-for",
                                  "7=5",
                                  "--status-for",
                                  "2=2"});
  const Faults& f = o.server.faults;
  EXPECT_TRUE(f.silent);
  EXPECT_EQ(f.nakRequests, 3);
  EXPECT_TRUE(f.canRequests);
  EXPECT_EQ(f.corruptResponses, 2);
  // "5:40" is the chunk size, then the gap in milliseconds.
  EXPECT_EQ(f.splitChunk, 5);
  EXPECT_EQ(f.splitGapMs, 40);
  EXPECT_EQ(f.responseDelayMs, 250);
  EXPECT_EQ(f.wrongOp, 9);
  EXPECT_TRUE(f.noAckAfterAnswer);
  EXPECT_TRUE(f.strayBeforeAck);
  EXPECT_EQ(f.strayGapMs, 30);
  EXPECT_TRUE(f.crlfBeforeAck);
  // --status-for may be repeated and each use adds one entry: "7=5" stores status 5 under key 7. A
  // later use does not discard an earlier one with another key.
  EXPECT_EQ(f.statusFor, (std::map<uint8_t, uint16_t>{{7, 5}, {2, 2}}));
}

TEST(ProgramOptions, DiskSettings) {
  // Defaults are checked beside the set values, so a changed default is noticed even though the
  // options themselves still parse.
  const ProgramOptions defaults = Parse({});
  EXPECT_TRUE(defaults.server.device.hostRoot.empty());
  EXPECT_EQ(defaults.server.device.diskBytes, FlashDisk::kDefaultSizeBytes);
  EXPECT_EQ(defaults.server.device.fillFiles, 0);
  EXPECT_EQ(defaults.server.faults.pageSize, 5);
  EXPECT_FALSE(defaults.server.faults.damagedEntry);

  const ProgramOptions o = Parse({"--root", "/tmp/disk", "--disk-size", "65536", "--fill=250"});
  EXPECT_EQ(o.server.device.hostRoot, "/tmp/disk");
  EXPECT_EQ(o.server.device.diskBytes, 65536u);
  EXPECT_EQ(o.server.device.fillFiles, 250);
}

TEST(ProgramOptions, ListingAndDiskCheckKnobs) {
  const ProgramOptions o = Parse({"--page-size", "3", "--damaged-entry", "6:date", "--chkdsk-finding", "0:\\A.TXT",
                                  "--chkdsk-finding", "3:B:C", "--chkdsk-clusters", "7:65535"});
  const Faults& f = o.server.faults;
  EXPECT_EQ(f.pageSize, 3);
  // ASSERT, because the optional is dereferenced below and must hold a value.
  ASSERT_TRUE(f.damagedEntry);
  EXPECT_EQ(f.damagedEntry->position, 6u);
  EXPECT_EQ(f.damagedEntry->field, EntryField::kDate);
  // ASSERT again, since the indexing below needs both findings to be there.
  ASSERT_EQ(f.checkDisk.findings.size(), 2u);
  EXPECT_EQ(f.checkDisk.findings[0].kind, 0);
  EXPECT_EQ(f.checkDisk.findings[0].name, "\\A.TXT");
  EXPECT_EQ(f.checkDisk.findings[1].kind, 3);
  // Only the first colon separates: "3:B:C" is kind 3 with the name "B:C", so a name may itself
  // contain colons.
  EXPECT_EQ(f.checkDisk.findings[1].name, "B:C");
  EXPECT_EQ(f.checkDisk.destroyedClusters, 7);
  // 65535 is the largest count accepted; the list of bad arguments has 65536 as its neighbour.
  EXPECT_EQ(f.checkDisk.floatingClusters, 65535);
  // The field part may be left out, which selects kAttributes. Position 0 is valid.
  EXPECT_EQ(Parse({"--damaged-entry", "0"}).server.faults.damagedEntry->field, EntryField::kAttributes);
}

TEST(ProgramOptions, DeviceInformationAndTransferKnobs) {
  const ProgramOptions defaults = Parse({});
  EXPECT_EQ(defaults.server.device.power, 3300);
  EXPECT_EQ(defaults.server.device.sysFile, DefaultSystemFile());
  EXPECT_TRUE(defaults.server.device.sysFilePath.empty());
  // An optional, so that "not set" stays distinct from any number, including the -1 used below.
  EXPECT_FALSE(defaults.server.faults.announcedSize);
  EXPECT_FALSE(defaults.server.faults.noStartNak);

  // -42 and -1 begin with a dash but follow an option that wants a value, so they must be taken as
  // values and not as option names.
  const ProgramOptions o = Parse({"--power", "-42", "--sysfile", "/tmp/sys.bin", "--lost-ack-block", "7",
                                  "--corrupt-block=2", "--early-eot-after-block", "3", "--announced-size", "-1",
                                  "--no-start-nak", "--nak-block", "4", "--can-at-block", "5"});
  EXPECT_EQ(o.server.device.power, -42);
  EXPECT_EQ(o.server.device.sysFilePath, "/tmp/sys.bin");
  const Faults& f = o.server.faults;
  EXPECT_EQ(f.lostAckBlock, 7);
  EXPECT_EQ(f.corruptBlock, 2);
  EXPECT_EQ(f.earlyEotAfterBlock, 3);
  EXPECT_EQ(f.announcedSize, -1);
  EXPECT_TRUE(f.noStartNak);
  EXPECT_EQ(f.nakBlock, 4);
  EXPECT_EQ(f.canAtBlock, 5);
  // The largest signed 32-bit value is still accepted. On the other side, -2147483649, one below
  // the smallest, is among the bad arguments.
  EXPECT_EQ(Parse({"--announced-size", "2147483647"}).server.faults.announcedSize, 2147483647);
}

TEST(ProgramOptions, SilenceBabbleAndListingKnobs) {
  const Faults none = Parse({}).server.faults;
  EXPECT_EQ(none.silentAfterBlock, 0);
  EXPECT_EQ(none.babble, Faults::Babble::kNever);
  // Unset by default, unlike silentAfterBlock, whose default is the number 0.
  EXPECT_FALSE(none.claimedEntries);
  EXPECT_FALSE(none.endlessListing);
  const Faults f =
      Parse({"--silent-after-block", "3", "--babble", "after-ack", "--claim-entries=65535", "--endless-listing"})
          .server.faults;
  EXPECT_EQ(f.silentAfterBlock, 3);
  // The words on the command line differ from the enumerator names: "after-ack" selects
  // kAfterRequestAck and "at-start-nak" selects kAtDownloadStart.
  EXPECT_EQ(f.babble, Faults::Babble::kAfterRequestAck);
  EXPECT_EQ(f.claimedEntries, 65535);
  EXPECT_TRUE(f.endlessListing);
  EXPECT_EQ(Parse({"--babble", "at-start-nak"}).server.faults.babble, Faults::Babble::kAtDownloadStart);
}

TEST(ProgramOptions, BadArgumentsAreRefusedWithAReason) {
  // Grouped by kind of mistake: unknown option, missing value, malformed number, value out of
  // range, and a value given to a switch. Many entries sit one step past a limit: 256 for a byte,
  // 65536 for 16 bits, 4294967296 for an unsigned 32-bit size and 2147483648 for a signed one.
  // When a limit changes, change the accepted value in the tests above along with it.
  const std::vector<std::vector<std::string>> bad = {
      {"--frobnicate"},
      {"--link"},
      {"--greet-interval", "0"},
      {"--greet-interval", "12ms"},
      {"--version", "0105"},
      {"--version", "0105XX0000000000"},
      {"--pace", "-1"},
      {"--split-response", "0"},
      {"--split-response", "4:x"},
      {"--wrong-op", "256"},
      {"--status-for", "7"},
      {"--status-for", "7=70000"},
      {"--silent=yes"},
      {"stray"},
      {"--root", ""},
      {"--disk-size", "100"},
      {"--disk-size", "4294967296"},
      {"--fill", "-1"},
      {"--page-size", "0"},
      {"--page-size", "24"},
      {"--damaged-entry", "x"},
      {"--damaged-entry", "1:colour"},
      {"--chkdsk-finding", "NAME"},
      {"--chkdsk-finding", "256:NAME"},
      {"--chkdsk-finding", "1:" + std::string(513, 'N')},
      {"--chkdsk-clusters", "7"},
      {"--chkdsk-clusters", "7:65536"},
      {"--power", "2147483648"},
      {"--power", "3.3"},
      {"--sysfile", ""},
      {"--silent-after-block", "-1"},
      {"--babble", "always"},
      {"--claim-entries", "65536"},
      {"--endless-listing=yes"},
      {"--lost-ack-block", "-1"},
      {"--nak-block", "x"},
      {"--announced-size", "-2147483649"},
      {"--no-start-nak=1"},
  };
  for (const auto& args : bad) {
    SCOPED_TRACE(testing::PrintToString(args));
    // Fresh objects for each case, so an error text left by an earlier case cannot satisfy the
    // check that a reason was given.
    ProgramOptions options;
    std::string error;
    EXPECT_FALSE(ParseProgramOptions(args, options, &error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace vsim
