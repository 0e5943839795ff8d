#include "pict/decode/quicktime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pict/common/image_decoder.h"
#include "pict/decode/raw_image.h"
#include "tests/support/fixtures.h"
#include "tests/support/quicktime_builder.h"

namespace {

struct Parsed {
  PictQuickTimeParse result;
  PictQuickTimeImage image;
  uint32_t needed;
  std::string reason;
};

Parsed Parse(uint16_t opcode, const std::vector<uint8_t>& data, size_t count) {
  Parsed out{};
  const char* reason = nullptr;
  out.result = PictParseQuickTime(opcode, data.data(), static_cast<uint32_t>(count), &out.image,
                                  &out.needed, &reason);
  out.reason = reason != nullptr ? reason : "";
  return out;
}
Parsed Parse(const QuickTimeSpec& spec) {
  const std::vector<uint8_t> data = QuickTimeOpcodeData(spec);
  return Parse(spec.opcode, data, data.size());
}

// The opcode's data in a fixture: from the length word after 0x8200.
std::vector<uint8_t> FixtureOpcode(const std::string& name, size_t at) {
  const std::vector<uint8_t> file = ReadFileBytes(TestDataDir() + "/quicktime/" + name);
  EXPECT_GT(file.size(), at + 2);
  EXPECT_EQ(file[at], 0x82);
  EXPECT_EQ(file[at + 1], 0x00);
  return std::vector<uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(at) + 2, file.end());
}

TEST(QuickTimeParse, ReadsTheWritersFields) {
  struct Case {
    const char* file;
    size_t opcodeAt;
    uint16_t width, height;
    uint32_t hRes, imageLength, imageOffset;
  };
  // ImageMagick stores no resolution; the other writer 72 dpi.
  const Case cases[] = {{"im-jpeg-32x22.pct", 0x234, 32, 22, 0, 1243, 0x2d4 - 0x236},
                        {"qtjpeg-26x20.pct", 0x236, 26, 20, 72u << 16, 699, 0x2d6 - 0x238}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> data = FixtureOpcode(c.file, c.opcodeAt);
    const Parsed p = Parse(0x8200, data, data.size());
    ASSERT_EQ(p.result, PictQuickTimeParse::kParsed) << c.file << ": " << p.reason;
    EXPECT_EQ(p.image.codec, kPictCodecJpeg) << c.file;
    EXPECT_EQ(p.image.width, c.width) << c.file;
    EXPECT_EQ(p.image.height, c.height) << c.file;
    EXPECT_EQ(p.image.hRes, c.hRes) << c.file;
    EXPECT_EQ(p.image.depth, 24) << c.file;
    EXPECT_EQ(p.image.imageLength, c.imageLength) << c.file;
    EXPECT_EQ(p.image.imageOffset, c.imageOffset) << c.file;
    EXPECT_EQ(p.image.matteSize, 0u) << c.file;
    EXPECT_EQ(p.image.maskSize, 0u) << c.file;
    // The data is a JPEG stream and ends where the opcode does.
    EXPECT_EQ(data[p.image.imageOffset], 0xFF) << c.file;
    EXPECT_EQ(data[p.image.imageOffset + 1], 0xD8) << c.file;
    EXPECT_EQ(p.image.imageOffset + p.image.imageLength, 4 + p.image.dataLength) << c.file;
    PictQuickTimeRect place{};
    ASSERT_TRUE(PictQuickTimeDestination(p.image, &place)) << c.file;
    EXPECT_EQ(place.left, 0);
    EXPECT_EQ(place.top, 0);
    EXPECT_EQ(place.right, c.width);
    EXPECT_EQ(place.bottom, c.height);
  }
}

