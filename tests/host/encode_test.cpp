// pctconv encode, run as a user runs it: BMPs of every depth, orientation
// and header version saved as PICT pictures and decoded back.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#if defined(__linux__)
#include <sys/stat.h>
#endif

#include "tests/host/bad_input.h"
#include "tests/host/bmp_files.h"
#include "tests/host/run_program.h"
#include "tests/host/scratch_folder.h"
#include "tests/support/image_compare.h"

namespace {

struct BmpCase {
  const char* name;
  uint32_t width;
  uint32_t height;
  uint32_t bits;
  uint32_t colours;  // palette entries stored; 0: all 2^bits
  BmpLayoutOptions layout;
  bool darkFirst = false;  // 1 bit: the darker colour at index 0
};

TestBitmap CaseBitmap(const BmpCase& c) {
  TestBitmap bitmap = PatternBitmap(c.width, c.height, c.bits, c.colours);
  if (c.darkFirst) std::swap(bitmap.palette[0], bitmap.palette[1]);
  return bitmap;
}

// What a PICT picture keeps of the BMP: a bitmap is black on white, the
// lighter of the two colours white and the darker black (equal ones: index
// 0 white); every other depth keeps its colours.
RgbImage PictPixels(const TestBitmap& bitmap) {
  if (bitmap.bits != 1) return BitmapPixels(bitmap);
  auto sum = [](const TestColour& c) { return c.red + c.green + c.blue; };
  const bool zeroIsDark = sum(bitmap.palette[0]) < sum(bitmap.palette[1]);
  TestBitmap blackOnWhite = bitmap;
  blackOnWhite.palette = {{255, 255, 255}, {0, 0, 0}};
  if (zeroIsDark) std::swap(blackOnWhite.palette[0], blackOnWhite.palette[1]);
  return BitmapPixels(blackOnWhite);
}

// Every depth bottom-up and top-down; each header version; colour tables
// shorter than the depth allows; rows far behind the headers (beyond what a
// bits offset reaches) and at an odd offset.
const BmpCase kBmpCases[] = {
    {"b1-37x23", 37, 23, 1, 0, {40, false, 0, false}},
    {"b1-16x5-topdown-v5", 16, 5, 1, 0, {124, true, 0, false}},
    {"b1-1x1-core", 1, 1, 1, 0, {12, false, 0, false}},
    {"b1-19x3-dark-first", 19, 3, 1, 0, {40, false, 0, false}, true},
    {"b4-37x23", 37, 23, 4, 0, {40, false, 0, false}},
    {"b4-10x7-topdown-v4", 10, 7, 4, 0, {108, true, 0, false}},
    {"b4-9x4-5colours", 9, 4, 4, 5, {40, false, 0, true}},
    {"b8-37x23", 37, 23, 8, 0, {40, false, 0, false}},
    {"b8-201x4-topdown-v3", 201, 4, 8, 0, {56, true, 0, false}},
    {"b8-13x6-core", 13, 6, 8, 0, {12, false, 0, false}},
    {"b8-24x6-40colours-v2", 24, 6, 8, 40, {52, false, 0, true}},
    {"b8-20x9-far-rows", 20, 9, 8, 0, {40, false, 40000, false}},
    {"b24-37x23", 37, 23, 24, 0, {40, false, 0, false}},
    {"b24-5x3-topdown-v5", 5, 3, 24, 0, {124, true, 0, false}},
    {"b24-1x1-core", 1, 1, 24, 0, {12, false, 0, false}},
    {"b24-300x40-os2", 300, 40, 24, 0, {64, false, 0, false}},
    {"b24-7x5-odd-offset", 7, 5, 24, 0, {40, false, 3, false}},
    {"b24-9x4-topdown-far-rows", 9, 4, 24, 0, {40, true, 33000, false}},
};

// The picture decoded by pctconv to a BMP at `bmp` has the bitmap's pixels.
void ExpectDecodesTo(const std::string& picture, const std::string& bmp, const TestBitmap& bitmap) {
  const ProgramRun read = RunPctconv({"decode", picture, bmp});
  ASSERT_EQ(read.status, 0) << read.err;
  RgbImage have;
  uint32_t bits = 0;
  std::string why;
  ASSERT_TRUE(ReadDecodedBmp(ReadFileBytes(bmp), have, bits, why)) << why;
  EXPECT_TRUE(SameImage(have, BitmapPixels(bitmap)));
}

TEST(PctconvEncode, EveryDepthAndLayoutByEveryFormDecodesBack) {
  ScratchFolder in("encode-in");
  std::vector<std::string> inputs;
  for (const BmpCase& c : kBmpCases) {
    const TestBitmap bitmap = CaseBitmap(c);
    inputs.push_back(in / (std::string(c.name) + ".bmp"));
    ASSERT_TRUE(WriteFileBytes(inputs.back(), MakeBmp(bitmap, c.layout)));
  }

  std::map<std::string, std::vector<uint8_t>> defaultPictures;
  for (const std::string form : {"", "mapping", "file", "memory", "handle"}) {
    SCOPED_TRACE("--via " + (form.empty() ? std::string("(default)") : form));
    ScratchFolder pictures("encode-pct");
    ScratchFolder decoded("encode-bmp");
    std::vector<std::string> encode = {"encode", "-q", "-o", pictures.path};
    if (!form.empty()) encode.insert(encode.end(), {"--via", form});
    encode.insert(encode.end(), inputs.begin(), inputs.end());
    const ProgramRun saved = RunPctconv(encode);
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.err, "");

    std::vector<std::string> decode = {"decode", "-q", "-o", decoded.path};
    for (const BmpCase& c : kBmpCases) decode.push_back(pictures / (std::string(c.name) + ".pct"));
    const ProgramRun read = RunPctconv(decode);
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(pictures.Files().size(), std::size(kBmpCases));  // no temporary left

    for (const BmpCase& c : kBmpCases) {
      SCOPED_TRACE(c.name);
      const std::vector<uint8_t> bytes = ReadFileBytes(decoded / (std::string(c.name) + ".bmp"));
      RgbImage have;
      uint32_t bits = 0;
      std::string why;
      ASSERT_TRUE(ReadDecodedBmp(bytes, have, bits, why)) << why;
      EXPECT_EQ(bits, c.bits);
      EXPECT_TRUE(SameImage(have, PictPixels(CaseBitmap(c))));
      if (c.layout.infoHeaderBytes != 12) {
        EXPECT_EQ(BmpPixelsPerMetre(bytes), 3780);  // 96 dpi both ways
      }
      const std::vector<uint8_t> picture = ReadFileBytes(pictures / (std::string(c.name) + ".pct"));
      if (form.empty()) {
        defaultPictures[c.name] = picture;
      } else {
        EXPECT_TRUE(picture == defaultPictures[c.name]) << "differs from the default form's PICT";
      }
    }
  }
}

