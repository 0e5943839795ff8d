// Pictures whose pixels are the image of a QuickTime opcode, through the
// codec as the plug-in drives it: with the system's decoders against the
// reference decodes, with 'raw ' rows against pixels worked out here, and
// with an in-memory decoder that checks what the codec hands it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pict/decode/header_parse.h"
#include "pict/decode/quicktime_rows.h"
#include "pict/decode/row_loop.h"
#include "platform/images/image_decoders.h"
#include "tests/decode/decode_driver.h"
#include "tests/support/image_compare.h"
#include "tests/support/pict_builder.h"
#include "tests/support/quicktime_builder.h"

namespace {

// The record is static, so the pointer stays valid for the whole run; a null start marks it as not
// filled yet.
const PictImageDecoder* SystemDecoders() {
  static PictImageDecoder decoders{};
  if (decoders.start == nullptr) PlatImageDecoders(&decoders);
  return &decoders;
}

std::string QuickTimeData(const std::string& name) {
  return TestDataDir() + "/quicktime/" + name;
}

// The tests that loop over these compare one picture with the same expected image in each mode, so
// read size, rows per call and pixel layout must not change the result.
const DecodeOptions kModes[] = {
    DecodeOptions{},
    DecodeOptions{1},            // one byte a read
    DecodeOptions{13},           // 13 bytes a read
    DecodeOptions{0, 0, 1},      // one row a call, the I/O buffer as small as allowed
    DecodeOptions{0, 0, 1, 4},   // planes, red first
    DecodeOptions{0, 0, 1, 12},  // planes, blue first
};

// The rows of any flags as red-first pixels.
RgbImage AsImage(const DecodeResult& result, uint16_t flags) {
  // Packed blue-first rows go to the shared helper; the other three layouts are unpacked below.
  if ((flags & PictFlagPixelsPlanar) == 0 && (flags & PictFlagPixelsBGR) != 0) {
    return RowsAsImage(result);
  }
  RgbImage image;
  image.width = result.block.width;
  const uint32_t rowBytes = result.block.rowBytes;
  // Height comes from the rows delivered, not from the block, so a pass that stops early gives a
  // shorter image instead of reading past the data. rowBytes must not be zero, which is why
  // callers assert a successful open first.
  image.height = static_cast<uint32_t>(result.rows.size() / rowBytes);
  const bool blueFirst = (flags & PictFlagPixelsBGR) != 0;
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* row = result.rows.data() + static_cast<size_t>(y) * rowBytes;
    for (uint32_t x = 0; x < image.width; ++x) {
      uint8_t c[3];
      for (uint32_t i = 0; i < 3; ++i) {
        // Planes lie one image width apart within a row: at width 45, pixel 2 has its components
        // at 2, 47 and 92. Packed, they are at 6, 7 and 8.
        c[i] = (flags & PictFlagPixelsPlanar) != 0 ? row[i * image.width + x] : row[3 * x + i];
      }
      if (blueFirst) std::swap(c[0], c[2]);
      image.pixels.insert(image.pixels.end(), {c[0], c[1], c[2]});
    }
  }
  return image;
}

// Width and height are what the description will claim; they are not read from the file, so a test
// can make the two disagree. Fields not set here keep the defaults of QuickTimeSpec.
QuickTimeSpec ImageSpec(uint32_t codec, const std::string& file, uint16_t width, uint16_t height) {
  QuickTimeSpec spec;
  spec.codec = codec;
  spec.width = width;
  spec.height = height;
  spec.data = ReadFileBytes(QuickTimeData(file));
  return spec;
}