// Held bytes cut anywhere before the compressed data: the parser asks for
// more, never reads past what it holds (the sanitizer build checks), and
// what it asks for is enough the next time.
TEST(QuickTimeParse, AsksForTheBytesItLacks) {
  QuickTimeSpec spec;
  spec.width = 3;
  spec.height = 2;
  spec.mask = RegionBytes(14, 0, 0, 2, 3);
  spec.matte = std::vector<uint8_t>(90, 0);
  spec.matte[3] = 86;
  spec.clutId = 0;
  spec.colourTable = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 2, 3, 4, 5, 6, 0, 1, 9, 9, 9, 9, 9, 9};
  spec.data = {1, 2, 3};
  const std::vector<uint8_t> data = QuickTimeOpcodeData(spec);
  const Parsed whole = Parse(0x8200, data, data.size());
  ASSERT_EQ(whole.result, PictQuickTimeParse::kParsed) << whole.reason;
  EXPECT_EQ(whole.image.tableEntries, 2);
  EXPECT_EQ(whole.image.maskBounds.bottom, 2);
  EXPECT_EQ(whole.image.maskBounds.right, 3);
  for (size_t count = 0; count < whole.image.imageOffset; ++count) {
    const std::vector<uint8_t> held(data.begin(),
                                    data.begin() + static_cast<std::ptrdiff_t>(count));
    Parsed p = Parse(0x8200, held, count);
    ASSERT_EQ(p.result, PictQuickTimeParse::kNeedBytes) << "holding " << count;
    ASSERT_GT(p.needed, count);
    ASSERT_LE(p.needed, whole.image.imageOffset);
    // Giving what it asked for moves it on.
    Parsed next = Parse(0x8200, data, p.needed);
    EXPECT_TRUE(next.result == PictQuickTimeParse::kParsed || next.needed > p.needed)
        << "holding " << count;
  }
}

TEST(QuickTimeParse, RefusesSizesTheOpcodeCannotHold) {
  struct Case {
    const char* name;
    void (*change)(QuickTimeSpec&);
    const char* reason;  // a word the reason must contain
  };
  const Case cases[] = {
      {"length shorter than the fixed fields", [](QuickTimeSpec& s) { s.lengthField = 60; },
       "shorter"},
      {"length ends inside the description", [](QuickTimeSpec& s) { s.lengthField = 100; },
       "description"},
      {"length of 4 GiB", [](QuickTimeSpec& s) { s.lengthField = 0xFFFFFFFF; }, "longer"},
      {"data size past the opcode", [](QuickTimeSpec& s) { s.dataSizeField = 1000; }, "data"},
      {"data size of 4 GiB", [](QuickTimeSpec& s) { s.dataSizeField = 0xFFFFFFFF; }, "data"},
      {"no data at all", [](QuickTimeSpec& s) { s.data.clear(); }, "without data"},
      {"zero width", [](QuickTimeSpec& s) { s.width = 0; }, "no pixels"},
      {"zero height", [](QuickTimeSpec& s) { s.height = 0; }, "no pixels"},
      {"mask past the opcode",
       [](QuickTimeSpec& s) {
         s.mask = RegionBytes(10, 0, 0, 1, 1);
         s.lengthField = 68 + 8;
       },
       "mask"},
      {"mask region larger than its size",
       [](QuickTimeSpec& s) {
         s.mask = RegionBytes(10, 0, 0, 1, 1);
         s.mask[1] = 40;
       },
       "mask"},
      {"mask region smaller than a region",
       [](QuickTimeSpec& s) {
         s.mask = {0, 4, 0, 0};
       },
       "mask"},
      {"matte description larger than the matte",
       [](QuickTimeSpec& s) {
         s.matte = std::vector<uint8_t>(20, 0);
         s.matte[3] = 86;
       },
       "matte"},
  };
  for (const Case& c : cases) {
    QuickTimeSpec spec;
    spec.data = {0xFF, 0xD8, 0xFF, 0xD9};
    c.change(spec);
    const Parsed p = Parse(spec);
    EXPECT_EQ(p.result, PictQuickTimeParse::kDamaged) << c.name;
    EXPECT_NE(p.reason.find(c.reason), std::string::npos) << c.name << ": " << p.reason;
  }
}

