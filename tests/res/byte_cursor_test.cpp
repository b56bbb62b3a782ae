/*
 * Tests a cursor that reads fixed-size little- and big-endian numbers from a byte vector, along
 * with free helpers that read at an offset and do checked arithmetic. The cursor advances past
 * each value it reads. A read that does not fit returns zero, clears ok() and leaves pos() where
 * it was. After that, every later read also fails. A sub-cursor sees only its own range, and
 * lengths near the 64-bit limit must be refused rather than allowed to wrap.
 */
#include "res/byte_cursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace torvane {
namespace {

TEST(ByteCursor, ReadsLittleAndBigEndianNumbers) {
  // Traced in order: 34 12 gives 0x1234, 78 56 34 12 gives 0x12345678, 00 00 80 3F is 1.0f as a
  // little-endian IEEE single, and 12 34 read big-endian gives 0x1234 again. That uses all 12
  // bytes, so the cursor ends exactly at the end.
  std::vector<std::uint8_t> data{0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F, 0x12, 0x34};
  ByteCursor c(data);
  EXPECT_EQ(c.u16le(), 0x1234);
  EXPECT_EQ(c.u32le(), 0x12345678u);
  EXPECT_EQ(c.f32le(), 1.0f);
  EXPECT_EQ(c.u16be(), 0x1234);
  EXPECT_TRUE(c.ok());
  EXPECT_TRUE(c.at_end());
}

TEST(ByteCursor, ReadPastTheEndFailsAndStaysFailed) {
  std::vector<std::uint8_t> data{1, 2, 3};
  ByteCursor c(data);
  // Four bytes are needed but only three are present, so the read yields zero instead of a partial
  // value.
  EXPECT_EQ(c.u32le(), 0u);
  EXPECT_FALSE(c.ok());
  // Even a read that would fit fails once the cursor has failed.
  EXPECT_EQ(c.u8(), 0);
  EXPECT_EQ(c.pos(), 0u);
}

TEST(ByteCursor, NumbersAtAnOffsetGiveZeroWhenTheyDoNotFit) {
  std::vector<std::uint8_t> b{0x01, 0x02, 0x03};
  EXPECT_EQ(u16le_at(b, 0), 0x0201);
  EXPECT_EQ(u16le_at(b, 1), 0x0302);
  EXPECT_EQ(u32le_at(b, 0), 0u);
  EXPECT_EQ(u16le_at(b, 2), 0);
  // An offset at the 64-bit maximum must not wrap around, when the two bytes are added, into an
  // offset that looks as if it fits.
  EXPECT_EQ(u16le_at(b, std::numeric_limits<std::uint64_t>::max()), 0);
  std::vector<std::uint8_t> one{0x00, 0x00, 0x80, 0x3F};
  EXPECT_EQ(f32le_at(one, 0), 1.0f);
}

TEST(ByteCursor, HugeLengthsNeverWrap) {
  std::vector<std::uint8_t> data(16);
  // The second argument starts the cursor at byte 8, leaving 8 bytes, so no length close to 2^64
  // can be satisfied.
  ByteCursor c(data, 8);
  EXPECT_TRUE(c.bytes(std::numeric_limits<std::uint64_t>::max()).empty());
  EXPECT_FALSE(c.ok());
  EXPECT_FALSE(ByteCursor(data).sub(8, std::numeric_limits<std::uint64_t>::max() - 4).ok());
  // Arguments whose sum would wrap past 2^64 do not fit, while an empty range that ends exactly at
  // the size does.
  EXPECT_FALSE(range_fits(std::numeric_limits<std::uint64_t>::max(), 2, 16));
  EXPECT_TRUE(range_fits(16, 0, 16));
  // 2^40 times 2^30 is 2^70, which needs more than 64 bits, so no value is returned.
  EXPECT_FALSE(checked_mul(std::uint64_t{1} << 40, std::uint64_t{1} << 30).has_value());
  EXPECT_FALSE(checked_add(std::numeric_limits<std::uint64_t>::max(), 1).has_value());
}

TEST(ByteCursor, SubCursorSeesOnlyItsRange) {
  std::vector<std::uint8_t> data{9, 8, 7, 6, 5};
  // sub(1, 2) covers the bytes 8 and 7 only, so the third read fails even though the parent data
  // goes on.
  ByteCursor sub = ByteCursor(data).sub(1, 2);
  EXPECT_EQ(sub.u8(), 8);
  EXPECT_EQ(sub.u8(), 7);
  EXPECT_EQ(sub.u8(), 0);
  EXPECT_FALSE(sub.ok());
}

TEST(ByteCursor, UntilZeroNeedsTheTerminator) {
  std::vector<std::uint8_t> data{'a', 'b', 0, 'c'};
  ByteCursor c(data);
  // The two bytes before the zero are returned without the terminator, and the cursor moves past
  // the zero, so the next read gives 'c'.
  EXPECT_EQ(c.until_zero(10).size(), 2u);
  EXPECT_EQ(c.u8(), 'c');
  ByteCursor d(data, 3);
  EXPECT_TRUE(d.until_zero(10).empty());
  EXPECT_FALSE(d.ok());
}

}  // namespace
}  // namespace torvane
