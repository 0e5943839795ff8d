// Files we write, read by the general image tools users have: Debian's
// ImageMagick and GraphicsMagick must decode each to exactly our pixels.
// Where a tool cannot read a variant the format allows, the case says why
// and is checked with our own decoder instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/decode/decode_driver.h"
#include "tests/encode/encode_harness.h"
#include "tests/encode/picture_maker.h"
#include "tests/support/fixtures.h"
#include "tests/support/image_compare.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

struct Reader {
  const char* name;
  const char* command;  // followed by the file and the output options
};

// Full paths: a `convert` earlier in PATH is not Debian's ImageMagick.
const Reader kReaders[] = {
    {"ImageMagick", "/usr/bin/convert"},
    {"GraphicsMagick", "/usr/bin/gm convert"},
};

struct ReaderCase {
  const char* name;
  int16_t colourClass;
  int16_t bits;
  uint16_t width, height;
  Content content;
  const char* limit;  // null: both tools read it; else why neither does
};

const ReaderCase kCases[] = {
    {"8-bit small", kPictClassIndexed, 8, 37, 23, Content::kShortRuns, nullptr},
    {"8-bit one pixel", kPictClassIndexed, 8, 1, 1, Content::kNoise, nullptr},
    {"8-bit odd width, plain rows", kPictClassIndexed, 8, 7, 5, Content::kNoise, nullptr},
    {"8-bit 9-byte rows", kPictClassIndexed, 8, 9, 4, Content::kFlat, nullptr},
    {"8-bit 200-byte rows", kPictClassIndexed, 8, 200, 4, Content::kNoise, nullptr},
    {"8-bit 251-byte rows", kPictClassIndexed, 8, 251, 3, Content::kNoise, nullptr},
    {"8-bit wide", kPictClassIndexed, 8, 9001, 3, Content::kShortRuns, nullptr},
    {"24-bit one pixel", kPictClassDirect, 24, 1, 1, Content::kNoise,
     "both read rows of fewer than 8 unpacked bytes (3 x width) as plain, but direct rows are "
     "always packed"},
    {"24-bit two pixels", kPictClassDirect, 24, 2, 3, Content::kNoise,
     "both read rows of fewer than 8 unpacked bytes (3 x width) as plain, but direct rows are "
     "always packed"},
    {"24-bit small", kPictClassDirect, 24, 3, 7, Content::kNoise, nullptr},
    {"24-bit odd size", kPictClassDirect, 24, 37, 23, Content::kShortRuns, nullptr},
    {"24-bit 66 wide", kPictClassDirect, 24, 66, 5, Content::kNoise, nullptr},
    {"24-bit 84 wide", kPictClassDirect, 24, 84, 5, Content::kNoise, nullptr},
    {"24-bit flat", kPictClassDirect, 24, 320, 40, Content::kFlat, nullptr},
    {"24-bit wider than 8192", kPictClassDirect, 24, 9000, 4, Content::kShortRuns, nullptr},
    {"24-bit 8192 wide", kPictClassDirect, 24, 8192, 2, Content::kNoise, nullptr},
    {"4-bit", kPictClassIndexed, 4, 37, 23, Content::kShortRuns, nullptr},
    {"4-bit 17 wide", kPictClassIndexed, 4, 17, 6, Content::kNoise, nullptr},
    {"4-bit plain rows", kPictClassIndexed, 4, 16, 6, Content::kNoise,
     "neither reads a 4-bit pixel map with plain rows (opcode 0x0090)"},
    {"8-bit 8-byte plain rows", kPictClassIndexed, 8, 8, 5, Content::kNoise,
     "both take rows of exactly 8 bytes as packed, though opcode 0x0090 stores them plain"},
    {"8-bit 201-byte rows", kPictClassIndexed, 8, 201, 4, Content::kNoise,
     "both expect two-byte counts above 200 unpacked bytes; the format switches above 250"},
    {"8-bit 250-byte rows", kPictClassIndexed, 8, 250, 4, Content::kNoise,
     "both expect two-byte counts above 200 unpacked bytes; the format switches above 250"},
    {"24-bit 67 wide", kPictClassDirect, 24, 67, 5, Content::kNoise,
     "both expect two-byte counts above 200 unpacked bytes (3 x width); the format switches "
     "above 250"},
    {"24-bit 83 wide", kPictClassDirect, 24, 83, 5, Content::kNoise,
     "both expect two-byte counts above 200 unpacked bytes (3 x width); the format switches "
     "above 250"},
    {"bilevel", kPictClassBilevel, 1, 100, 20, Content::kShortRuns,
     "both show a 1-bit bitmap as all black"},
    {"bilevel plain rows", kPictClassBilevel, 1, 64, 20, Content::kNoise,
     "both show a 1-bit bitmap as all black"},
};

#ifndef _WIN32
std::string TempFolder() {
  std::string pattern = ::testing::TempDir() + "kelpct-readers-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const char* made = mkdtemp(name.data());
  return made != nullptr ? std::string(made) : std::string();
}

// Decodes with the tool to a binary PPM; false when the tool fails.
bool ReadWith(const Reader& reader, const std::string& file, const std::string& out,
              RgbImage& image) {
  const std::string command =
      std::string(reader.command) + " '" + file + "' -depth 8 ppm:- > '" + out + "' 2>/dev/null";
  return std::system(command.c_str()) == 0 && ReadPnm(out, image);
}
#endif

TEST(IndependentReaders, DecodeOurFilesExactly) {
#ifdef _WIN32
  GTEST_SKIP() << "ImageMagick and GraphicsMagick are Linux tools; not run under wine";
#else
  for (const Reader& reader : kReaders) {
    const std::string tool =
        std::string(reader.command).substr(0, std::string(reader.command).find(' '));
    ASSERT_EQ(access(tool.c_str(), X_OK), 0) << tool << " missing: run scripts/install-deps";
  }
  const std::string folder = TempFolder();
  ASSERT_FALSE(folder.empty());
  // Removed however the test ends.
  const struct Cleanup {
    std::string path;
    ~Cleanup() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } cleanup{folder};
  uint32_t seed = 100;
  for (const ReaderCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const TestPicture p = MakePicture(c.colourClass, c.bits, c.width, c.height, c.content, seed++);
    const std::vector<uint8_t> file = EncodePicture(p.spec, p.palette, p.rows);
    ASSERT_FALSE(file.empty());
    const std::string path = folder + "/" + std::to_string(seed) + ".pct";
    ASSERT_TRUE(WriteFileBytes(path, file));
    if (c.limit != nullptr) {
      std::cout << "[ limit    ] " << c.name << ": " << c.limit
                << "; checked with our decoder instead\n";
      const DecodeResult decoded = DecodePicture(file);
      ASSERT_EQ(decoded.rowsStatus, PictStatus::kSuccess) << StatusText(decoded.rowsStatus);
      EXPECT_TRUE(SameImage(RowsAsImage(decoded), p.image));
      continue;
    }
    for (const Reader& reader : kReaders) {
      SCOPED_TRACE(reader.name);
      RgbImage image;
      if (!ReadWith(reader, path, path + ".ppm", image)) {
        ADD_FAILURE() << "the tool refused the file";
        continue;
      }
      EXPECT_TRUE(SameImage(image, p.image));
    }
  }
#endif
}

}  // namespace
