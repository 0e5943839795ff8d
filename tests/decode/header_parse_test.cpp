#include "pict/decode/header_parse.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/decode/decode_driver.h"
#include "tests/support/pict_builder.h"

namespace {

struct Parsed {
  PictStatus status;
  PictPictureDesc picture;
  uint32_t headerLength;
  Bytes planes;  // red, green, blue planes of 256
};

Parsed Parse(const Bytes& file) {
  Parsed parsed{};
  parsed.planes.assign(768, 0xAB);
  parsed.picture.redPlane = parsed.planes.data();
  parsed.picture.greenPlane = parsed.planes.data() + 256;
  parsed.picture.bluePlane = parsed.planes.data() + 512;
  parsed.status = PictParseHeader(file.data(), static_cast<uint32_t>(file.size()), &parsed.picture,
                                  &parsed.headerLength);
  return parsed;
}

// Header opcode, clip region: the usual start of a picture, 26 + 12 bytes.
PictureBuilder Start(int height, int width) {
  PictureBuilder picture;
  picture.Header(72, 0, 0, height, width).ClipRegion(height, width);
  return picture;
}
constexpr uint32_t kStartEnd = 522 + 4 + 26 + 12;

PictureBuilder Direct(int width, uint32_t rowBytesField, int pixelSize, uint16_t opcode = 0x009A) {
  PictureBuilder picture = Start(10, width);
  picture.Word(opcode).Long(0).Word(0x8000 | rowBytesField);
  picture.PixMap(10, width, 16, pixelSize, 3, pixelSize == 16 ? 5 : 8).SourceDestMode(10, width);
  return picture;
}

PictureBuilder Indexed(int width, uint32_t entries, int depth = 8) {
  PictureBuilder picture = Start(4, width);
  picture.Word(0x0098).Word(0x8000 | static_cast<uint32_t>((width * depth + 7) / 8));
  picture.PixMap(4, width, 0, depth, 1, depth);
  std::vector<uint16_t> table;
  for (uint32_t i = 0; i < entries; ++i) {
    table.insert(table.end(), {static_cast<uint16_t>(i << 8 | 0xFF), static_cast<uint16_t>(0x1234),
                               static_cast<uint16_t>((255 - i) << 8)});
  }
  return *&picture.ColourTable(table).SourceDestMode(4, width);
}

TEST(HeaderParse, ShortAndForeignInput) {
  const Bytes valid = Indexed(8, 2).bytes;
  // Version-1 opcodes (one byte each) that run into the end of the bytes.
  Bytes version1(valid.begin(), valid.begin() + 522);
  version1.insert(version1.end(), {0x11, 0x01, 0x00, 0x00, 0x01, 0x00});
  Bytes otherFirst = valid;
  otherFirst[523] = 0x12;
  Bytes badVersionWord = valid;
  badVersionWord[525] = 0xFE;
  Bytes version1Later = Start(4, 8).Word(0x1101).bytes;
  const struct {
    const char* name;
    Bytes file;
    PictStatus want;
  } cases[] = {
      {"nothing", Bytes{}, PictStatus::kDataFailure},
      {"523 bytes", Bytes(valid.begin(), valid.begin() + 523), PictStatus::kDataFailure},
      {"version 1 cut short", version1, PictStatus::kDataFailure},
      {"other first opcode", otherFirst, PictStatus::kNotVersion2},
      {"version word not 02FF", badVersionWord, PictStatus::kNotVersion2},
      // In version 2, 0x1101 is a reserved opcode with 34 bytes of data.
      {"0x1101 after the header", version1Later, PictStatus::kDataFailure},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Parse(c.file).status, c.want) << c.name;
  }
}

TEST(HeaderParse, TypicalIndexedPicture) {
  const Parsed parsed = Parse(Indexed(37, 256).bytes);
  ASSERT_EQ(parsed.status, PictStatus::kSuccess);
  EXPECT_EQ(parsed.headerLength, kStartEnd + 2 + 46 + (8 + 8 * 256) + 18);
  EXPECT_EQ(parsed.picture.colourClass, kPictClassIndexed);
  EXPECT_EQ(parsed.picture.componentSize, 8);
  EXPECT_EQ(parsed.picture.packed, 1);
  EXPECT_EQ(parsed.picture.width, 37);
  EXPECT_EQ(parsed.picture.height, 4);
  EXPECT_EQ(parsed.picture.bandRows, 4);
  EXPECT_EQ(parsed.picture.storedRowBytes, 37u);
  EXPECT_EQ(parsed.picture.totalBytes, 37u * 4);
  EXPECT_EQ(sixteenBitPixels, 0u);
  // High bytes of the 16-bit components.
  EXPECT_EQ(parsed.planes[200], 200);
  EXPECT_EQ(parsed.planes[256 + 200], 0x12);
  EXPECT_EQ(parsed.planes[512 + 200], 55);
}

