#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "pict/decode/decode_open.h"
#include "pict/encode/encode_setup.h"
#include "tests/decode/decode_driver.h"
#include "tests/encode/encode_harness.h"
#include "tests/encode/picture_maker.h"
#include "tests/support/image_compare.h"

// The two state records keep `picture` at one offset (the decoder's record
// is the longer: it keeps where the picture is and how its bands continue).
static_assert(offsetof(PictEncodeState, picture) == offsetof(PictDecodeState, picture),
              "picture descriptions at different offsets");

namespace {

struct Kind {
  const char* name;
  int16_t colourClass;
  int16_t bits;
  std::vector<uint16_t> widths;  // across the plain-row, count-width and field limits
};

std::string Describe(const Kind& kind, uint16_t width, uint16_t height, Content content) {
  return std::string(kind.name) + " " + std::to_string(width) + "x" + std::to_string(height) + " " +
         ContentName(content);
}

void ExpectRoundTrip(const TestPicture& p, const std::string& name) {
  SCOPED_TRACE(name);
  const std::vector<uint8_t> file = EncodePicture(p.spec, p.palette, p.rows);
  ASSERT_FALSE(file.empty()) << "encoding failed";
  const DecodeResult decoded = DecodePicture(file);
  ASSERT_EQ(decoded.openStatus, PictStatus::kSuccess)
      << StatusText(decoded.openStatus) << ": " << ReasonText(decoded);
  ASSERT_EQ(decoded.rowsStatus, PictStatus::kSuccess) << StatusText(decoded.rowsStatus);
  EXPECT_EQ(decoded.headerLength, HeaderLength(p.spec));
  EXPECT_EQ(decoded.block.xRes, p.spec.xRes);
  EXPECT_EQ(decoded.block.yRes, p.spec.yRes);
  EXPECT_TRUE(SameImage(RowsAsImage(decoded), p.image));
}

TEST(RoundTrip, EveryKindWidthAndContent) {
  const Kind kinds[] = {
      {"bilevel", kPictClassBilevel, 1, {1, 7, 64, 65, 2000, 2001, 9001}},
      {"4-bit", kPictClassIndexed, 4, {1, 3, 16, 17, 18, 500, 501, 502}},
      {"8-bit", kPictClassIndexed, 8, {1, 2, 8, 9, 200, 201, 250, 251, 9000}},
      {"24-bit", kPictClassDirect, 24, {1, 2, 3, 66, 67, 83, 84, 85, 300, 8191, 8192, 8193}},
  };
  uint32_t seed = 1;
  for (const Kind& kind : kinds) {
    for (uint16_t width : kind.widths) {
      for (Content content : {Content::kFlat, Content::kShortRuns, Content::kNoise}) {
        const uint16_t height = 5;
        ExpectRoundTrip(MakePicture(kind.colourClass, kind.bits, width, height, content, seed++),
                        Describe(kind, width, height, content));
      }
    }
  }
}

TEST(RoundTrip, BilevelPaletteEitherWayRound) {
  for (bool blackFirst : {false, true}) {
    ExpectRoundTrip(MakePicture(kPictClassBilevel, 1, 77, 9, Content::kShortRuns, 3, blackFirst),
                    blackFirst ? "black first" : "white first");
  }
}

TEST(RoundTrip, LargestPicturesTheFormatHolds) {
  // Bounds are signed 16-bit coordinates: 32767 is the widest and tallest.
  // A direct-colour row must fit its 16-bit count even when nothing in it
  // compresses: 21675 pixels at most.
  const struct {
    Kind kind;
    uint16_t width;
  } cases[] = {
      {{"bilevel", kPictClassBilevel, 1, {}}, 32767},
      {{"4-bit", kPictClassIndexed, 4, {}}, 32767},
      {{"8-bit", kPictClassIndexed, 8, {}}, 32767},
      {{"24-bit", kPictClassDirect, 24, {}}, 21675},
  };
  for (const auto& c : cases) {
    for (Content content : {Content::kFlat, Content::kNoise}) {
      ExpectRoundTrip(MakePicture(c.kind.colourClass, c.kind.bits, c.width, 2, content, 11),
                      Describe(c.kind, c.width, 2, content));
    }
    ExpectRoundTrip(MakePicture(c.kind.colourClass, c.kind.bits, 3, 32767, Content::kNoise, 12),
                    Describe(c.kind, 3, 32767, Content::kNoise));
  }
}

TEST(RoundTrip, SmallIoBufferAndManyPieces) {
  TestPicture p = MakePicture(kPictClassIndexed, 8, 16, 700, Content::kNoise, 14);
  p.spec.ioAtLeast = 0;
  p.spec.ioSize = 4096;
  ExpectRoundTrip(p, "8-bit 16x700 noise, 4096-byte I/O buffer");
  TestPicture q = MakePicture(kPictClassDirect, 24, 1500, 40, Content::kShortRuns, 15);
  q.spec.ioAtLeast = 0;
  q.spec.chunkRows = 3;
  ExpectRoundTrip(q, "24-bit 1500x40 short runs, queried I/O buffer, chunks of 3 rows");
}

TEST(RoundTrip, ResolutionsComeBack) {
  TestPicture p = MakePicture(kPictClassDirect, 24, 40, 6, Content::kFlat, 16);
  for (uint16_t dpi : {uint16_t{1}, uint16_t{72}, uint16_t{96}, uint16_t{300}, uint16_t{32767}}) {
    p.spec.xRes = dpi;
    p.spec.yRes = static_cast<uint16_t>(dpi + 1);
    ExpectRoundTrip(p, std::to_string(dpi) + " dpi");
  }
}

}  // namespace
