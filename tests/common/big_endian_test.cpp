#include "pict/common/big_endian.h"

#include <gtest/gtest.h>

TEST(BigEndian, SixteenBitFields) {
  const uint8_t bytes[] = {0x81, 0x90};
  EXPECT_EQ(ReadBE16(bytes), 0x8190);
  uint8_t out[2];
  WriteBE16(0x12345, out);
  EXPECT_EQ(out[0], 0x23);
  EXPECT_EQ(out[1], 0x45);
}

TEST(BigEndian, ResolutionFieldsKeepWholePartInLowHalf) {
  const struct {
    uint8_t bytes[4];
    uint16_t low;
  } cases[] = {{{0x00, 0x48, 0x00, 0x00}, 72},
               {{0x00, 0x48, 0x80, 0x00}, 72},
               {{0x00, 0x96, 0x00, 0x00}, 150},
               {{0xFF, 0xFE, 0x00, 0x00}, 0xFFFE}};
  for (const auto& c : cases) {
    EXPECT_EQ(ReadBE32(c.bytes) & 0xFFFF, c.low);
  }
  uint8_t out[4];
  WriteBE32(150, out);
  EXPECT_EQ(out[0], 0x00);
  EXPECT_EQ(out[1], 0x96);
  EXPECT_EQ(out[2], 0x00);
  EXPECT_EQ(out[3], 0x00);
  WriteBE32(200u << 16 | 72u, out);
  EXPECT_EQ(ReadBE32(out) & 0xFFFF, 72u);
}