TEST(QuickTimePictures, EveryImageMatchesItsReferenceInEveryMode) {
  struct Case {
    const char* file;
    uint32_t codec;
    ImageTolerance tolerance;
  };
  // PNG is lossless, so its pixels must match exactly. JPEG decoders may round differently, so
  // those cases get a tolerance.
  const Case cases[] = {
      {"base-45x29.jpg", kPictCodecJpeg, kJpegTolerance},
      {"prog-45x29.jpg", kPictCodecJpeg, kJpegTolerance},
      {"grey-45x29.jpg", kPictCodecJpeg, kJpegTolerance},
      {"s444-45x29.jpg", kPictCodecJpeg, kJpegTolerance},
      {"rgb-45x29.png", kPictCodecPng, {0, 0}},
      {"interlaced-45x29.png", kPictCodecPng, {0, 0}},
      {"palette-45x29.png", kPictCodecPng, {0, 0}},
      {"rgba-45x29.png", kPictCodecPng, {0, 0}},
      {"alpha-45x29.png", kPictCodecPng, {0, 0}},
  };
  for (const Case& c : cases) {
    const std::string file = c.file;
    // The reference files share the stem: base-45x29.jpg is compared with base-45x29.ref.ppm.
    const std::string stem = file.substr(0, file.rfind('.'));
    RgbImage want;
    ASSERT_TRUE(ReadPnm(QuickTimeData(stem + ".ref.ppm"), want));
    // An image with alpha is drawn over the white frame.
    RgbImage alpha;
    // The alpha file is optional: where it can't be read, the image counts as opaque and the
    // reference is used as it is.
    if (ReadPnm(QuickTimeData(stem + ".alpha.pgm"), alpha)) {
      RgbImage white = want;
      std::fill(white.pixels.begin(), white.pixels.end(), 255);
      want = DrawnOver(white, want, alpha);
    }
    const std::vector<uint8_t> picture =
        BuildQuickTimePicture(ImageSpec(c.codec, c.file, 45, 29), 45, 29);
    // Taken by value, since the decoder is filled in per pass and kModes is const.
    for (DecodeOptions mode : kModes) {
      SCOPED_TRACE(file + ", chunk " + std::to_string(mode.maxChunk) + ", flags " +
                   std::to_string(mode.flags));
      mode.imageDecoder = SystemDecoders();
      const DecodeResult result = DecodePicture(picture, mode);
      ASSERT_EQ(result.openStatus, PictStatus::kSuccess);
      ASSERT_EQ(result.rowsStatus, PictStatus::kSuccess);
      EXPECT_TRUE(result.rowCountsValid);
      EXPECT_EQ(result.block.colourClass, kPictClassDirect);
      EXPECT_EQ(result.block.xRes, 72);
      EXPECT_TRUE(CloseImage(AsImage(result, mode.flags), want, c.tolerance));
    }
  }
}

// The picture's size and resolution are the image's; a writer that stored
// no resolution gets the header's, then 72.
TEST(QuickTimePictures, SizeAndResolutionAreTheImages) {
  QuickTimeSpec spec = ImageSpec(kPictCodecJpeg, "base-45x29.jpg", 45, 29);
  // Resolutions are 16.16 fixed point, so 150 is stored as 0x00960000. The two axes differ so that
  // a mix-up between them would show.
  spec.hRes = 150u << 16;
  spec.vRes = 300u << 16;
  DecodeOptions options;
  options.imageDecoder = SystemDecoders();
  DecodeResult result = DecodePicture(BuildQuickTimePicture(spec, 45, 29), options);
  ASSERT_EQ(result.openStatus, PictStatus::kSuccess);
  EXPECT_EQ(result.block.width, 45);
  EXPECT_EQ(result.block.height, 29);
  // 45 pixels of three bytes, with no padding at the end of the row.
  EXPECT_EQ(result.block.rowBytes, 135u);
  EXPECT_EQ(result.block.xRes, 150);
  EXPECT_EQ(result.block.yRes, 300);
  spec.hRes = 0;
  spec.vRes = 0;
  result = DecodePicture(BuildQuickTimePicture(spec, 45, 29), options);
  EXPECT_EQ(result.block.xRes, 72);  // the header opcode's
}

