// The clock's packed BCD, the one conversion the console, the command line and the emulator
// share.
#include "common/bcd_clock.h"

#include <gtest/gtest.h>

#include <cstring>

namespace q417 {
namespace {

TEST(BcdClock, EveryTwoDigitValueRoundTrips) {
  for (int value = 0; value <= 99; ++value) {
    const uint8_t bytes[kDateTimeSize] = {ToBcd(value), 0x01, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(bytes[0] >> 4, value / 10) << value;
    EXPECT_EQ(bytes[0] & 0x0F, value % 10) << value;
    const auto fields = DecodeBcdClock(bytes);
    ASSERT_TRUE(fields) << value;
    EXPECT_EQ((*fields)[0], value);
  }
  uint8_t out[kDateTimeSize] = {};
  EncodeBcdClock({99, 12, 31, 23, 59, 58}, out);
  const uint8_t expected[kDateTimeSize] = {0x99, 0x12, 0x31, 0x23, 0x59, 0x58};
  EXPECT_EQ(0, std::memcmp(out, expected, kDateTimeSize));
}

TEST(BcdClock, ANibbleAboveNineInAnyByteIsNoClock) {
  for (int i = 0; i < kDateTimeSize; ++i) {
    for (uint8_t bad : {uint8_t{0x0A}, uint8_t{0xA0}, uint8_t{0xFF}}) {
      uint8_t bytes[kDateTimeSize] = {0x24, 0x01, 0x02, 0x03, 0x04, 0x05};
      bytes[i] = bad;
      EXPECT_FALSE(DecodeBcdClock(bytes)) << "byte " << i << " = " << int{bad};
    }
  }
  // Out of a calendar's range is still BCD: checking dates is the reader's business.
  const uint8_t month99[kDateTimeSize] = {0x24, 0x99, 0x00, 0x00, 0x00, 0x00};
  EXPECT_TRUE(DecodeBcdClock(month99));
}

TEST(BcdClock, ShownCenturyTurnsAfterFifty) {
  struct Case {
    uint8_t year;
    int century;
  };
  for (const Case& c : {Case{0x00, 20}, Case{0x49, 20}, Case{0x50, 20}, Case{0x51, 19}, Case{0x99, 19}, Case{0x4A, 20},
                        Case{0x5A, 19}, Case{0xFF, 19}}) {
    EXPECT_EQ(ShownCentury(c.year), c.century) << std::hex << int{c.year};
  }
}

}  // namespace
}  // namespace q417