TEST(HeaderParse, ColourTableEntriesBeyondTheTableAreBlack) {
  const Parsed parsed = Parse(Indexed(8, 4, 2).bytes);
  ASSERT_EQ(parsed.status, PictStatus::kSuccess);
  EXPECT_EQ(parsed.picture.componentSize, 2);
  EXPECT_EQ(parsed.planes[3], 3);
  EXPECT_EQ(parsed.planes[4], 0);
  EXPECT_EQ(parsed.planes[512 + 255], 0);

  // Without a header opcode (or with one, where they can be its rows) the
  // bitmap's own bounds give its size.
  PictureBuilder bitmapFirst;
  bitmapFirst.Word(0x0090).Word(2).Rect(0, 0, 8, 12).SourceDestMode(8, 12);
  const Parsed first = Parse(bitmapFirst.bytes);
  ASSERT_EQ(first.status, PictStatus::kSuccess);
  EXPECT_EQ(first.picture.width, 12);
  EXPECT_EQ(first.picture.height, 8);
}

TEST(HeaderParse, DirectPictures) {
  const struct {
    const char* name;
    int width;
    uint32_t rowBytesField;
    int pixelSize;
    uint32_t wantStoredRowBytes;
    int32_t wantWidth;
    uint32_t wantSixteenBit;
  } cases[] = {
      {"32-bit", 100, 400, 32, 300, 100, 0},
      {"32-bit, 8191 wide", 8191, 4 * 8191, 32, 3 * 8191, 8191, 0},
      // 4 x 8192 is 32768: the 15-bit field holds 0.
      {"32-bit, 8192 wide", 8192, 0, 32, 3 * 8192, 8192, 0},
      {"32-bit, 9000 wide", 9000, (4 * 9000) & 0x7FFF, 32, 3 * 9000, 9000, 0},
      {"16-bit: width from the row bytes", 300, 640, 16, 640, 320, 1},
  };
  for (const auto& c : cases) {
    const Parsed parsed = Parse(Direct(c.width, c.rowBytesField, c.pixelSize).bytes);
    ASSERT_EQ(parsed.status, PictStatus::kSuccess) << c.name;
    EXPECT_EQ(parsed.picture.storedRowBytes, c.wantStoredRowBytes) << c.name;
    EXPECT_EQ(parsed.picture.width, c.wantWidth) << c.name;
    EXPECT_EQ(sixteenBitPixels, c.wantSixteenBit) << c.name;
    EXPECT_EQ(parsed.picture.colourClass, kPictClassDirect) << c.name;
    EXPECT_EQ(parsed.headerLength, kStartEnd + 70) << c.name;
    EXPECT_EQ(parsed.planes, Bytes(768, 0xAB)) << c.name << ": palette touched";
  }
}

TEST(HeaderParse, DirectBitsRgnCountsItsMaskRegion) {
  for (const uint32_t region : {10u, 300u, 11u}) {
    PictureBuilder picture = Direct(100, 400, 32, 0x009B);
    picture.Word(region).Rect(0, 0, 10, 100);
    for (uint32_t i = 10; i < region; ++i) picture.bytes.push_back(0);
    const Parsed parsed = Parse(picture.bytes);
    ASSERT_EQ(parsed.status, PictStatus::kSuccess) << region;
    EXPECT_EQ(parsed.headerLength, kStartEnd + 70 + region) << region;
  }
}

