// Pictures saved through the built library as a host loads it and read
// back through it: every kind from every storage form, every fixture read,
// saved and read again, the widest direct rows and the largest pictures the
// save accepts, and natively the saved files read by ImageMagick and
// GraphicsMagick.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "tests/plugin/loaded_plugin.h"
#include "tests/plugin/save_host.h"
#include "tests/support/fixtures.h"
#include "tests/support/image_compare.h"
#include "tests/support/temp_files.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

class SavedThroughLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    void* library = LoadPlugin();
    ASSERT_NE(library, nullptr) << "cannot load " << KELPCT_LIBRARY_FILE;
    ASSERT_TRUE(BindReadEntries(library, read));
    ASSERT_TRUE(BindSaveEntries(library, save));
  }

  // Saves, reads the file back and compares with what the picture shows;
  // nothing may stay held.
  void RoundTrip(const HostPicture& picture, const SaveRequest& request = {}) {
    const int64_t blocksBefore = HostLiveMemoryBlocks();
    const SaveOutcome saved = SaveThroughHandle(save, picture, out.path, request);
    ASSERT_EQ(saved.headerResult, 1);
    ASSERT_EQ(saved.saveResult, 1);
    EXPECT_EQ(HostLiveMemoryBlocks(), blocksBefore) << "buffers left held";
    const HostImage back = ReadThroughHandle(read, out.path);
    ASSERT_EQ(back.headerResult, 1);
    ASSERT_EQ(back.readResult, 1);
    EXPECT_EQ(back.header.bitsPerPixel, picture.bitsPerPixel);
    EXPECT_EQ(back.header.xResolution, picture.xResolution & 0xFFFFu);
    EXPECT_EQ(back.header.yResolution, picture.yResolution & 0xFFFFu);
    EXPECT_TRUE(SameImage(HostRows(back), HostPictureImage(picture)));
  }

  ReadEntries read{};
  SaveEntries save{};
  TempFile out{"save-library.pct"};
};

struct Kind {
  const char* name;
  int16_t bits;
  int32_t width, height;
  bool blackFirst;
};

// Odd sizes, plain rows (8 bytes or less) and packed ones, and both orders
// of a bilevel palette (black first makes the encoder invert the rows).
const Kind kKinds[] = {
    {"bilevel white first", 1, 37, 23, false}, {"bilevel black first", 1, 37, 23, true},
    {"bilevel plain rows", 1, 64, 5, true},    {"4-bit odd width", 4, 13, 9, false},
    {"4-bit plain rows", 4, 16, 4, false},     {"8-bit", 8, 37, 23, false},
    {"8-bit plain rows", 8, 8, 3, false},      {"24-bit", 24, 37, 23, false},
    {"24-bit one pixel", 24, 1, 1, false},
};

TEST_F(SavedThroughLibrary, EveryKindFromEveryStorageReadsBackAsSaved) {
  uint32_t seed = 1;
  for (const Kind& kind : kKinds) {
    HostPicture picture =
        MakeHostPicture(kind.bits, kind.width, kind.height, seed++, Pixels::kRuns, kind.blackFirst);
    picture.xResolution = 0x00010000 + 300;  // only the low 16 bits are the picture's
    picture.yResolution = 150;
    for (const Storage storage : kAllStorages) {
      for (const int32_t offset : {0, 40}) {
        SCOPED_TRACE(std::string(kind.name) + " from " + StorageName(storage) + ", offset " +
                     std::to_string(offset));
        SaveRequest request;
        request.storage = storage;
        request.bitsOffset = offset;
        request.dibEntry = true;
        RoundTrip(picture, request);
      }
    }
  }
}

TEST_F(SavedThroughLibrary, RowsComeThroughViewsAtAnyGranularity) {
  if (!HostSetMappingGranularity(16)) GTEST_SKIP() << "the system's granularity is fixed";
  const HostPicture picture = MakeHostPicture(24, 5, 6, 20);  // stride 16: views cross steps
  for (const int32_t offset : {0, 8, 40}) {
    SCOPED_TRACE(offset);
    SaveRequest request;
    request.storage = Storage::kMapping;
    request.bitsOffset = offset;
    request.granularity = 16;
    RoundTrip(picture, request);
  }
  HostSetMappingGranularity(0x10000);
}

