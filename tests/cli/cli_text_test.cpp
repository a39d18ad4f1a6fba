// The command line's own texts and rules, without a device.
#include <gtest/gtest.h>

#include "cli/device_clock_text.h"
#include "cli/device_names.h"
#include "cli/progress_display.h"
#include "cli/tree_transfer.h"

namespace vantrel {
namespace {

TEST(CliText, ProgressLine) {
  EXPECT_EQ(ProgressDisplay::Line("BIG.BIN", 20480, 40960, 20.0), "BIG.BIN  20.0 KiB / 40.0 KiB  50%  1.0 KiB/s  0:20 left");
  EXPECT_EQ(ProgressDisplay::Line("A", 0, 0, 0.0), "A  0 B / 0 B  100%");
  EXPECT_EQ(ProgressDisplay::Line("A", 3 << 20, 6 << 20, 60.0), "A  3.0 MiB / 6.0 MiB  50%  51.2 KiB/s  1:00 left");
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

TEST(CliText, DeviceClock) {
  const uint8_t y2050[6] = {0x50, 0x01, 0x02, 0x03, 0x04, 0x05};
  const uint8_t y1951[6] = {0x51, 0x12, 0x31, 0x23, 0x59, 0x58};
  const uint8_t notBcd[6] = {0x5A, 0x01, 0x02, 0x03, 0x04, 0x05};
  EXPECT_EQ(ClockText(y2050), "2050-01-02 03:04:05");
  EXPECT_EQ(ClockText(y1951), "1951-12-31 23:59:58");
  EXPECT_EQ(ClockText(notBcd), "5A 01 02 03 04 05");
  EXPECT_EQ(ClockFromDigits("991231235958"), std::string("\x99\x12\x31\x23\x59\x58"));
  for (const char* bad : {"", "99123123595", "9912312359580", "99123123595x"})
    EXPECT_FALSE(ClockFromDigits(bad)) << bad;
}

TEST(CliText, DevicePathsTakeEitherSlash) {
  EXPECT_EQ(DevicePath("DIR/SUB/A.TXT"), std::string("DIR\\SUB\\A.TXT"));
  EXPECT_EQ(DevicePath("DIR/表.TXT"), std::string("DIR\\\x95\x5C.TXT"));
  EXPECT_EQ(LastPart("DIR/表.TXT"), "表.TXT");
  EXPECT_EQ(LastPart("\\"), "");
  EXPECT_EQ(JoinDevice("\\", "A"), "\\A");
  EXPECT_EQ(JoinDevice("DIR", "A"), "DIR\\A");
}

}  // namespace
}  // namespace vantrel