// 'raw ' rows of each depth, padded or not, against pixels made here.
TEST(QuickTimePictures, RawImagesOfEveryDepth) {
  const uint16_t width = 5;
  const uint16_t height = 3;
  struct Case {
    uint16_t depth;
    uint32_t rowBytes;
    bool table;
  };
  // Pairs of one depth differ in padding: five 24-bit pixels fill 15 bytes, so 16 leaves one
  // spare, and five 16-bit pixels fill 10, so 12 leaves two. The last 8-bit case also brings its
  // own colour table.
  const Case cases[] = {{24, 15, false}, {24, 16, false}, {32, 20, false}, {16, 10, false},
                        {16, 12, false}, {8, 5, false},   {8, 6, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.depth) + "-bit rows of " + std::to_string(c.rowBytes));
    QuickTimeSpec spec;
    spec.codec = kPictCodecRaw;
    spec.width = width;
    spec.height = height;
    spec.depth = c.depth;
    RgbImage want;
    want.width = width;
    want.height = height;
    if (c.table) {
      spec.clutId = 0;
      // Two entries: 0 red, 1 light blue; every other index black.
      spec.colourTable = {0, 0, 0,    0,    0,    0,    0,    1,  //
                          0, 0, 0xFF, 0xFF, 0,    0,    0,    0,  //
                          0, 1, 0x11, 0x11, 0x22, 0x22, 0xEE, 0xEE};
    }
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        // Wraps past 255: column 4 of row 2 is 160 + 140 = 300, stored as 44.
        const auto v = static_cast<uint8_t>(40 * x + 70 * y);
        switch (c.depth) {
          case 24:
            spec.data.insert(spec.data.end(),
                             {v, static_cast<uint8_t>(v + 1), static_cast<uint8_t>(v + 2)});
            want.pixels.insert(want.pixels.end(),
                               {v, static_cast<uint8_t>(v + 1), static_cast<uint8_t>(v + 2)});
            break;
          case 32:
            // The first of the four bytes is not a colour. It is set to 0x80 so that a decoder
            // taking it for red would fail the comparison.
            spec.data.insert(spec.data.end(), {0x80, v, static_cast<uint8_t>(v ^ 0xFF), 7});
            want.pixels.insert(want.pixels.end(), {v, static_cast<uint8_t>(v ^ 0xFF), 7});
            break;
          case 16: {
            // Five bits a component below an unused top bit. Column 4 of row 2 has r 4, g 18, b 6,
            // which packs to 0x1246 and is expected as 32, 144, 48: the components are shifted up
            // by three and the low bits stay zero, not filled by repetition.
            const uint32_t r = x & 31, g = (y * 9) & 31, b = (x + y) & 31;
            const uint32_t pixel = (r << 10) | (g << 5) | b;
            spec.data.insert(spec.data.end(),
                             {static_cast<uint8_t>(pixel >> 8), static_cast<uint8_t>(pixel)});
            want.pixels.insert(want.pixels.end(),
                               {static_cast<uint8_t>(r << 3), static_cast<uint8_t>(g << 3),
                                static_cast<uint8_t>(b << 3)});
            break;
          }
          case 8: {
            // A checkerboard of two indexes. With the custom table, 215 lies beyond its two
            // entries and so must come out black; without it, the same index must come from the
            // standard table.
            const uint8_t index = static_cast<uint8_t>((x + y) % 2 == 0 ? (c.table ? 1 : 0) : 215);
            spec.data.push_back(index);
            if (c.table) {
              want.pixels.insert(want.pixels.end(),
                                 index == 1 ? std::initializer_list<uint8_t>{0x11, 0x22, 0xEE}
                                            : std::initializer_list<uint8_t>{0, 0, 0});
            } else {
              // The standard table: white at 0, the first red ramp step at 215.
              want.pixels.insert(want.pixels.end(),
                                 index == 0 ? std::initializer_list<uint8_t>{255, 255, 255}
                                            : std::initializer_list<uint8_t>{0xEE, 0, 0});
            }
            break;
          }
        }
      }
      // Pads the row just written up to rowBytes and does nothing when it is already full. If the
      // padding were taken for pixels, 0x5A would appear and later rows would shift.
      spec.data.resize((y + 1) * c.rowBytes, 0x5A);
    }
    const std::vector<uint8_t> picture = BuildQuickTimePicture(spec, width, height);
    for (const DecodeOptions& mode : kModes) {
      const DecodeResult result = DecodePicture(picture, mode);  // no decoder needed
      ASSERT_EQ(result.openStatus, PictStatus::kSuccess);
      ASSERT_EQ(result.rowsStatus, PictStatus::kSuccess);
      EXPECT_TRUE(SameImage(AsImage(result, mode.flags), want)) << "flags " << mode.flags;
    }
  }
}