TEST_F(SavedThroughLibrary, EveryFixtureReadSavedAndReadAgainKeepsItsPixels) {
  const std::vector<std::string> names = AllPictures();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    if (Undecodable(name)) continue;
    SCOPED_TRACE(name);
    const HostImage first = ReadThroughHandle(read, FixturePath(name));
    ASSERT_EQ(first.readResult, 1);
    const HostPicture picture = PictureFromRead(first);
    const SaveOutcome saved = SaveThroughHandle(save, picture, out.path);
    ASSERT_EQ(saved.saveResult, 1);
    const HostImage second = ReadThroughHandle(read, out.path);
    ASSERT_EQ(second.readResult, 1);
    EXPECT_EQ(second.header.typeCode, first.header.typeCode);
    EXPECT_TRUE(SameImage(HostRows(second), HostRows(first)));
  }
}

// The row-bytes field of a direct pixel map holds 4 x width in 15 bits: it
// wraps to 0 at 8192 pixels and the reader takes the row length from the
// width instead.
TEST_F(SavedThroughLibrary, DirectRowsAroundTheRowBytesFieldsWrap) {
  for (const int32_t width : {8191, 8192, 8193}) {
    SCOPED_TRACE(width);
    RoundTrip(MakeHostPicture(24, width, 3, static_cast<uint32_t>(width), Pixels::kNoise));
  }
}

// One pixel more in either direction is refused by kelSaveHeader (see the
// header tests); these are the largest the file holds. Noise rows do not
// compress: the widest direct row still fits its 16-bit count.
TEST_F(SavedThroughLibrary, LargestPicturesTheSaveAcceptsRoundTrip) {
  const Kind largest[] = {
      {"24-bit widest", 24, 21675, 2, false},  {"8-bit widest", 8, 32767, 2, false},
      {"4-bit widest", 4, 32767, 2, false},    {"bilevel widest", 1, 32767, 2, true},
      {"24-bit tallest", 24, 2, 32767, false}, {"8-bit tallest", 8, 1, 32767, false},
  };
  uint32_t seed = 40;
  for (const Kind& kind : largest) {
    SCOPED_TRACE(kind.name);
    RoundTrip(MakeHostPicture(kind.bits, kind.width, kind.height, seed++, Pixels::kNoise,
                              kind.blackFirst));
  }
}

// The host's resolution is cut to 16 bits, whole dots per inch; 0 (also
// 65536) has no meaning and is saved as the format's default of 72.
TEST_F(SavedThroughLibrary, ResolutionsKeepTheirLow16Bits) {
  struct Resolution {
    uint32_t given, read;
  };
  const Resolution resolutions[] = {{1, 1},         {72, 72},        {32767, 32767},
                                    {32768, 32768}, {65535, 65535},  {0x00010000 + 96, 96},
                                    {0, 72},        {0x00010000, 72}};
  const HostPicture base = MakeHostPicture(8, 9, 4, 70);
  for (const Resolution& r : resolutions) {
    SCOPED_TRACE(r.given);
    HostPicture picture = base;
    picture.xResolution = r.given;
    picture.yResolution = 300;
    ASSERT_EQ(SaveThroughHandle(save, picture, out.path).saveResult, 1);
    const HostImage back = ReadThroughHandle(read, out.path);
    ASSERT_EQ(back.readResult, 1);
    EXPECT_EQ(back.header.xResolution, r.read);
    EXPECT_EQ(back.header.yResolution, 300u);
    EXPECT_TRUE(SameImage(HostRows(back), HostPictureImage(picture)));
  }
}

#ifndef _WIN32
struct Reader {
  const char* name;
  const char* command;  // followed by the file and the output options
};

// Full paths: a `convert` earlier in PATH is not Debian's ImageMagick.
const Reader kReaders[] = {
    {"ImageMagick", "/usr/bin/convert"},
    {"GraphicsMagick", "/usr/bin/gm convert"},
};

bool ReadWith(const Reader& reader, const std::string& file, const std::string& out,
              RgbImage& image) {
  const std::string command =
      std::string(reader.command) + " '" + file + "' -depth 8 ppm:- > '" + out + "' 2>/dev/null";
  return std::system(command.c_str()) == 0 && ReadPnm(out, image);
}
#endif

struct ToolCase {
  Kind kind;
  const char* limit;  // null: both tools read it; else why neither does
};

