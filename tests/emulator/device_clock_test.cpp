// The device's clock: its BCD form, setting and reading it over the link, and that it runs
// with the device's time and stamps what the device makes.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>

#include "emulator/bcd_date_time.h"
#include "emulator/device_clock.h"
#include "emulator/reply.h"
#include "request_driver.h"

namespace vsim::test {
namespace {

using namespace status;

// Tests the clock from the inside out: the six BCD bytes alone, then DeviceClock, then a whole
// device that is set and read by requests and dates its disk entries. Device time is passed in as
// milliseconds, so a year goes by without waiting; only the default start is held against the
// host's real clock. The power reading is tested here as well, for its sign and byte order.
struct BcdCase {
  Bytes bytes;
  std::optional<CalendarTime> time;
};

// Two-digit years form a window from 1980 to 2079: 0x80 to 0x99 decode to 19xx and 0x00 to 0x79 to
// 20xx. The rows sit on both edges of the window and just outside each field's range.
TEST(BcdDateTime, RealDatesAndTimesOnlyWithTheYearsOfTheClock) {
  const BcdCase cases[] = {
      {{0x98, 0x10, 0x29, 0x07, 0x44, 0x17}, CalendarTime{1998, 10, 29, 7, 44, 17}},
      {{0x00, 0x01, 0x01, 0x00, 0x00, 0x00}, CalendarTime{2000, 1, 1, 0, 0, 0}},
      {{0x80, 0x01, 0x01, 0x00, 0x00, 0x00}, CalendarTime{1980, 1, 1, 0, 0, 0}},
      {{0x79, 0x12, 0x31, 0x23, 0x59, 0x59}, CalendarTime{2079, 12, 31, 23, 59, 59}},
      {{0x00, 0x02, 0x29, 0x12, 0x00, 0x00}, CalendarTime{2000, 2, 29, 12, 0, 0}},
      {{0x96, 0x02, 0x29, 0x12, 0x00, 0x00}, CalendarTime{1996, 2, 29, 12, 0, 0}},
      {{0x99, 0x02, 0x29, 0x12, 0x00, 0x00}, std::nullopt},  // 1999 is no leap year
      {{0x24, 0x04, 0x31, 0x00, 0x00, 0x00}, std::nullopt},
      {{0x24, 0x00, 0x10, 0x00, 0x00, 0x00}, std::nullopt},
      {{0x24, 0x13, 0x10, 0x00, 0x00, 0x00}, std::nullopt},
      {{0x24, 0x01, 0x00, 0x00, 0x00, 0x00}, std::nullopt},
      {{0x24, 0x01, 0x01, 0x24, 0x00, 0x00}, std::nullopt},
      {{0x24, 0x01, 0x01, 0x00, 0x60, 0x00}, std::nullopt},
      {{0x24, 0x01, 0x01, 0x00, 0x00, 0x60}, std::nullopt},
      {{0x9A, 0x01, 0x01, 0x00, 0x00, 0x00}, std::nullopt},  // not a digit
      {{0xA5, 0x01, 0x01, 0x00, 0x00, 0x00}, std::nullopt},  // a tens digit above 9 in the year
      {{0x24, 0x0A, 0x01, 0x00, 0x00, 0x00}, std::nullopt},
      {{0x24, 0x01, 0x01, 0x00, 0x00, 0xF0}, std::nullopt},
  };
  for (const BcdCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const std::optional<CalendarTime> t = DecodeBcdDateTime(c.bytes.data());
    // ASSERT leaves the test on a mismatch, so the dereference of c.time below cannot meet an
    // empty optional.
    ASSERT_EQ(t.has_value(), c.time.has_value());
    if (!t) continue;
    EXPECT_EQ(*t, *c.time);
    // Encoding has to give back the same bytes; the window spans just a hundred years, so dropping
    // the century loses nothing.
    Bytes back(6);
    EncodeBcdDateTime(*t, back.data());
    EXPECT_EQ(back, c.bytes);
  }
}

TEST(DeviceClockRuns, WholeSecondsFromTheLastSettingAcrossDaysYearsAndTheCentury) {
  struct Case {
    CalendarTime set;
    int64_t afterMs;
    CalendarTime reads;
  } cases[] = {
      {{1998, 10, 29, 7, 44, 17}, 999, {1998, 10, 29, 7, 44, 17}},
      {{1998, 10, 29, 7, 44, 17}, 61500, {1998, 10, 29, 7, 45, 18}},
      {{1999, 12, 31, 23, 59, 59}, 1000, {2000, 1, 1, 0, 0, 0}},
      {{2000, 2, 28, 23, 59, 59}, 1000, {2000, 2, 29, 0, 0, 0}},
      {{2079, 12, 31, 23, 59, 59}, 1000, {1980, 1, 1, 0, 0, 0}},  // 79 runs into 80
      {{2024, 3, 1, 0, 0, 0}, 86400000LL * 365, {2025, 3, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.afterMs);
    DeviceClock clock;
    // Advance takes an absolute device time. Starting at 5000 shows that seconds count from the
    // setting: 61500 ms after it, 07:44:17 reads 07:45:18, with the half second dropped.
    clock.Advance(5000);
    clock.Set(c.set);
    clock.Advance(5000 + c.afterMs);
    EXPECT_EQ(clock.Now(), c.reads);
  }
}

class ClockRequests : public testing::Test {
 protected:
  Bytes GetTime() {
    const Response r = d.Send(q417::OP_GTIME, 0);
    // EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value; the
    // payload is returned even when the status is wrong.
    EXPECT_EQ(r.status, kOk);
    return r.payload;
  }
  RequestDriver d;
};

TEST_F(ClockRequests, SetTimeIsReadBackAndRunsOn) {
  const Bytes set = {0x98, 0x10, 0x29, 0x07, 0x44, 0x17};
  EXPECT_EQ(d.Send(q417::OP_STIME, 0, set).status, kOk);
  EXPECT_EQ(GetTime(), set);
  // 2500 ms take the seconds from 17 to 19; the remaining half second does not show.
  d.Wait(2500);
  EXPECT_EQ(GetTime(), (Bytes{0x98, 0x10, 0x29, 0x07, 0x44, 0x19}));
}

TEST_F(ClockRequests, BadSettingIsInvalidDataAndLeavesTheClockAlone) {
  const Bytes good = {0x00, 0x01, 0x01, 0x00, 0x00, 0x00};
  ASSERT_EQ(d.Send(q417::OP_STIME, 0, good).status, kOk);
  const Bytes cases[] = {
      {0x9A, 0x13, 0x45, 0x25, 0x61, 0x99},
      {0x99, 0x02, 0x30, 0x00, 0x00, 0x00},
      {0x00, 0x01, 0x01, 0x00, 0x00},
      {0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00},
      {},
  };
  for (const Bytes& bad : cases) {
    SCOPED_TRACE(testing::PrintToString(bad));
    EXPECT_EQ(d.Send(q417::OP_STIME, 0, bad).status, kInvalidData);
    // Every round must read midnight again, so a refused setting may change neither the fields nor
    // the moment they count from.
    EXPECT_EQ(GetTime(), good);
  }
}

TEST(ClockStart, DefaultIsTheHostsLocalTime) {
  DeviceHarness h;
  const time_t now = time(nullptr);
  tm local{};
  ASSERT_TRUE(localtime_r(&now, &local));
  const Bytes out = h.Feed(q417::FramePacket(q417::OP_GTIME, 0, nullptr, 0), 10);
  ASSERT_EQ(out.size(), 1u + 13u);
  // Skips the ACK, four header bytes and two status bytes: 1 + 4 + 2 = 7. The six BCD bytes and
  // the checksum complete the 13-byte packet.
  const std::optional<CalendarTime> t = DecodeBcdDateTime(&out[7]);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->year % 100, (local.tm_year + 1900) % 100);
  EXPECT_EQ(t->month, local.tm_mon + 1);
  // Seconds apart at most, unless the test runs across midnight.
  const int hostSeconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  EXPECT_NEAR(t->hour * 3600 + t->minute * 60 + t->second, hostSeconds, 5);
}

TEST(ClockStamps, NewDirectoriesAndFilledFilesTakeTheDevicesTime) {
  DeviceOptions options;
  options.clockStart = CalendarTime{1998, 10, 29, 7, 44, 17};
  options.fillFiles = 1;
  DeviceHarness h(options);
  // Packed date with years from 1980, months times 32 and days: 9216 + 320 + 29 = 9565. The packed
  // time counts seconds in pairs, so 17 becomes 8.
  const uint16_t startDate = (1998 - 1980) * 512 + 10 * 32 + 29;
  const auto filled = h.device.State().disk.Stat("\\FL000001.DAT");
  ASSERT_TRUE(filled);
  EXPECT_EQ(filled->date, startDate);
  EXPECT_EQ(filled->time, 7 * 2048 + 44 * 32 + 8);

  // At 3000 ms the clock stands at 07:44:20, which the packed time holds as 20 / 2 = 10.
  h.Feed(q417::FramePacket(q417::OP_MKDIR, 0, reinterpret_cast<const uint8_t*>("NEW"), 3), 3000);
  const auto made = h.device.State().disk.Stat("\\NEW");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->date, startDate);
  EXPECT_EQ(made->time, 7 * 2048 + 44 * 32 + 10) << "two seconds later";
}

TEST(Power, ReadingIsSignedLittleEndianAndSettable) {
  DeviceOptions options;
  options.power = -5;
  RequestDriver d(options);
  // -5 is 0xFFFFFFFB, sent lowest byte first.
  EXPECT_EQ(d.Send(q417::OP_GPOWER, 0).payload, (Bytes{0xFB, 0xFF, 0xFF, 0xFF}));
  d.h.device.State().power = 0x12345678;
  EXPECT_EQ(d.Send(q417::OP_GPOWER, 0).payload, (Bytes{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(d.Send(q417::OP_GPOWER, 0, {0}).status, kInvalidData);
}

}  // namespace
}  // namespace vsim::test