TEST(QuickTimeParse, DataSizeZeroMeansTheRestAndPaddingIsLeftOut) {
  QuickTimeSpec spec;
  spec.data = {1, 2, 3, 4, 5};
  spec.dataSizeField = 0;
  EXPECT_EQ(Parse(spec).image.imageLength, 5u);
  spec.dataSizeField = -1;
  spec.padding = 3;
  EXPECT_EQ(Parse(spec).image.imageLength, 5u);
}

TEST(QuickTimeParse, UncompressedOpcodeHoldsMatrixAndMatteOnly) {
  QuickTimeSpec spec;
  spec.opcode = 0x8201;
  spec.matrix[6] = 5 << 16;
  const Parsed p = Parse(spec);
  ASSERT_EQ(p.result, PictQuickTimeParse::kParsed) << p.reason;
  EXPECT_EQ(p.image.matrix.tx, 5 << 16);
  EXPECT_EQ(p.image.codec, 0u);
  spec.lengthField = 10;
  EXPECT_EQ(Parse(spec).result, PictQuickTimeParse::kDamaged);
}

TEST(QuickTimeParse, DestinationOfTranslationsAndScalesOnly) {
  struct Case {
    const char* name;
    int32_t matrix[9];
    bool placed;
    PictQuickTimeRect place;
  };
  const Case cases[] = {
      {"identity", {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000}, true, {0, 0, 20, 10}},
      {"moved",
       {0x10000, 0, 0, 0, 0x10000, 0, 3 << 16, -(2 << 16), 0x40000000},
       true,
       {-2, 3, 18, 13}},
      {"doubled", {0x20000, 0, 0, 0, 0x20000, 0, 0, 0, 0x40000000}, true, {0, 0, 40, 20}},
      {"halved across", {0x8000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000}, true, {0, 0, 20, 5}},
      {"rotated", {0, 0x10000, 0, -0x10000, 0, 0, 0, 0, 0x40000000}, false, {}},
      {"mirrored", {-0x10000, 0, 0, 0, 0x10000, 0, 10 << 16, 0, 0x40000000}, false, {}},
      {"perspective", {0x10000, 0, 1, 0, 0x10000, 0, 0, 0, 0x40000000}, false, {}},
      {"w not one", {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x20000000}, false, {}},
      {"past 16-bit coordinates", {0x7FFF0000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000}, false, {}},
  };
  for (const Case& c : cases) {
    QuickTimeSpec spec;
    spec.width = 10;
    spec.height = 20;
    spec.data = {1};
    std::memcpy(spec.matrix, c.matrix, sizeof c.matrix);
    const Parsed p = Parse(spec);
    ASSERT_EQ(p.result, PictQuickTimeParse::kParsed) << c.name;
    PictQuickTimeRect place{};
    ASSERT_EQ(PictQuickTimeDestination(p.image, &place), c.placed) << c.name;
    if (!c.placed) continue;
    EXPECT_EQ(place.top, c.place.top) << c.name;
    EXPECT_EQ(place.left, c.place.left) << c.name;
    EXPECT_EQ(place.bottom, c.place.bottom) << c.name;
    EXPECT_EQ(place.right, c.place.right) << c.name;
  }
}

TEST(QuickTimeParse, FourCCTextIsPrintable) {
  char text[5];
  PictFourCCText(PictFourCC('r', 'p', 'z', 'a'), text);
  EXPECT_STREQ(text, "rpza");
  PictFourCCText(0x00410A7F, text);
  EXPECT_STREQ(text, "?A??");
}