// The frame is the picture's own size at its resolution, however many
// padding bits its rows' last bytes hold; a reader that draws the picture
// into its frame then shows exactly the saved pixels, with no strip at the
// right. ImageMagick stands for such a reader where it reads the kind.
TEST_F(SavedThroughLibrary, FrameIsThePicturesSizeAtItsResolution) {
  const Kind kinds[] = {
      {"bilevel 100 wide", 1, 100, 50, false},
      {"bilevel 37 wide", 1, 37, 9, true},
      {"4-bit 19 wide", 4, 19, 7, false},
      {"4-bit 13 wide", 4, 13, 9, false},
  };
  struct Dpi {
    uint32_t x, y;
  };
  uint32_t seed = 80;
  for (const Kind& kind : kinds) {
    for (const Dpi dpi : {Dpi{72, 72}, Dpi{300, 150}}) {
      SCOPED_TRACE(std::string(kind.name) + " at " + std::to_string(dpi.x) + " x " +
                   std::to_string(dpi.y) + " dpi");
      HostPicture picture = MakeHostPicture(kind.bits, kind.width, kind.height, seed++,
                                            Pixels::kRuns, kind.blackFirst);
      picture.xResolution = dpi.x;
      picture.yResolution = dpi.y;
      RoundTrip(picture);
      const std::vector<uint8_t> file = ReadFileBytes(out.path);
      ASSERT_GT(file.size(), 522u);
      const auto field = [&](size_t at) { return file[at] << 8 | file[at + 1]; };
      EXPECT_EQ(field(514), 0);  // top
      EXPECT_EQ(field(516), 0);  // left
      EXPECT_EQ(field(518), kind.height * 72 / static_cast<int32_t>(dpi.y));
      EXPECT_EQ(field(520), kind.width * 72 / static_cast<int32_t>(dpi.x));
#ifndef _WIN32
      if (kind.bits == 1) continue;  // it shows a 1-bit bitmap as all black
      TempFile ppm("save-library-frame.ppm");
      RgbImage image;
      const std::string command =
          "/usr/bin/convert '" + out.path + "' -depth 8 ppm:- > '" + ppm.path + "' 2>/dev/null";
      ASSERT_TRUE(std::system(command.c_str()) == 0 && ReadPnm(ppm.path, image));
      EXPECT_TRUE(SameImage(image, HostPictureImage(picture)));
#endif
    }
  }
}

TEST_F(SavedThroughLibrary, SavedFilesReadByTheGeneralImageToolsAsSaved) {
#ifdef _WIN32
  GTEST_SKIP() << "ImageMagick and GraphicsMagick are Linux tools; not run under wine";
#else
  const ToolCase cases[] = {
      {{"8-bit", 8, 37, 23, false}, nullptr},
      {{"8-bit wide", 8, 9001, 3, false}, nullptr},
      {{"4-bit", 4, 37, 23, false}, nullptr},
      {{"24-bit", 24, 37, 23, false}, nullptr},
      {{"24-bit small", 24, 3, 7, false}, nullptr},
      {{"24-bit wider than 8192", 24, 9000, 4, false}, nullptr},
      {{"bilevel", 1, 100, 20, false}, "both show a 1-bit bitmap as all black"},
  };
  for (const Reader& reader : kReaders) {
    const std::string tool =
        std::string(reader.command).substr(0, std::string(reader.command).find(' '));
    ASSERT_EQ(access(tool.c_str(), X_OK), 0) << tool << " missing: run scripts/install-deps";
  }
  uint32_t seed = 60;
  for (const ToolCase& c : cases) {
    SCOPED_TRACE(c.kind.name);
    const HostPicture picture =
        MakeHostPicture(c.kind.bits, c.kind.width, c.kind.height, seed++, Pixels::kRuns);
    if (c.limit != nullptr) {
      std::cout << "[ limit    ] " << c.kind.name << ": " << c.limit
                << "; read back through the plug-in instead\n";
      RoundTrip(picture);
      continue;
    }
    ASSERT_EQ(SaveThroughHandle(save, picture, out.path).saveResult, 1);
    const RgbImage want = HostPictureImage(picture);
    for (const Reader& reader : kReaders) {
      SCOPED_TRACE(reader.name);
      TempFile ppm("save-library.ppm");
      RgbImage image;
      if (!ReadWith(reader, out.path, ppm.path, image)) {
        ADD_FAILURE() << "the tool refused the file";
        continue;
      }
      EXPECT_TRUE(SameImage(image, want));
    }
  }
#endif
}

}  // namespace