// The input's rows are reached through a mapping, which wants the file open
// for writing too; a read-only input is still converted, and left as it was.
TEST(PctconvEncode, ReadOnlyInputIsConvertedAndUnchanged) {
  ScratchFolder folder("encode-readonly");
  const TestBitmap bitmap = PatternBitmap(33, 17, 8);
  const std::vector<uint8_t> bmp = MakeBmp(bitmap);
  const std::string input = folder / "in.bmp";
  ASSERT_TRUE(WriteFileBytes(input, bmp));
  std::filesystem::permissions(
      input, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  for (const char* form : {"mapping", "file"}) {
    SCOPED_TRACE(form);
    const ProgramRun saved = RunPctconv({"encode", "--via", form, input, folder / "out.pct"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    ExpectDecodesTo(folder / "out.pct", folder / "out.bmp", bitmap);
    EXPECT_TRUE(ReadFileBytes(input) == bmp);
  }
  std::filesystem::permissions(input, std::filesystem::perms::owner_all);
}

// A picture whose largest packed form passes a megabyte has the file
// system's space reserved ahead of its writes: it decodes back to its
// pixels and keeps no block past its end (it packs to far less than the
// reservation).
TEST(PctconvEncode, LargePictureKeepsNoReservedSpacePastItsEnd) {
  ScratchFolder folder("encode-large");
  for (const uint32_t bits : {24u, 8u}) {
    SCOPED_TRACE(bits);
    TestBitmap bitmap = PatternBitmap(bits == 24 ? 1000 : 3000, 400, bits);
    // Bands of 40 rows of one colour.
    for (uint32_t y = 0; y < bitmap.height; ++y) {
      for (uint32_t x = 0; x < bitmap.width; ++x) {
        const size_t at = size_t{y} * bitmap.width + x;
        const size_t from = size_t{y / 40} * bitmap.width;
        if (bits == 24) {
          std::copy_n(bitmap.rgb.begin() + static_cast<long>(3 * from), 3,
                      bitmap.rgb.begin() + static_cast<long>(3 * at));
        } else {
          bitmap.indexes[at] = bitmap.indexes[from];
        }
      }
    }
    const std::string input = folder / "in.bmp";
    ASSERT_TRUE(WriteFileBytes(input, MakeBmp(bitmap)));
    const std::string output = folder / "out.pct";
    const ProgramRun saved = RunPctconv({"encode", input, output});
    ASSERT_EQ(saved.status, 0) << saved.err;
#if defined(__linux__)
    struct stat info {};
    ASSERT_EQ(stat(output.c_str(), &info), 0);
    EXPECT_LT(info.st_size, 1000000);
    EXPECT_LE(uint64_t{static_cast<uint64_t>(info.st_blocks)} * 512,
              static_cast<uint64_t>(info.st_size) + 65536);
#endif
    ExpectDecodesTo(output, folder / "out.bmp", bitmap);
  }
}

std::vector<uint8_t> Cut(const std::vector<uint8_t>& bytes, size_t length) {
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(length));
}

// A BMP header as a writer of another depth or compression makes it.
std::vector<uint8_t> BmpWith(uint32_t bits, uint32_t compression) {
  std::vector<uint8_t> bmp = MakeBmp(PatternBitmap(8, 4, 24));
  bmp[28] = static_cast<uint8_t>(bits);
  bmp[30] = static_cast<uint8_t>(compression);
  return bmp;
}

TEST(PctconvEncode, BadBmpsGetOneLineAndNoOutput) {
  const std::vector<uint8_t> bmp8 = MakeBmp(PatternBitmap(30, 20, 8));
  // A header claiming the largest size there is, on a few bytes.
  std::vector<uint8_t> huge = Cut(bmp8, 1100);
  for (const size_t at : {18, 19, 20, 22, 23, 24}) huge[at] = 0xFF;
  huge[21] = huge[25] = 0x7F;
  const InputCase cases[] = {
      {"a PICT picture", "encode", nullptr, ReadFileBytes(FixturePath("gm-d32-5x3.pct")),
       "already a PICT picture"},
      {"no picture", "encode", nullptr, std::vector<uint8_t>(600, 'x'),
       "not a BMP, PNG or netpbm file"},
      {"empty file", "encode", nullptr, {}, "an empty file: no picture to encode"},
      {"16-bit BMP", "encode", nullptr, BmpWith(16, 0),
       "unsupported BMP depth: 16 bits per pixel (1, 4, 8 and 24 are supported)"},
      {"32-bit BMP", "encode", nullptr, BmpWith(32, 3),
       "unsupported BMP depth: 32 bits per pixel (1, 4, 8 and 24 are supported)"},
      {"RLE8 at 24 bits", "encode", nullptr, BmpWith(24, 1),
       "unsupported BMP compression: RLE8 at 24 bits (uncompressed, RLE8 and RLE4 are "
       "supported)"},
      {"bit fields at 24 bits", "encode", nullptr, BmpWith(24, 3),
       "unsupported BMP compression: bit fields at 24 bits (uncompressed, RLE8 and RLE4 are "
       "supported)"},
      {"BMP cut in the rows", "encode", nullptr, Cut(bmp8, bmp8.size() - 1),
       "truncated: the pixel data needs " + std::to_string(bmp8.size()) + " bytes, the file has " +
           std::to_string(bmp8.size() - 1)},
      {"BMP of 2^31 - 1 pixels a side", "encode", nullptr, huge,
       "too large: a BMP of 2147483647 x 2147483647 at 8 bits takes more than 2147483647 bytes"},
      {"BMP wider than a PICT picture", "encode", nullptr, MakeBmp(PatternBitmap(40000, 1, 1)),
       "too large for a PICT picture: 40000 x 1 (at most 32767 pixels a side)"},
      {"BMP cut in the headers", "encode", nullptr, Cut(bmp8, 30),
       "truncated: the BMP headers end early"},
  };
  ExpectEachFailsAlone(cases);
}

// Ctrl-C at the third progress call of each storage form, on a picture large
// enough for a movable block to report progress.
TEST(PctconvEncode, CtrlCStopsEveryFormAndRemovesTheOutput) {
  ScratchFolder folder("encode-interrupt");
  const std::string bmp = folder / "large.bmp";
  const std::string topDown = folder / "large-top-down.bmp";  // saved from a bottom-up copy
  const std::string pict = folder / "large.pct";
  const TestBitmap bitmap = PatternBitmap(600, 500, 24);
  ASSERT_TRUE(WriteFileBytes(bmp, MakeBmp(bitmap)));
  ASSERT_TRUE(WriteFileBytes(topDown, MakeBmp(bitmap, {40, true, 0, false})));
  ASSERT_EQ(RunPctconv({"encode", bmp, pict}).status, 0);
  for (const char* form : {"mapping", "file", "memory", "handle"}) {
    ExpectInterrupted({"encode", form, bmp});
  }
  for (const char* form : {"mapping", "file"}) ExpectInterrupted({"encode", form, topDown});
  ExpectInterrupted({"decode", "handle", pict});
}

}  // namespace