// Parses the header alone and returns the reason it records, which the status from a full decode
// does not tell. The three planes give the parser room for 256 palette entries each; they are
// local, so nothing in the description may be used after the return.
PictReason OpenReason(const std::vector<uint8_t>& picture) {
  PictPictureDesc description{};
  uint8_t planes[768];
  description.redPlane = planes;
  description.greenPlane = planes + 256;
  description.bluePlane = planes + 512;
  uint32_t headerLength = 0;
  PictHeaderInfo info{};
  PictParseHeader(picture.data(), static_cast<uint32_t>(picture.size()), &description,
                  &headerLength, &info);
  return info.reason;
}

// What the codec does not deliver as a picture of its own: each refused at
// the open with its reason, never as the placeholder.
TEST(QuickTimePictures, RefusedWithTheirReasons) {
  // Each change starts from a picture that would otherwise be accepted and alters one aspect of
  // it. The frame width is passed separately so that frame and image can differ.
  struct Case {
    const char* name;
    void (*change)(QuickTimeSpec&, uint16_t& frameWidth);
    PictReason reason;
  };
  const Case cases[] = {
      {"codec 'rle '", [](QuickTimeSpec& s, uint16_t&) { s.codec = 0x726C6520; },
       PictReason::kQuickTimeCodec},
      {"codec 'rpza'", [](QuickTimeSpec& s, uint16_t&) { s.codec = 0x72707A61; },
       PictReason::kQuickTimeCodec},
      {"doubled by the matrix",
       [](QuickTimeSpec& s, uint16_t&) { s.matrix[0] = s.matrix[4] = 0x20000; },
       PictReason::kQuickTimePlaced},
      {"moved by the matrix", [](QuickTimeSpec& s, uint16_t&) { s.matrix[6] = 4 << 16; },
       PictReason::kQuickTimePlaced},
      {"rotated", [](QuickTimeSpec& s, uint16_t&) { s.matrix[1] = 0x10000; },
       PictReason::kQuickTimePlaced},
      {"frame wider than the image", [](QuickTimeSpec&, uint16_t& w) { w = 60; },
       PictReason::kQuickTimePlaced},
      {"a mask", [](QuickTimeSpec& s, uint16_t&) { s.mask = RegionBytes(10, 0, 0, 29, 45); },
       PictReason::kQuickTimePlaced},
      {"a matte",
       [](QuickTimeSpec& s, uint16_t&) {
         s.matte = std::vector<uint8_t>(100, 0);
         s.matte[3] = 86;
       },
       PictReason::kQuickTimePlaced},
      {"drawn in a mode other than copy", [](QuickTimeSpec& s, uint16_t&) { s.mode = 0x0024; },
       PictReason::kQuickTimePlaced},
      {"data size past the opcode", [](QuickTimeSpec& s, uint16_t&) { s.dataSizeField = 1 << 20; },
       PictReason::kDamagedOpcodes},
      {"'raw ' of 1 bit",
       [](QuickTimeSpec& s, uint16_t&) {
         s.codec = kPictCodecRaw;
         s.depth = 1;
       },
       PictReason::kUnsupportedDepth},
      {"'raw ' rows longer than the data",
       [](QuickTimeSpec& s, uint16_t&) {
         // Leaves 28 rows of 135 bytes, 3780 in all, where the 29 rows described need 3915.
         s.codec = kPictCodecRaw;
         s.data.resize(45 * 3 * 28);
       },
       PictReason::kDamagedRows},
  };
  for (const Case& c : cases) {
    QuickTimeSpec spec = ImageSpec(kPictCodecJpeg, "base-45x29.jpg", 45, 29);
    uint16_t frameWidth = 45;
    c.change(spec, frameWidth);
    const std::vector<uint8_t> picture = BuildQuickTimePicture(spec, frameWidth, 29);
    EXPECT_EQ(OpenReason(picture), c.reason) << c.name;
    DecodeOptions options;
    // The decoders are supplied so that the failure at the open can't be put down to a missing
    // one.
    options.imageDecoder = SystemDecoders();
    EXPECT_EQ(DecodePicture(picture, options).openStatus, PictStatus::kDataFailure) << c.name;
  }
}

