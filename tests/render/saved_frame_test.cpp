// Pictures our encoder writes, drawn on their frames by the renderer: a
// bilevel or 4-bit picture whose width leaves padding bits in a row's last
// byte shows exactly its pixels, with no strip at the right. At 72 dpi only:
// the writer keeps its rectangles in pixels at any resolution, while the
// renderer takes a destination in points, so at other resolutions it shows
// the part of the map that falls inside the frame.
#include <gtest/gtest.h>

#include <string>

#include "tests/encode/encode_harness.h"
#include "tests/encode/picture_maker.h"
#include "tests/render/render_driver.h"
#include "tests/support/image_compare.h"

namespace {

TEST(SavedFrame, OddWidthsDrawAsTheirPixels) {
  const struct {
    const char* name;
    int16_t colourClass, bits;
    uint16_t width, height;
    bool blackFirst;
  } kinds[] = {
      {"bilevel 100 wide", kPictClassBilevel, 1, 100, 50, false},
      {"bilevel 37 wide, black first", kPictClassBilevel, 1, 37, 9, true},
      {"4-bit 19 wide", kPictClassIndexed, 4, 19, 7, false},
      {"4-bit 13 wide", kPictClassIndexed, 4, 13, 9, false},
  };
  uint32_t seed = 5;
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const TestPicture p = MakePicture(kind.colourClass, kind.bits, kind.width, kind.height,
                                      Content::kShortRuns, seed++, kind.blackFirst);
    const std::vector<uint8_t> file = EncodePicture(p.spec, p.palette, p.rows);
    ASSERT_GT(file.size(), 522u) << "encoding failed";
    EXPECT_EQ(file[520] << 8 | file[521], kind.width) << "frame right";
    const RenderResult drawn = RenderFile(file);
    ASSERT_EQ(drawn.reason, PictReason::kNone);
    EXPECT_TRUE(SameImage(drawn.image, p.image));
  }
}

}  // namespace