TEST(HeaderParse, Bitmaps) {
  // BitsRect bitmap: plain rows, size from the header opcode.
  PictureBuilder bitmap = Start(23, 37);
  bitmap.Word(0x0090).Word(6).Rect(0, 0, 99, 99).SourceDestMode(23, 37);
  Parsed parsed = Parse(bitmap.bytes);
  ASSERT_EQ(parsed.status, PictStatus::kSuccess);
  EXPECT_EQ(parsed.headerLength, kStartEnd + 30);
  EXPECT_EQ(parsed.picture.packed, 0);
  EXPECT_EQ(parsed.picture.colourClass, kPictClassBilevel);
  EXPECT_EQ(parsed.picture.width, 37);
  EXPECT_EQ(parsed.picture.height, 23);
  EXPECT_EQ(parsed.planes[0], 255);
  EXPECT_EQ(parsed.planes[256 + 1], 254);
  EXPECT_EQ(parsed.planes[512 + 255], 0);

  // Without a header opcode (or with one, where they can be its rows) the
  // bitmap's own bounds give its size.
  PictureBuilder bitmapFirst;
  bitmapFirst.Word(0x0090).Word(2).Rect(0, 0, 8, 12).SourceDestMode(8, 12);
  const Parsed first = Parse(bitmapFirst.bytes);
  ASSERT_EQ(first.status, PictStatus::kSuccess);
  EXPECT_EQ(first.picture.width, 12);
  EXPECT_EQ(first.picture.height, 8);

  // 1-bit pixel map: bounds and resolution of its own; the header counts
  // the colour table it really has.
  PictureBuilder pixmap = Start(23, 37);
  pixmap.Word(0x0098).Word(0x8006).PixMap(23, 37, 0, 1, 1, 1, 150);
  pixmap.ColourTable({0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0x8000, 0x8000, 0x8000})
      .SourceDestMode(23, 37);
  parsed = Parse(pixmap.bytes);
  ASSERT_EQ(parsed.status, PictStatus::kSuccess);
  EXPECT_EQ(parsed.headerLength, kStartEnd + 2 + 46 + 8 + 3 * 8 + 18);
  EXPECT_EQ(parsed.picture.colourClass, kPictClassBilevel);
  EXPECT_EQ(parsed.picture.packed, 1);
  EXPECT_EQ(parsed.picture.bandRows, 23);
  EXPECT_EQ(parsed.picture.hRes & 0xFFFF, 150);
  EXPECT_EQ(parsed.planes[2], 253);

  // Drawn at half size: the destination rectangle is where the picture is
  // shown, not how many rows it stores, so the rows are still one band.
  PictureBuilder scaled = Start(23, 37);
  scaled.Word(0x0098).Word(0x8006).PixMap(23, 37, 0, 1, 1, 1);
  scaled.ColourTable({0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0})
      .Rect(0, 0, 23, 37)
      .Rect(0, 0, 11, 18)
      .Word(0);
  parsed = Parse(scaled.bytes);
  ASSERT_EQ(parsed.status, PictStatus::kSuccess);
  EXPECT_EQ(parsed.picture.height, 23);
  EXPECT_EQ(parsed.picture.bandRows, 23);
}

TEST(HeaderParse, WalkRules) {
  // Opcodes without data of their own, and a long comment of odd length
  // followed by its pad byte: each ends where the next opcode starts.
  PictureBuilder picture = Start(4, 8);
  picture.Word(0x0000).Word(0x001E).Word(0x00A0).Word(5).Word(0x001A).Long(0).Word(0);
  picture.Word(0x001B).Long(0).Word(0).LongComment(3).Word(0x0017);
  // Text by its count, a reserved opcode by its length word, reserved
  // 0x0100-0x7FFF by twice their high byte, 0x8100 on by a 32-bit length.
  picture.Word(0x0029).Word(0x0202).Word(0x4142).Word(0x0025).Word(3).Word(0x00A1).Word(0);
  picture.Word(0x0200).Long(0x00A10000).Word(0x8100).Long(2).Word(0x00A1);
  const uint32_t pixelOpcode = picture.size();
  picture.Word(0x009A).Long(0).Word(0x8000 | 32).PixMap(4, 8, 16, 32, 3, 8).SourceDestMode(4, 8);
  const Parsed parsed = Parse(picture.bytes);
  ASSERT_EQ(parsed.status, PictStatus::kSuccess);
  EXPECT_EQ(parsed.headerLength, pixelOpcode + 70);
  EXPECT_EQ(parsed.picture.width, 8);
}

TEST(HeaderParse, ResolutionKeepsTheWholeDotsInTheLowHalf) {
  PictureBuilder picture = Start(4, 8);
  picture.Word(0x009A).Long(0).Word(0x8000 | 32).PixMap(4, 8, 16, 32, 3, 8, 150);
  picture.bytes[picture.size() - 22] = 0x80;  // vertical 150.5
  picture.SourceDestMode(4, 8);
  const Parsed parsed = Parse(picture.bytes);
  ASSERT_EQ(parsed.status, PictStatus::kSuccess);
  EXPECT_EQ(parsed.picture.hRes & 0xFFFF, 150);
  EXPECT_EQ(parsed.picture.vRes & 0xFFFF, 150);
}