// A frame that starts elsewhere than 0,0 is filled by a matrix that moves
// the image there.
TEST(QuickTimePictures, FrameAwayFromTheOriginIsFilledByAMovedImage) {
  QuickTimeSpec spec = ImageSpec(kPictCodecPng, "rgb-45x29.png", 45, 29);
  std::vector<uint8_t> picture = BuildQuickTimePicture(spec, 45, 29);
  // Frame 10,20 to 39,65, and the header opcode's rectangle with it.
  auto put = [&](size_t at, int16_t v) {
    picture[at] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    picture[at + 1] = static_cast<uint8_t>(v);
  };
  // The frame follows the 512-byte preamble and the size word, at 514. The header opcode starts at
  // 526 and its rectangle lies 14 bytes in, at 540. The new frame is still 29 high (39 - 10) and
  // 45 wide (65 - 20), so position is the one thing that changes.
  for (size_t at : {514u, 540u}) {
    put(at, 10);
    put(at + 2, 20);
    put(at + 4, 39);
    put(at + 6, 65);
  }
  // With the matrix untouched the image would land at 0,0 and miss the moved frame, so the picture
  // is refused.
  EXPECT_EQ(OpenReason(picture), PictReason::kQuickTimePlaced);
  // Entry 6 moves the image horizontally and entry 7 vertically, both in 16.16 fixed point,
  // matching the frame's left of 20 and top of 10.
  spec.matrix[6] = 20 << 16;
  spec.matrix[7] = 10 << 16;
  std::vector<uint8_t> moved = BuildQuickTimePicture(spec, 45, 29);
  // The rebuilt picture has its frame at the origin again, so both patched rectangles, eight bytes
  // each, are carried over.
  std::copy(picture.begin() + 514, picture.begin() + 522, moved.begin() + 514);
  std::copy(picture.begin() + 540, picture.begin() + 548, moved.begin() + 540);
  EXPECT_EQ(OpenReason(moved), PictReason::kNone);
  RgbImage want;
  ASSERT_TRUE(ReadPnm(QuickTimeData("rgb-45x29.ref.ppm"), want));
  DecodeOptions options;
  options.imageDecoder = SystemDecoders();
  const DecodeResult result = DecodePicture(moved, options);
  ASSERT_EQ(result.rowsStatus, PictStatus::kSuccess);
  EXPECT_TRUE(SameImage(RowsAsImage(result), want));
}

