// The legacy fixtures drawn on the canvas, pixel for pixel as a classic
// viewer shows them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pict/common/codec_block.h"
#include "tests/render/render_driver.h"
#include "tests/support/image_compare.h"

namespace {

std::string LegacyPath(const std::string& name) {
  return TestDataDir() + "/legacy/" + name;
}

// What each picture is compared with: the frame as drawn, or for the maps
// drawn at half size the map's own pixels (the canvas keeps them all).
std::string Expected(const std::string& stem) {
  if (stem.rfind("down2-", 0) == 0) return stem + ".map.ppm";
  return stem + ".ref.ppm";
}

TEST(RenderFixtures, EveryPictureAsAClassicViewerShowsIt) {
  int drawn = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TestDataDir() + "/legacy")) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".pct") continue;
    const std::string stem = name.substr(0, name.size() - 4);
    // QuickTime images are drawn by another stage.
    if (stem.find("jpeg") != std::string::npos) continue;
    RgbImage want;
    ASSERT_TRUE(ReadPnm(LegacyPath(Expected(stem)), want)) << name;
    const std::vector<uint8_t> file = ReadFileBytes(LegacyPath(name));
    for (uint32_t chunk : {0u, 7u}) {
      // Whatever the process-wide 16-bit indicator says of the picture
      // opened last: each map's own record decides how its rows are read.
      for (uint32_t lastOpened : {0u, 1u}) {
        sixteenBitPixels = lastOpened;
        const RenderResult r = RenderFile(file, chunk);
        ASSERT_EQ(r.reason, PictReason::kNone) << name << ": " << to_string(r.reason);
        EXPECT_TRUE(SameImage(r.image, want))
            << name << " read " << chunk << " bytes at a time, indicator " << lastOpened;
      }
    }
    ++drawn;
  }
  sixteenBitPixels = 0;
  EXPECT_GT(drawn, 0);
}

}  // namespace

namespace {

// Pictures of one map that fills the frame come out of the canvas exactly
// as the streaming decoder delivers them.
TEST(RenderFixtures, SingleMapPicturesOfEveryWriter) {
  int drawn = 0;
  for (const std::string& name : FixturePictures()) {
    if (name.find("jpeg") != std::string::npos || name.rfind("legacy/", 0) == 0) continue;
    RgbImage want;
    ASSERT_TRUE(ReadReference(name, want)) << name;
    const RenderResult r = RenderFile(ReadFileBytes(FixturePath(name)));
    ASSERT_EQ(r.reason, PictReason::kNone) << name << ": " << to_string(r.reason);
    EXPECT_TRUE(SameImage(r.image, want)) << name;
    ++drawn;
  }
  EXPECT_GT(drawn, 0);
}

}  // namespace
