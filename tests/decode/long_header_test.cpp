// Headers of any length: comments before the pixel opcode that run past the
// first 4096 bytes, and the widest direct rows.
#include <gtest/gtest.h>

#include "tests/decode/decode_driver.h"
#include "tests/support/image_compare.h"
#include "tests/support/pict_builder.h"

namespace {

RgbImage ExpectedIndexed(uint32_t width, uint32_t height, uint32_t colours) {
  RgbImage image{width, height, {}};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t grey = TestIndex(x, y, colours) * 255 / (colours - 1);
      image.pixels.insert(image.pixels.end(),
                          {static_cast<uint8_t>(grey), static_cast<uint8_t>(grey ^ 0x5A),
                           static_cast<uint8_t>(255 - grey)});
    }
  }
  return image;
}

RgbImage ExpectedDirect(uint32_t width, uint32_t height) {
  RgbImage image{width, height, {}};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      for (uint32_t c = 0; c < 3; ++c) image.pixels.push_back(TestComponent(x, y, c));
    }
  }
  return image;
}

// Long comments (6 bytes each besides their data) that move the end of a
// header of `base` bytes to `target`.
std::vector<uint32_t> CommentsFor(uint32_t base, uint32_t target) {
  std::vector<uint32_t> lengths;
  uint32_t remaining = target - base;
  while (remaining > 30006) {
    lengths.push_back(30000);
    remaining -= 30006;
  }
  lengths.push_back(remaining - 6);
  return lengths;
}

const DecodeOptions kModes[] = {
    DecodeOptions{},         // all at once
    DecodeOptions{1},        // one byte a read
    DecodeOptions{13},       // a few bytes a read
    DecodeOptions{0, 0, 1},  // one row a call, the I/O buffer of the open
};

// Header ends: 564 bytes of the usual opcodes, then the pixel opcode's
// record.
constexpr uint32_t kIndexed16Base = 564 + 74 + 8 * 16;
constexpr uint32_t kIndexed256Base = 564 + 74 + 8 * 256;
constexpr uint32_t kDirectBase = 564 + 70;
constexpr uint32_t kDirectOddRegionBase = 564 + 70 + 11;

TEST(LongHeader, PixelDataAfterAnyNumberOfBuffers) {
  const struct {
    const char* name;
    bool direct;
    uint32_t colours;      // indexed
    uint32_t regionBytes;  // direct: 0 for DirectBitsRect
    uint32_t base;
    uint32_t pixelsAt;
  } cases[] = {
      {"24-bit at 4095", true, 0, 11, kDirectOddRegionBase, 4095},
      {"24-bit at 4096", true, 0, 0, kDirectBase, 4096},
      {"24-bit at 4097", true, 0, 11, kDirectOddRegionBase, 4097},
      {"24-bit at 8193", true, 0, 11, kDirectOddRegionBase, 8193},
      {"24-bit at 70001, three comments", true, 0, 11, kDirectOddRegionBase, 70001},
      // Opcodes start on even offsets, so an 8-bit picture's pixels do too.
      {"8-bit at 4094", false, 16, 0, kIndexed16Base, 4094},
      {"8-bit at 4096", false, 16, 0, kIndexed16Base, 4096},
      {"8-bit at 4098", false, 16, 0, kIndexed16Base, 4098},
      {"8-bit at 8194", false, 16, 0, kIndexed16Base, 8194},
      {"8-bit at 70000, three comments", false, 16, 0, kIndexed16Base, 70000},
      // The pixel map and its 256 colours straddle the end of the first read.
      {"8-bit, colour table across 4096", false, 256, 0, kIndexed256Base, 3500 + 2122},
  };
  for (const auto& c : cases) {
    const std::vector<uint32_t> comments = CommentsFor(c.base, c.pixelsAt);
    const uint32_t width = 37;
    const uint32_t height = 5;
    const Bytes file = c.direct ? Direct32Picture(width, height, comments, c.regionBytes)
                                : Indexed8Picture(width, height, c.colours, comments);
    const RgbImage want =
        c.direct ? ExpectedDirect(width, height) : ExpectedIndexed(width, height, c.colours);
    for (const DecodeOptions& mode : kModes) {
      SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(mode.maxChunk) +
                   ", rows of " + std::to_string(mode.rowBufferLimit));
      const DecodeResult result = DecodePicture(file, mode);
      ASSERT_EQ(result.openStatus, PictStatus::kSuccess)
          << StatusText(result.openStatus) << ": " << ReasonText(result);
      EXPECT_EQ(result.headerLength, c.pixelsAt);
      ASSERT_EQ(result.rowsStatus, PictStatus::kSuccess) << StatusText(result.rowsStatus);
      EXPECT_TRUE(SameImage(RowsAsImage(result), want));
    }
  }
}

TEST(LongHeader, ManySmallOpcodesAcrossBuffers) {
  PictureBuilder picture;
  picture.Header(72, 0, 0, 2, 8);
  for (int i = 0; i < 900; ++i) picture.Word(0x00A0).Word(static_cast<uint32_t>(i)).LongComment(3);
  const uint32_t pixelOpcode = picture.size();
  picture.Word(0x009A).Long(0).Word(0x8000 | 32).PixMap(2, 8, 16, 32, 3, 8).SourceDestMode(2, 8);
  for (int y = 0; y < 2; ++y) picture.PackedRow({0xE9, 0x42}, false);  // 24 bytes of 0x42
  const Bytes file = picture.End().bytes;
  for (const DecodeOptions& mode : kModes) {
    const DecodeResult result = DecodePicture(file, mode);
    ASSERT_EQ(result.openStatus, PictStatus::kSuccess);
    EXPECT_EQ(result.headerLength, pixelOpcode + 70);
    ASSERT_EQ(result.rowsStatus, PictStatus::kSuccess);
    EXPECT_EQ(result.rows, Bytes(48, 0x42));
  }
}

TEST(LongHeader, CommentCutOffByTheEndOfTheFile) {
  const Bytes file = Direct32Picture(8, 2, {20000});
  for (const uint32_t cut : {4096u, 4097u, 9000u, 634u + 6 + 19999}) {
    for (const DecodeOptions& mode : kModes) {
      const DecodeResult result = DecodePicture(Bytes(file.begin(), file.begin() + cut), mode);
      EXPECT_EQ(result.openStatus, PictStatus::kDataFailure) << "cut at " << cut;
    }
  }
}

// 4 x 8192 = 32768 does not fit the 15-bit row-bytes field: the row is its
// three planes, whatever the field says.
TEST(LongHeader, WidestDirectRows) {
  for (const uint32_t width : {8191u, 8192u, 8193u}) {
    const DecodeResult result = DecodePicture(Direct32Picture(width, 3));
    ASSERT_EQ(result.openStatus, PictStatus::kSuccess) << width;
    EXPECT_EQ(result.block.rowBytes, 3 * width);
    ASSERT_EQ(result.rowsStatus, PictStatus::kSuccess) << width;
    EXPECT_TRUE(SameImage(RowsAsImage(result), ExpectedDirect(width, 3))) << width;
  }
}

}  // namespace