// The header walk describes the first band; the open's survey of the whole
// picture then gives the stack's height.
TEST(HeaderParse, BandedPictureDescribesItsFirstBand) {
  PictureBuilder picture;
  picture.Header(72, 0, 0, 23, 37);
  picture.Word(0x009A).Long(0).Word(0x8000 | 148).PixMap(8, 37, 16, 32, 3, 8);
  picture.SourceDestMode(8, 37);
  const Parsed parsed = Parse(picture.bytes);
  ASSERT_EQ(parsed.status, PictStatus::kSuccess);
  EXPECT_EQ(parsed.picture.height, 8);
  EXPECT_EQ(parsed.picture.bandRows, 8);
}

// Damaged or unusable headers: never a read outside the bytes, always 5.
TEST(HeaderParse, RefusedHeaders) {
  const auto patch = [](Bytes file, size_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) file[at++] = b;
    return file;
  };
  const Bytes direct = Direct(100, 400, 32).bytes;
  const size_t map = kStartEnd + 6;  // row-bytes word of the direct picture
  const Bytes indexed = Indexed(8, 2).bytes;
  const size_t table = kStartEnd + 2 + 46;
  PictureBuilder bigTable = Start(4, 8);
  bigTable.Word(0x0098).Word(0x8008).PixMap(4, 8, 0, 8, 1, 8);
  bigTable.ColourTable(std::vector<uint16_t>(3 * 257, 0)).SourceDestMode(4, 8);
  PictureBuilder alphaBitsRect = Start(4, 8);
  alphaBitsRect.Word(0x0098).Word(0x8020).PixMap(4, 8, 16, 32, 3, 8).SourceDestMode(4, 8);
  PictureBuilder cutComment = Start(4, 8);
  cutComment.Word(0x00A1).Word(1).Word(400);
  cutComment.bytes.resize(cutComment.size() + 399);

  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"negative clip region", Start(4, 8).Word(0x0001).Word(0xFFF0).Append(Bytes(20, 0)).bytes},
      {"clip region past the end",
       Start(4, 8).Word(0x0001).Word(0x0100).Append(Bytes(20, 0)).bytes},
      {"negative comment length",
       Start(4, 8).Word(0x00A1).Word(1).Word(0x8000).Append(Bytes(20, 0)).bytes},
      {"comment cut off by the end", cutComment.bytes},
      {"end of picture before any pixels", Start(4, 8).Word(0x00FF).Append(Bytes(80, 0)).bytes},
      {"opcodes run into the end", Start(4, 8).Word(0x0000).Word(0x0000).bytes},
      {"colour table of 257 entries", bigTable.bytes},
      {"colour table size -2", patch(indexed, table + 6, {0xFF, 0xFE})},
      {"colour table past the end", Bytes(indexed.begin(), indexed.begin() + table + 8 + 12)},
      {"pixel record past the end", Bytes(direct.begin(), direct.end() - 1)},
      {"direct picture without pixel-map flag", patch(direct, map, {0x01, 0x90})},
      {"row too short for the width", patch(direct, map, {0x81, 0x8F})},
      {"indexed row too short for the width", patch(indexed, kStartEnd + 2, {0x80, 0x07})},
      {"bitmap row too short for the width",
       Start(4, 16).Word(0x0090).Word(1).Rect(0, 0, 4, 16).SourceDestMode(4, 16).bytes},
      {"zero width", patch(direct, map + 8, {0x00, 0x00})},
      {"negative height", patch(direct, map + 6, {0xFF, 0xF0})},
      {"indexed depth 16", patch(indexed, kStartEnd + 2 + 32, {0x00, 0x10})},
      {"multi-component BitsRect", alphaBitsRect.bytes},
      {"mask region below its own size",
       Direct(100, 400, 32, 0x009B).Word(8).Rect(0, 0, 1, 1).bytes},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Parse(c.file).status, PictStatus::kDataFailure) << c.name;
  }
}

// The same picture cut short anywhere before its first pixel byte fails,
// however the cut falls across an opcode.
TEST(HeaderParse, TruncatedHeaders) {
  const Bytes indexed = Indexed(8, 16).bytes;
  const Bytes region = Direct(100, 400, 32, 0x009B).Word(12).Rect(0, 0, 1, 1).Word(0).bytes;
  for (const Bytes* file : {&indexed, &region}) {
    const uint32_t full = Parse(*file).headerLength;
    ASSERT_EQ(Parse(*file).status, PictStatus::kSuccess);
    for (uint32_t cut = 524; cut < full; ++cut) {
      EXPECT_EQ(Parse(Bytes(file->begin(), file->begin() + cut)).status, PictStatus::kDataFailure)
          << "cut at " << cut << " of " << full;
    }
  }
}

}  // namespace
