// The command line's own texts and rules, without a device.
#include <gtest/gtest.h>

#include <algorithm>

#include "q417tov32.h"

#include "cli/device_clock_text.h"
#include "cli/device_names.h"
#include "cli/exit_status.h"
#include "cli/link_recovery.h"
#include "cli/listing_bounds.h"
#include "cli/name_escaping.h"
#include "cli/progress_display.h"
#include "cli/tree_progress.h"
#include "cli/tree_transfer.h"

namespace vantrel {
namespace {

// Rate is bytes done over elapsed seconds and time left is the remaining bytes at that rate: 20480
// bytes in 20 s give 1.0 KiB/s, so the other 20480 need 0:20.
TEST(CliText, ProgressLine) {
  EXPECT_EQ(ProgressDisplay::Line("BIG.BIN", 20480, 40960, 20.0),
            "BIG.BIN  20.0 KiB / 40.0 KiB  50%  1.0 KiB/s  0:20 left");
  // With nothing to transfer the share is 100% instead of a division by zero, and the rate and
  // time left are dropped.
  EXPECT_EQ(ProgressDisplay::Line("A", 0, 0, 0.0), "A  0 B / 0 B  100%");
  EXPECT_EQ(ProgressDisplay::Line("A", 3 << 20, 6 << 20, 60.0), "A  3.0 MiB / 6.0 MiB  50%  51.2 KiB/s  1:00 left");
  EXPECT_EQ(TreeProgress::Line(3, 12, 20480, 40960, 20.0),
            "3/12 files  20.0 KiB / 40.0 KiB  50%  1.0 KiB/s  0:20 left");
  EXPECT_EQ(TreeProgress::Line(0, 0, 0, 0, 0.0), "0/0 files  0 B / 0 B  100%");
}

// Scripts read these statuses, and the codes are the library's ABI: both as numbers.
TEST(CliText, ExitStatusOfEachResultCode) {
  struct Row {
    int32_t code;
    int status;
  };
  // Positive results end as 1, while negative ones are sorted into classes: -1, -7 and -1000 share
  // 3, and -2 and -4 fall back to 1. 130 follows the shell convention of 128 plus the number of
  // SIGINT.
  for (const Row& row : {Row{0, 0}, Row{2, 1}, Row{5, 1}, Row{16, 1}, Row{-1, 3}, Row{-5, 4}, Row{-6, 5}, Row{-16, 6},
                         Row{-3, 130}, Row{-2, 1}, Row{-4, 1}, Row{-7, 3}, Row{-1000, 3}}) {
    EXPECT_EQ(ExitStatusFor(row.code), row.status) << row.code;
  }
}

TEST(CliText, ExcludePatternsMatchNameOrPathIgnoringCase) {
  const std::vector<std::string> patterns = {"*.tmp", "LOGS/*", "CACHE"};
  struct Row {
    const char* path;
    bool excluded;
  };
  for (const Row& row : {Row{"A.TMP", true}, Row{"SUB/B.TMP", true}, Row{"LOGS/X.TXT", true},
                         Row{"SUB/LOGS/X.TXT", false}, Row{"SUB/CACHE", true}, Row{"A.TXT", false}}) {
    EXPECT_EQ(Excluded(patterns, row.path), row.excluded) << row.path;
  }
}

// Each byte holds two decimal digits, and the two-digit year falls in a window from 1951 to 2050:
// 0x50 reads as 2050, 0x51 as 1951. One byte with a digit above 9, such as 0x5A, makes the whole
// clock print as raw hex.
TEST(CliText, DeviceClock) {
  const uint8_t y2050[6] = {0x50, 0x01, 0x02, 0x03, 0x04, 0x05};
  const uint8_t y1951[6] = {0x51, 0x12, 0x31, 0x23, 0x59, 0x58};
  const uint8_t notBcd[6] = {0x5A, 0x01, 0x02, 0x03, 0x04, 0x05};
  EXPECT_EQ(ClockText(y2050), "2050-01-02 03:04:05");
  EXPECT_EQ(ClockText(y1951), "1951-12-31 23:59:58");
  EXPECT_EQ(ClockText(notBcd), "5A 01 02 03 04 05");
}

TEST(CliText, ClockSetTakesWhatTimePrintsAndRefusesTimesThatDoNotExist) {
  struct Row {
    const char* text;
    // Empty means the text is refused.
    std::optional<std::string> bcd;
  };
  // Years outside 1951 to 2050 are refused because two digits would bring them back as another
  // year: 1950 would be stored as 0x50 and read as 2050. Values with zero bytes carry an explicit
  // length of 6, since a string built from the bare literal would stop at the first zero.
  const std::vector<Row> rows = {
      {"991231235958", std::string("\x99\x12\x31\x23\x59\x58")},
      {"1999-12-31 23:59:58", std::string("\x99\x12\x31\x23\x59\x58")},
      {"2050-01-02 03:04:05", std::string("\x50\x01\x02\x03\x04\x05")},
      {"2024-02-29 00:00:00", std::string("\x24\x02\x29\x00\x00\x00", 6)},
      {"000229000000", std::string("\x00\x02\x29\x00\x00\x00", 6)},  // 2000 was a leap year
      {"2023-02-29 00:00:00", std::nullopt},
      {"2100-02-28 00:00:00", std::nullopt},  // shown as 2000: another year
      {"1950-06-01 00:00:00", std::nullopt},
      {"2024-04-31 12:00:00", std::nullopt},
      {"2024-13-01 12:00:00", std::nullopt},
      {"2024-00-01 12:00:00", std::nullopt},
      {"2024-01-00 12:00:00", std::nullopt},
      {"2024-01-01 24:00:00", std::nullopt},
      {"2024-01-01 23:60:00", std::nullopt},
      {"2024-01-01 23:59:60", std::nullopt},
      {"990230120000", std::nullopt},
      {"2024-01-01T12:00:00", std::nullopt},
      {"2024-1-01 12:00:00", std::nullopt},
      {"", std::nullopt},
      {"99123123595", std::nullopt},
      {"9912312359580", std::nullopt},
      {"99123123595x", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(ClockFromText(row.text), row.bcd) << row.text;
}

TEST(CliText, DevicePathsTakeEitherSlash) {
  EXPECT_EQ(DevicePath("DIR/SUB/A.TXT"), std::string("DIR\\SUB\\A.TXT"));
  // In CP932 the second byte of 表 is 0x5C, the same as a backslash. Separators therefore have to
  // be found in characters, before encoding; a search through the encoded bytes would cut this
  // name in two.
  EXPECT_EQ(DevicePath("DIR/表.TXT"), std::string("DIR\\\x95\x5C.TXT"));
  EXPECT_EQ(LastPart("DIR/表.TXT"), "表.TXT");
  EXPECT_EQ(LastPart("\\"), "");
  // The root already ends in a separator, so joining adds none there, while DIR gets one.
  EXPECT_EQ(JoinDevice("\\", "A"), "\\A");
  EXPECT_EQ(JoinDevice("DIR", "A"), "DIR\\A");
}

TEST(CliText, ControlCharactersAreEscaped) {
  struct Row {
    std::string in;
    std::string out;
  };
  // Controls with a C letter escape use it, and other bytes become three octal digits each, so
  // 0x9B is \233. Malformed UTF-8 is escaped byte by byte. Backslashes pass unchanged, so the
  // result is for display and cannot be turned back into the name. The C1 literal is split because
  // a hex escape would swallow the digits 31 after it.
  const Row rows[] = {
      {"PLAIN.TXT", "PLAIN.TXT"},
      {"\\SUB\\表.DAT", "\\SUB\\表.DAT"},  // backslashes and CJK stay as they are
      {"\x1B]0;PWN\x07", "\\033]0;PWN\\a"},
      {"\x1B[2J", "\\033[2J"},
      {"A\nB\rC\tD\bE\fF\vG", "A\\nB\\rC\\tD\\bE\\fF\\vG"},
      {std::string("A\0B", 3), "A\\000B"},
      {"DEL\x7F", "DEL\\177"},
      {"\xC2\x9B"
       "31m",
       "\\302\\23331m"},                    // C1 CSI, as a UTF-8 terminal may take it
      {"\xC2\xA0", "\xC2\xA0"},             // no-break space: printable
      {"\xFF\xFE", "\\377\\376"},           // not UTF-8 at all
      {"\xE8\xA1", "\\350\\241"},           // a character cut short
      {"\xC0\xAF", "\\300\\257"},           // an overlong '/'
      {"\xED\xA0\x80", "\\355\\240\\200"},  // a surrogate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(EscapedText(row.in), row.out) << row.in;
    // The predicate has to agree with the escaper: true exactly when escaping would change the
    // text.
    EXPECT_EQ(NeedsEscaping(row.in), row.in != row.out) << row.in;
  }
}

// A listing buffer of `slots` entries of which the first `written` were stored.
std::vector<uint8_t> Listed(int32_t slots, int32_t written) {
  std::vector<uint8_t> room = ListingRoom(slots);
  // JudgeListing gets no count of stored entries, just the buffer, so it must tell these bytes
  // from the untouched rest. `written` may not exceed the slots made, or the fill runs past the
  // end.
  std::fill(room.begin(), room.begin() + written * Q417_DIR_ENTRY_SIZE, 0x20);
  return room;
}

TEST(CliText, ListingCountsAreBoundedByTheRoomAndWhatWasWritten) {
  struct Row {
    const char* what;
    int32_t count, slots, written;
    int attempt;
    ListingVerdict::Kind kind;
    int32_t verdictSlots;
  };
  // A count that fits the room and was really written is used. A larger one, up to the directory
  // limit, asks for a new listing with that many slots: 300 against 256 gives 300. Attempts count
  // from 0, so at kMaxListingAttempts - 1 a listing that still outgrows its room is refused
  // instead of repeated.
  const Row rows[] = {
      {"all there", 3, 256, 3, 0, ListingVerdict::kUse, 3},
      {"empty", 0, 256, 0, 0, ListingVerdict::kUse, 0},
      {"exactly full", 256, 256, 256, 0, ListingVerdict::kUse, 256},
      {"larger: list again", 300, 256, 256, 0, ListingVerdict::kRelist, 300},
      {"the largest directory", kMaxDirectoryEntries, 256, 256, 0, ListingVerdict::kRelist, kMaxDirectoryEntries},
      {"more than a directory holds", kMaxDirectoryEntries + 1, 256, 256, 0, ListingVerdict::kRefuse, 0},
      {"the 47 GB claim", 2147450880, 256, 256, 0, ListingVerdict::kRefuse, 0},
      {"negative", -65536, 256, 0, 0, ListingVerdict::kRefuse, 0},
      {"claims more than it sent", 65535, 65535, 1, 1, ListingVerdict::kRefuse, 0},
      {"grows on every listing", 400, 300, 300, kMaxListingAttempts - 1, ListingVerdict::kRefuse, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const ListingVerdict verdict = JudgeListing(row.count, Listed(row.slots, row.written), row.attempt);
    EXPECT_EQ(verdict.kind, row.kind);
    // A refusal promises nothing about slots, so they are compared just for the other two kinds.
    if (row.kind != ListingVerdict::kRefuse) {
      EXPECT_EQ(verdict.slots, row.verdictSlots);
    }
    EXPECT_EQ(verdict.problem.empty(), row.kind != ListingVerdict::kRefuse) << verdict.problem;
  }
  EXPECT_EQ(JudgeListing(65535, Listed(65535, 1), 1).problem, "the device claims 65535 entries and sent 1");
  // Room is never made for more than a directory holds, whatever is asked.
  EXPECT_EQ(ListingRoom(INT32_MAX).size(), static_cast<size_t>(kMaxDirectoryEntries) * Q417_DIR_ENTRY_SIZE);
  // A negative count gives an empty buffer; converted straight to an unsigned size, -5 would ask
  // for an enormous one.
  EXPECT_TRUE(ListingRoom(-5).empty());
}

TEST(CliText, NegotiationWaits) {
  struct Row {
    std::optional<int> timeout;
    int32_t first, end, second;
    // The default lets rows without a configured greet-wait leave it out.
    std::optional<int> greetWait = std::nullopt;
  };
  // A nonzero --timeout caps the first two waits at 3 and 2 and is the last wait in full, so 1
  // gives 1, 1, 1 and 30 gives 3, 2, 30. A greet-wait of 20 loses the 5 s already spent and leaves
  // 15, but 4 is too short for that and is used whole.
  const Row rows[] = {
      {std::nullopt, 3, 2, 5},  // the old 10 s in all
      {1, 1, 1, 1},
      {2, 2, 2, 2},
      {30, 3, 2, 30},
      {0, 3, 2, 0},                  // no limit: only the last wait is unlimited
      {std::nullopt, 3, 2, 15, 20},  // the config's greet-wait is the whole wait
      {std::nullopt, 3, 2, 4, 4},
      {5, 3, 2, 5, 20},  // --timeout wins
  };
  for (const Row& row : rows) {
    const NegotiationWaits waits = WaitsFor(row.timeout, row.greetWait);
    // -1 labels a row without a timeout, as 0 is a real setting.
    EXPECT_EQ(waits.firstGreeting, row.first) << row.timeout.value_or(-1);
    EXPECT_EQ(waits.endLeftLink, row.end) << row.timeout.value_or(-1);
    EXPECT_EQ(waits.secondGreeting, row.second) << row.timeout.value_or(-1);
  }
}

TEST(CliText, JsonStringsStayJsonWhateverTheNameHolds) {
  struct Row {
    std::string utf8;
    std::string json;
  };
  const std::vector<Row> rows = {
      {"A.TXT", "\"A.TXT\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"x\ny\033", "\"x\\u000ay\\u001b\""},
      {"\xE3\x82\xBD", "\"\xE3\x82\xBD\""},  // a decoded CP932 character stays as it is
      {"\xC2\x9B", "\"\\u009b\""},           // a C1 control
      {"\xFF"
       "A",
       "\"\\ufffdA\""},                      // no UTF-8
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},  // an undecodable byte's replacement
  };
  for (const Row& row : rows) EXPECT_EQ(JsonString(row.utf8), row.json) << row.utf8;
}

}  // namespace
}  // namespace vantrel