// Cut anywhere in the compressed data, or with the data damaged, the
// picture opens (its header is whole) but its rows fail: never a whole
// picture with made-up pixels.
TEST(QuickTimePictures, CutOrDamagedImagesFailTheirRows) {
  for (const char* file :
       {"base-45x29.jpg", "prog-45x29.jpg", "rgb-45x29.png", "interlaced-45x29.png"}) {
    const uint32_t codec =
        std::string(file).find(".png") != std::string::npos ? kPictCodecPng : kPictCodecJpeg;
    const QuickTimeSpec spec = ImageSpec(codec, file, 45, 29);
    const std::vector<uint8_t> picture = BuildQuickTimePicture(spec, 45, 29);
    // Counted back from the end: the two-byte end opcode, a pad byte when the data length is odd,
    // then the data. For 1001 data bytes that is 1004 from the end.
    const size_t dataStart = picture.size() - 2 - spec.data.size() - (spec.data.size() & 1u);
    DecodeOptions options;
    options.imageDecoder = SystemDecoders();
    // Cuts before the first byte, after 20 bytes, after a third, and 20 bytes short of the whole.
    for (size_t keep : {size_t{0}, size_t{20}, spec.data.size() / 3, spec.data.size() - 20}) {
      SCOPED_TRACE(std::string(file) + " cut after " + std::to_string(keep) + " data bytes");
      const std::vector<uint8_t> cut(
          picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(dataStart + keep));
      const DecodeResult result = DecodePicture(cut, options);
      // Either stage may report the failure; what is ruled out is an open and a pass that both
      // succeed.
      EXPECT_TRUE(result.openStatus != PictStatus::kSuccess ||
                  result.rowsStatus == PictStatus::kDataFailure);
    }
    // The image's own size differs from the description's.
    QuickTimeSpec other = spec;
    // Frame and description agree on 44, so the header is consistent and the open succeeds. The
    // file is still 45 wide, which shows up once the decoder reports its size, so the rows fail.
    other.width = 44;
    const DecodeResult wrongSize = DecodePicture(BuildQuickTimePicture(other, 44, 29), options);
    EXPECT_EQ(wrongSize.openStatus, PictStatus::kSuccess) << file;
    EXPECT_EQ(wrongSize.rowsStatus, PictStatus::kDataFailure) << file;
  }
}

// An in-memory decoder: rows of a known pattern, the stream read to its
// end, every start matched by one finish.
struct FakeDecoder {
  // The record handed to the codec points back at this object through its context, and the object
  // also serves as the image handle, so all three callbacks update the same counters. A test must
  // keep it alive and in place while the codec may call.
  PictImageDecoder record;
  uint32_t width = 4;
  uint32_t height = 6;
  // The default is beyond the rows of these tests, so decoding does not fail unless a test sets
  // it.
  uint32_t failAtRow = UINT32_MAX;
  int starts = 0;
  int finishes = 0;
  uint32_t bytesSeen = 0;
  uint32_t streamLength = 0;
  uint32_t nextRow = 0;
  PictImageStream* stream = nullptr;
};

PictImageResult FakeStart(void* context, uint32_t, PictImageStream* stream, int32_t,
                          PictImageInfo* info, void** image) {
  auto* fake = static_cast<FakeDecoder*>(context);
  ++fake->starts;
  fake->stream = stream;
  fake->streamLength = stream->length;
  // Restarting the pattern here means that a second start would deliver row 0 again.
  fake->nextRow = 0;
  info->width = fake->width;
  info->height = fake->height;
  *image = fake;
  return PictImageResult::kOk;
}

PictImageResult FakeRows(void* image, uint8_t* out, uint32_t stride, uint32_t count) {
  auto* fake = static_cast<FakeDecoder*>(image);
  for (uint32_t i = 0; i < count; ++i, ++fake->nextRow) {
    // Checked before the row is read or written, so a failing row takes nothing from the stream.
    if (fake->nextRow == fake->failAtRow) return PictImageResult::kDamaged;
    // Each row takes a few bytes of the stream, as a real decoder does.
    uint8_t scratch[7];
    // Adds what the read returned, not what was asked for. Six rows ask for 42 bytes, but a
    // 30-byte stream gives 7 four times, then 2, then 0.
    fake->bytesSeen += fake->stream->read(scratch, sizeof scratch, fake->stream);
    // Fills the row with its own number, so a row that is lost, repeated or out of order can be
    // seen in the output. Bytes between the pixels and the stride are left alone.
    std::memset(out + i * stride, static_cast<int>(fake->nextRow), 3 * fake->width);
  }
  return PictImageResult::kOk;
}

