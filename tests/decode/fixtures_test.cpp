// Every picture made by the common writers, decoded as the plug-in asks
// (flags 8, palette as triples) and compared with its reference pixels.
#include <gtest/gtest.h>

#include "platform/images/image_decoders.h"
#include "tests/decode/decode_driver.h"
#include "tests/support/image_compare.h"

namespace {

// The system's decoders, as the plug-in hands them to the codec.
const PictImageDecoder* SystemDecoders() {
  static PictImageDecoder decoders{};
  if (decoders.start == nullptr) PlatImageDecoders(&decoders);
  return &decoders;
}

struct ReadingMode {
  const char* name;
  DecodeOptions options;
};

// The same rows whatever the reads return and however many rows a call
// makes: every refill and leftover path is taken by some mode.
const ReadingMode kModes[] = {
    {"all at once", DecodeOptions{}},
    {"one byte a read", DecodeOptions{1}},
    {"13 bytes a read", DecodeOptions{13}},
    {"one row a call, small I/O buffer", DecodeOptions{0, 0, 1}},
    {"the open seeking past long rows, 13 bytes a read",
     DecodeOptions{13, 65535, 65535, 8, nullptr, true}},
    {"the whole file in place, one byte a read for a QuickTime image",
     DecodeOptions{1, 65535, 65535, 8, nullptr, false, true}},
    {"the whole file in place, one row a call, small I/O buffer",
     DecodeOptions{0, 0, 1, 8, nullptr, false, true}},
};

TEST(Fixtures, EveryPictureMatchesItsReference) {
  const std::vector<std::string> names = AllPictures();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    if (FixtureRefusal(name) != PictReason::kNone) continue;  // checked below
    const std::vector<uint8_t> file = ReadFileBytes(FixturePath(name));
    RgbImage want;
    ASSERT_TRUE(ReadReference(name, want)) << name;
    for (const ReadingMode& mode : kModes) {
      SCOPED_TRACE(name + ", " + mode.name);
      DecodeOptions options = mode.options;
      options.imageDecoder = SystemDecoders();
      const DecodeResult result = DecodePicture(file, options);
      ASSERT_EQ(result.openStatus, PictStatus::kSuccess)
          << StatusText(result.openStatus) << ": " << ReasonText(result);
      ASSERT_EQ(result.rowsStatus, PictStatus::kSuccess) << StatusText(result.rowsStatus);
      EXPECT_TRUE(CloseImage(RowsAsImage(result), want, FixtureTolerance(name)));
    }
  }
}

}  // namespace

namespace {

// Its pixels are a QuickTime JPEG image; the opcode after it is a black
// placeholder. Without an image decoder the picture is refused rather than
// delivered as the placeholder.
TEST(Fixtures, QuickTimeJpegWithoutDecoderIsRefused) {
  for (const uint32_t chunk : {0u, 1u, 7u}) {
    SCOPED_TRACE(chunk);
    const DecodeResult result =
        DecodePicture(ReadFileBytes(FixturePath("im-jpeg-37x23.pct")), DecodeOptions{chunk});
    EXPECT_EQ(result.openStatus, PictStatus::kDataFailure) << StatusText(result.openStatus);
    EXPECT_EQ(result.reason, PictReason::kQuickTimeJpeg) << ReasonText(result);
  }
}

// Refused with the reason: maps that must be drawn into the frame. Never a
// partial picture delivered as the whole.
TEST(Fixtures, RefusedPicturesSayWhy) {
  for (const std::string& name : AllPictures()) {
    const PictReason want = FixtureRefusal(name);
    if (want == PictReason::kNone) continue;
    for (const uint32_t chunk : {0u, 1u, 7u}) {
      for (const bool inMemory : {false, true}) {
        SCOPED_TRACE(name + ", reads of " + std::to_string(chunk) + (inMemory ? ", in place" : ""));
        DecodeOptions options{chunk};
        options.inMemory = inMemory;
        const DecodeResult result = DecodePicture(ReadFileBytes(FixturePath(name)), options);
        EXPECT_EQ(result.openStatus, PictStatus::kDataFailure) << StatusText(result.openStatus);
        EXPECT_EQ(result.reason, want) << ReasonText(result);
      }
    }
  }
}

}  // namespace