TEST(RawImage, RowLengthFromDepthAndData) {
  struct Case {
    uint16_t depth;
    uint32_t width, height, dataLength;
    bool ok;
    uint32_t rowBytes;
  };
  const Case cases[] = {
      {24, 5, 2, 30, true, 15},  // packed
      {24, 5, 2, 32, true, 16},  // even rows
      {24, 5, 2, 31, true, 15},  // a pad byte at the end
      {24, 5, 2, 29, false, 0},  // short
      {32, 3, 4, 48, true, 12}, {16, 3, 2, 12, true, 6},
      {16, 3, 2, 16, true, 8},  // rows of 4-byte multiples
      {8, 3, 2, 6, true, 3},    {8, 3, 2, 8, true, 4},
      {8, 3, 2, 100, true, 3},  // far more than rows: the packed rows lead
      {1, 8, 1, 1, false, 0},   // depths we do not read
      {40, 1, 1, 1, false, 0},  {24, 0, 1, 10, false, 0},
  };
  for (const Case& c : cases) {
    uint32_t rowBytes = 99;
    const char* reason = nullptr;
    EXPECT_EQ(PictRawRowBytes(c.depth, c.width, c.height, c.dataLength, &rowBytes, &reason), c.ok)
        << c.depth << "-bit " << c.width << "x" << c.height << " in " << c.dataLength;
    if (c.ok) {
      EXPECT_EQ(rowBytes, c.rowBytes) << c.depth << "-bit in " << c.dataLength;
    } else {
      EXPECT_NE(reason, nullptr);
    }
  }
}

TEST(RawImage, PixelsOfEveryDepthInBothOrders) {
  uint8_t palette[kPictRawPaletteBytes];
  PictRawStandardPalette(palette);
  struct Case {
    uint16_t depth;
    std::vector<uint8_t> row;
    std::vector<uint8_t> rgb;
  };
  const Case cases[] = {
      {8, {0, 215, 255, 1}, {255, 255, 255, 0xEE, 0, 0, 0, 0, 0, 255, 255, 0xCC}},
      {16,
       {0x7C, 0x00, 0x03, 0xE0, 0x00, 0x1F, 0x80, 0x21},
       {0xF8, 0, 0, 0, 0xF8, 0, 0, 0, 0xF8, 0, 8, 8}},
      {24, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
      {32, {0xAA, 1, 2, 3, 0x00, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    const uint32_t width = static_cast<uint32_t>(c.rgb.size() / 3);
    for (const int32_t bgr : {0, 1}) {
      std::vector<uint8_t> out(c.rgb.size() + 1, 0x77);
      PictRawConvertRow(c.row.data(), width, c.depth, palette, bgr, out.data());
      std::vector<uint8_t> want = c.rgb;
      if (bgr != 0) {
        for (size_t i = 0; i < want.size(); i += 3) std::swap(want[i], want[i + 2]);
      }
      want.push_back(0x77);  // nothing past the row
      EXPECT_EQ(out, want) << c.depth << "-bit, bgr " << bgr;
    }
  }
}

TEST(RawImage, StandardPaletteRampsAndTables) {
  uint8_t palette[kPictRawPaletteBytes];
  PictRawStandardPalette(palette);
  auto colour = [&](int i) {
    return std::vector<uint8_t>{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
  };
  EXPECT_EQ(colour(0), (std::vector<uint8_t>{255, 255, 255}));
  EXPECT_EQ(colour(214), (std::vector<uint8_t>{0, 0, 0x33}));
  EXPECT_EQ(colour(224), (std::vector<uint8_t>{0x11, 0, 0}));
  EXPECT_EQ(colour(225), (std::vector<uint8_t>{0, 0xEE, 0}));
  EXPECT_EQ(colour(235), (std::vector<uint8_t>{0, 0, 0xEE}));
  EXPECT_EQ(colour(245), (std::vector<uint8_t>{0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(colour(254), (std::vector<uint8_t>{0x11, 0x11, 0x11}));
  EXPECT_EQ(colour(255), (std::vector<uint8_t>{0, 0, 0}));

  // Entry values place the colours; a value past 255 takes its turn.
  const uint8_t table[] = {0,    3, 0xAB, 0, 0xCD, 0, 0xEF, 0,  //
                           0x80, 0, 1,    0, 2,    0, 3,    0};
  PictRawPaletteFromTable(table, 2, palette);
  EXPECT_EQ(colour(3), (std::vector<uint8_t>{0xAB, 0xCD, 0xEF}));
  EXPECT_EQ(colour(1), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(colour(0), (std::vector<uint8_t>{0, 0, 0}));
}

}  // namespace