void FakeFinish(void* image) {
  ++static_cast<FakeDecoder*>(image)->finishes;
}

FakeDecoder MakeFake() {
  FakeDecoder fake;
  // The context is the address of this local, which need not be the caller's object after the
  // return. Callers therefore set record.context again before use.
  fake.record = PictImageDecoder{&fake, FakeStart, FakeRows, FakeFinish};
  return fake;
}

TEST(QuickTimePictures, DecoderGetsTheDataOnlyAndIsFinishedOnce) {
  QuickTimeSpec spec;
  spec.codec = kPictCodecJpeg;
  spec.width = 4;
  spec.height = 6;
  spec.data = std::vector<uint8_t>(30, 0xAB);  // less than the rows would read
  // A placeholder and more after the opcode: never handed to the decoder.
  const std::vector<uint8_t> after(64, 0x00);
  const std::vector<uint8_t> picture = BuildQuickTimePicture(spec, 4, 6, after);
  struct Case {
    const char* name;
    uint32_t failAtRow;
    uint32_t heightGiven;
    PictStatus rows;
  };
  // The last case has the decoder report 5 rows where the description says 6. In all three the
  // image is started once and must be finished once, whether or not the rows succeed.
  const Case cases[] = {
      {"all rows", UINT32_MAX, 6, PictStatus::kSuccess},
      {"fails at row 3", 3, 6, PictStatus::kDataFailure},
      {"the image is shorter than its description", UINT32_MAX, 5, PictStatus::kDataFailure},
  };
  for (const Case& c : cases) {
    FakeDecoder fake = MakeFake();
    fake.record.context = &fake;
    fake.failAtRow = c.failAtRow;
    fake.height = c.heightGiven;
    DecodeOptions options{0, 0, 1};  // a row a call
    options.imageDecoder = &fake.record;
    const DecodeResult result = DecodePicture(picture, options);
    ASSERT_EQ(result.openStatus, PictStatus::kSuccess) << c.name;
    EXPECT_EQ(result.rowsStatus, c.rows) << c.name;
    EXPECT_EQ(fake.starts, 1) << c.name;
    EXPECT_EQ(fake.finishes, 1) << c.name;
    EXPECT_EQ(fake.streamLength, 30u) << c.name;
    EXPECT_LE(fake.bytesSeen, 30u) << c.name;
    if (c.rows == PictStatus::kSuccess) {
      // The total equals the data length, so the reads stopped at the end of the image data and
      // took nothing from the 64 bytes that follow the opcode.
      EXPECT_EQ(fake.bytesSeen, 30u);
      ASSERT_EQ(result.rows.size(), 6u * 12);
      // Checks the last byte of each 12-byte row (4 pixels of three bytes), which shows that the
      // row is in its place and filled to its end.
      for (uint32_t y = 0; y < 6; ++y) EXPECT_EQ(result.rows[y * 12 + 11], y);
    }
  }
}

