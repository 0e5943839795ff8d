// Pictures our encoder writes come back from our decoder as they went in.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/decode/decode_driver.h"
#include "tests/encode/encode_harness.h"
#include "tests/support/pict_builder.h"

namespace {

TEST(RoundTrip, EncoderOutputDecodesToTheSameRows) {
  const struct {
    const char* name;
    int16_t colourClass;
    int16_t bitsPerPixel;
    uint16_t width;
    uint16_t height;
  } cases[] = {
      {"24-bit 1x1", 3, 24, 1, 1},          {"24-bit 84 wide", 3, 24, 84, 3},
      {"24-bit 8191 wide", 3, 24, 8191, 2}, {"24-bit 8192 wide", 3, 24, 8192, 2},
      {"24-bit 8193 wide", 3, 24, 8193, 2}, {"8-bit 250 wide", 2, 8, 250, 3},
      {"8-bit 251 wide", 2, 8, 251, 3},     {"8-bit 9000 wide", 2, 8, 9000, 2},
      {"4-bit 37 wide", 2, 4, 37, 5},       {"bilevel 37 wide", 1, 1, 37, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t bits = c.colourClass == 3 ? 24 : static_cast<uint32_t>(c.bitsPerPixel);
    const uint32_t rowBytes = (bits * c.width + 7) / 8;
    Bytes rows(static_cast<size_t>(rowBytes) * c.height);
    for (size_t i = 0; i < rows.size(); ++i) {
      rows[i] = static_cast<uint8_t>((i / 7) % 5 == 0 ? 0x33 : i * 131 + i / rowBytes);
    }
    // Pad bits past the width are not part of the picture.
    if (bits * c.width % 8 != 0) {
      const auto keep = static_cast<uint8_t>(0xFF << (8 - bits * c.width % 8));
      for (uint32_t y = 0; y < c.height; ++y) rows[(y + 1) * rowBytes - 1] &= keep;
    }
    Bytes palette(768);
    for (size_t i = 0; i < 256; ++i) {
      palette[3 * i] = static_cast<uint8_t>(i);
      palette[3 * i + 1] = static_cast<uint8_t>(255 - i);
      palette[3 * i + 2] = static_cast<uint8_t>(i * 3);
    }
    if (c.colourClass == 1) palette = {255, 255, 255, 0, 0, 0};

    EncoderSpec spec;
    spec.colourClass = c.colourClass;
    spec.bitsPerPixel = c.bitsPerPixel;
    spec.width = c.width;
    spec.height = c.height;
    spec.ioAtLeast = 65535;
    const Bytes file = EncodePicture(spec, palette, rows);
    ASSERT_FALSE(file.empty()) << "encoding failed";
    const DecodeResult result = DecodePicture(file);
    ASSERT_EQ(result.openStatus, PictStatus::kSuccess)
        << StatusText(result.openStatus) << ": " << ReasonText(result);
    ASSERT_EQ(result.rowsStatus, PictStatus::kSuccess) << StatusText(result.rowsStatus);
    EXPECT_EQ(result.block.width, c.width);
    EXPECT_EQ(result.block.height, c.height);
    EXPECT_EQ(result.block.rowBytes, rowBytes);
    EXPECT_EQ(result.block.colourClass, c.colourClass);
    EXPECT_TRUE(result.rows == rows) << "rows differ";
    if (c.colourClass == 2) {
      const size_t colours = size_t{3} << c.bitsPerPixel;
      EXPECT_TRUE(std::equal(palette.begin(), palette.begin() + static_cast<long>(colours),
                             result.palette.begin()))
          << "palette differs";
    }
  }
}

}  // namespace