// A pass stopped part-way leaves the image started; the codec's release
// finishes it, once.
TEST(QuickTimePictures, StoppedPassReleasesItsImage) {
  // Drives the codec by hand, because the pass has to be left after one call. The order is query
  // sizes, open, begin, rows, release.
  QuickTimeSpec spec;
  spec.width = 4;
  spec.height = 6;
  spec.data = std::vector<uint8_t>(30, 0xAB);
  const std::vector<uint8_t> file = BuildQuickTimePicture(spec, 4, 6);
  FakeDecoder fake = MakeFake();
  fake.record.context = &fake;
  MemoryReader reader;
  InitReader(reader, file);
  PictCodecBlock& block = reader.block;
  block.imageDecoder = &fake.record;
  PictDecodeQuerySizes(&block);
  std::vector<uint8_t> io(65535), state(block.stateSize), palette(block.paletteSize);
  block.ioBuffer = io.data();
  block.stateBuffer = state.data();
  block.paletteBuffer = palette.data();
  ASSERT_EQ(PictDecodeOpen(&block), PictStatus::kSuccess);
  // The open may change stateSize, and resizing can move the storage, so the pointer is set again.
  state.resize(block.stateSize);
  block.stateBuffer = state.data();
  block.ioBufferSize = 65535;
  std::vector<uint8_t> rows(block.rowBytes);
  block.rowBuffer = rows.data();
  // Room for a single row of the six, so one call can't complete the image and it is still started
  // when the pass is dropped.
  block.rowBufferSize = block.rowBytes;
  block.flags = PictFlagPixelsBGR;
  // The open has read from the file, so the reader is put back to the start for the pass.
  reader.position = 0;
  ASSERT_EQ(PictDecodeBegin(&block), PictStatus::kSuccess);
  ASSERT_EQ(PictDecodeRows(&block), PictStatus::kSuccess);
  EXPECT_EQ(fake.starts, 1);
  EXPECT_EQ(fake.finishes, 0);
  PictQuickTimeEnd(&block);
  // The second release must find nothing left to finish; the count below stays at 1.
  PictQuickTimeEnd(&block);
  EXPECT_EQ(fake.finishes, 1);
  // The rows after a release fail rather than touch the finished image.
  EXPECT_EQ(PictDecodeRows(&block), PictStatus::kDataFailure);
  EXPECT_EQ(fake.finishes, 1);
}

// 0x8201 carries a matrix and a matte; the image is the pixel opcode after
// it, read as any other.
TEST(QuickTimePictures, UncompressedOpcodeIsSteppedOver) {
  // A plain direct picture is decoded with and without the extra opcode, and both must give the
  // same rows. No image decoder is passed, since the pixels are not a compressed image.
  PictureSpec pixels;
  pixels.kind = PictureSpec::kDirect32;
  pixels.width = 7;
  pixels.height = 3;
  const std::vector<uint8_t> rows = PatternRows(pixels, 5);
  const std::vector<uint8_t> plain = BuildPicture(pixels, rows);
  QuickTimeSpec spec;
  spec.opcode = 0x8201;
  std::vector<uint8_t> opcode = {0x82, 0x01};
  const std::vector<uint8_t> data = QuickTimeOpcodeData(spec);
  opcode.insert(opcode.end(), data.begin(), data.end());
  // Opcodes start at even offsets, so odd data takes a pad byte; without it the opcodes after the
  // insertion would be misaligned.
  if (opcode.size() % 2 != 0) opcode.push_back(0);
  std::vector<uint8_t> with = plain;
  // 552 is the first offset after the header opcode, which starts at 526 and takes 26 bytes.
  with.insert(with.begin() + 552, opcode.begin(), opcode.end());
  const DecodeResult want = DecodePicture(plain);
  const DecodeResult have = DecodePicture(with);
  ASSERT_EQ(have.rowsStatus, PictStatus::kSuccess);
  EXPECT_EQ(have.rows, want.rows);
  // Moved by its matrix, it is not the frame's picture.
  spec.matrix[6] = 3 << 16;
  const std::vector<uint8_t> movedData = QuickTimeOpcodeData(spec);
  // Overwrites the opcode's data in place, just past its two-byte code at 552. A changed matrix
  // value does not alter the length, so the bytes that follow stay where they are.
  std::copy(movedData.begin(), movedData.end(), with.begin() + 554);
  EXPECT_EQ(OpenReason(with), PictReason::kQuickTimePlaced);
}

}  // namespace
