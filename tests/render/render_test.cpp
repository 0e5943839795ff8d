// The renderer's walk: placement, resolution, colour form, limits and
// damaged input, on pictures written for each case.
#include "pict/render/render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/render/picture_writer.h"
#include "tests/render/region_bytes.h"
#include "tests/render/render_driver.h"

namespace {

constexpr PictRgb kRed{255, 0, 0};
constexpr PictRgb kBlue{0, 0, 255};

std::vector<uint8_t> Solid(int32_t width, int32_t height, PictRgb c) {
  std::vector<uint8_t> out;
  for (int32_t i = 0; i < width * height; ++i) {
    out.push_back(c.red);
    out.push_back(c.green);
    out.push_back(c.blue);
  }
  return out;
}

// Distinct colours: red from the column, green from the row.
std::vector<uint8_t> Gradient(int32_t width, int32_t height) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      out.push_back(static_cast<uint8_t>(x * 9));
      out.push_back(static_cast<uint8_t>(y * 9));
      out.push_back(77);
    }
  }
  return out;
}

PictRgb At(const RgbImage& image, uint32_t x, uint32_t y) {
  const size_t i = 3 * (static_cast<size_t>(y) * image.width + x);
  return PictRgb{image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]};
}

bool Is(PictRgb a, PictRgb b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The picture as rows of characters: '.' white, '#' black, 'r' red, 'b'
// blue, '?' anything else.
std::string Picture(const RgbImage& image) {
  std::string out;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      const PictRgb c = At(image, x, y);
      out += Is(c, PictRgb{255, 255, 255}) ? '.'
             : Is(c, PictRgb{0, 0, 0})     ? '#'
             : Is(c, kRed)                 ? 'r'
             : Is(c, kBlue)                ? 'b'
                                           : '?';
    }
    out += '\n';
  }
  return out;
}

TEST(RenderTest, MapsOverlapInOrderOnAWhiteFrameWithNegativeOrigin) {
  PictureWriter w({-4, -6, 2, 4});  // 10 x 6
  w.Direct({0, 0, 2, 3}, Solid(3, 2, kRed), {0, 0, 2, 3}, {-3, -5, -1, -2}, 0);
  w.Direct({0, 0, 3, 4}, Solid(4, 3, kBlue), {0, 0, 3, 4}, {-2, -3, 1, 1}, 0);
  // A bitmap drawn or: its 1 bits black, its 0 bits leave what is there.
  std::vector<uint8_t> bits(8 * 2, 0);
  bits[0] = 0xA0;
  bits[8] = 0x50;
  w.Bitmap({0, 0, 2, 64}, 8, bits, {0, 0, 2, 4}, {0, 0, 2, 4}, 1);
  const RenderResult r = RenderFile(w.End());
  ASSERT_EQ(r.reason, PictReason::kNone) << to_string(r.reason);
  EXPECT_EQ(Picture(r.image),
            "..........\n"
            ".rrr......\n"
            ".rrbbbb...\n"
            "...bbbb...\n"
            "...bbb#.#.\n"
            ".......#.#\n");
}

// 16-bit maps, rows packed (pack type 0, 16-bit packets) and plain (pack
// type 1), drawn on the canvas as two bands of one frame placed apart: red,
// green and blue each land in their own channel.
TEST(RenderTest, SixteenBitMapsPackedAndPlainKeepTheirChannels) {
  const std::vector<uint16_t> pixels = {0x7C00, 0x03E0, 0x001F, 0x4210};  // red, green, blue, grey
  PictureWriter w({0, 0, 2, 5});
  for (const int packType : {0, 1}) {
    PictureBuilder map;
    map.bytes.clear();
    map.Long(0xFF).Word(0x8000u | 8u);
    map.PixMapAt(0, 0, 1, 4, packType, 16, 16, 3, 5, 72);
    map.Rect(0, 0, 1, 4).Rect(packType, packType, packType + 1, packType + 4).Word(0);
    if (packType == 0) {
      map.PackedRow(PackBits16(pixels), false);
    } else {
      for (const uint16_t pixel : pixels) map.Word(pixel);
    }
    w.Raw(0x009A, map.bytes);
  }
  const RenderResult r = RenderFile(w.End());
  ASSERT_EQ(r.reason, PictReason::kNone) << to_string(r.reason);
  const PictRgb want[4] = {{248, 0, 0}, {0, 248, 0}, {0, 0, 248}, {128, 128, 128}};
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      const PictRgb got = At(r.image, x + y, y);
      EXPECT_TRUE(Is(got, want[x])) << "row " << y << ", pixel " << x << ": " << int{got.red} << " "
                                    << int{got.green} << " " << int{got.blue};
    }
  }
}

TEST(RenderTest, ClipRegionAndMaskShapeWhatIsDrawn) {
  PictureWriter w({0, 0, 6, 8});
  // An L-shaped clip, then a map masked to its left half.
  w.Clip(RegionBytes({0, 0, 6, 8}, {{0, {0, 8}}, {3, {4, 8}}, {6, {0, 4}}}));
  w.Direct({0, 0, 6, 8}, Solid(8, 6, kRed), {0, 0, 6, 8}, {0, 0, 6, 8}, 0,
           RegionBytes({0, 0, 6, 6}, {}));
  const RenderResult r = RenderFile(w.End());
  ASSERT_EQ(r.reason, PictReason::kNone) << to_string(r.reason);
  EXPECT_EQ(Picture(r.image),
            "rrrrrr..\n"
            "rrrrrr..\n"
            "rrrrrr..\n"
            "rrrr....\n"
            "rrrr....\n"
            "rrrr....\n");
}

TEST(RenderTest, OriginMovesTheCoordinatesOfWhatFollows) {
  PictureWriter w({0, 0, 3, 4});
  w.Origin(10, 20);
  w.Direct({0, 0, 1, 2}, Solid(2, 1, kRed), {0, 0, 1, 2}, {21, 11, 22, 13}, 0);
  const RenderResult r = RenderFile(w.End());
  ASSERT_EQ(r.reason, PictReason::kNone) << to_string(r.reason);
  EXPECT_EQ(Picture(r.image), "....\n.rr.\n....\n");
}

// The canvas has the pixels of the most detailed map; the others are
// scaled to it; a map drawn larger than its size gains nothing.
TEST(RenderTest, CanvasResolutionIsTheMostDetailedMaps) {
  struct Case {
    const char* name;
    PictRect frame;
    PictRect bounds, destination;
    int32_t width, height;
    uint16_t xRes, yRes;
  };
  const std::vector<Case> cases = {
      {"half size", {0, 0, 3, 4}, {0, 0, 6, 8}, {0, 0, 3, 4}, 8, 6, 144, 144},
      {"300 dpi scan in a 72 dpi frame",
       {0, 0, 24, 30},
       {0, 0, 100, 125},
       {0, 0, 24, 30},
       125,
       100,
       300,
       300},
      {"wider than high", {0, 0, 5, 5}, {0, 0, 5, 15}, {0, 0, 5, 5}, 15, 5, 216, 72},
      {"doubled", {0, 0, 8, 8}, {0, 0, 4, 4}, {0, 0, 8, 8}, 8, 8, 72, 72},
      {"half size in part of a larger frame",
       {0, 0, 10, 10},
       {0, 0, 4, 4},
       {2, 2, 4, 4},
       20,
       20,
       144,
       144},
  };
  for (const Case& c : cases) {
    const int32_t bw = c.bounds.right;
    const int32_t bh = c.bounds.bottom;
    PictureWriter w(c.frame);
    w.Direct(c.bounds, Gradient(bw, bh), c.bounds, c.destination, 0);
    const RenderResult r = RenderFile(w.End());
    ASSERT_EQ(r.reason, PictReason::kNone) << c.name << ": " << to_string(r.reason);
    EXPECT_EQ(r.plan.width, c.width) << c.name;
    EXPECT_EQ(r.plan.height, c.height) << c.name;
    EXPECT_EQ(r.plan.xRes, c.xRes) << c.name;
    EXPECT_EQ(r.plan.yRes, c.yRes) << c.name;
  }
  // A map at twice the frame's resolution beside one at the frame's: the
  // first keeps every pixel, the second is doubled.
  PictureWriter w({0, 0, 2, 4});
  w.Direct({0, 0, 4, 4}, Gradient(4, 4), {0, 0, 4, 4}, {0, 0, 2, 2}, 0);
  w.Direct({0, 0, 2, 2}, Gradient(2, 2), {0, 0, 2, 2}, {0, 2, 2, 4}, 0);
  const RenderResult r = RenderFile(w.End());
  ASSERT_EQ(r.reason, PictReason::kNone);
  ASSERT_EQ(r.image.width, 8u);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      EXPECT_TRUE(Is(At(r.image, x, y),
                     PictRgb{static_cast<uint8_t>(x * 9), static_cast<uint8_t>(y * 9), 77}));
      EXPECT_TRUE(Is(At(r.image, 4 + x, y), PictRgb{static_cast<uint8_t>(x / 2 * 9),
                                                    static_cast<uint8_t>(y / 2 * 9), 77}));
    }
  }
}

TEST(RenderTest, ExtendedHeaderFrameTakesPrecedence) {
  // The frame at the start says 100 x 100; the header says 40 x 20 pixels
  // at 144 dpi: 20 x 10 points.
  PictureWriter w({0, 0, 100, 100});
  w.ExtendedHeader(144, {0, 0, 20, 40});
  w.Direct({0, 0, 20, 40}, Gradient(40, 20), {0, 0, 20, 40}, {0, 0, 10, 20}, 0);
  const RenderResult r = RenderFile(w.End());
  ASSERT_EQ(r.reason, PictReason::kNone);
  EXPECT_EQ(r.plan.width, 40);
  EXPECT_EQ(r.plan.height, 20);
  EXPECT_EQ(r.plan.xRes, 144);
}

// Old writers rounded the frame's width up to whole bytes of a row: a
// frame at most 7 points wider than its only map, same corner and height,
// is the map's. Anything else keeps its frame.
TEST(RenderTest, FrameRoundedUpByAnOldWriterIsTheMaps) {
  struct Case {
    const char* name;
    PictRect frame, destination;
    int maps;
    int32_t width;
  };
  const std::vector<Case> cases = {
      {"3 wider", {0, 0, 4, 13}, {0, 0, 4, 10}, 1, 10},
      {"7 wider", {0, 0, 4, 17}, {0, 0, 4, 10}, 1, 10},
      {"8 wider", {0, 0, 4, 18}, {0, 0, 4, 10}, 1, 18},
      {"another corner", {0, 0, 4, 13}, {0, 1, 4, 11}, 1, 13},
      {"shorter map", {0, 0, 5, 13}, {0, 0, 4, 10}, 1, 13},
      {"two maps", {0, 0, 4, 13}, {0, 0, 4, 10}, 2, 13},
  };
  for (const Case& c : cases) {
    PictureWriter w(c.frame);
    for (int i = 0; i < c.maps; ++i) {
      w.Direct({0, 0, 4, 10}, Solid(10, 4, kRed), {0, 0, 4, 10}, c.destination, 0);
    }
    const RenderResult r = RenderFile(w.End());
    ASSERT_EQ(r.reason, PictReason::kNone) << c.name;
    EXPECT_EQ(r.plan.width, c.width) << c.name;
    if (c.width > 11) {
      EXPECT_TRUE(Is(At(r.image, 12, 0), PictRgb{255, 255, 255})) << c.name;
    }
  }
}

const std::vector<uint8_t> kGreys = {0, 0, 0, 128, 128, 128, 255, 255, 255, 30, 30, 30};
const std::vector<uint8_t> kNoWhite = {0, 0, 0, 255, 0, 0, 0, 0, 255, 9, 9, 9};

// Bitmaps alone are a bilevel picture, maps of one colour table that
// picture, anything else 24-bit.
TEST(RenderTest, ColourFormOfTheCanvas) {
  const std::vector<uint8_t> rows(8 * 2, 0x12);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    uint8_t format;
    uint8_t depth;
    uint16_t entries;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, void (*draw)(PictureWriter&, const std::vector<uint8_t>&),
                 uint8_t format, uint8_t depth, uint16_t entries) {
    PictureWriter w({0, 0, 4, 16});
    draw(w, rows);
    cases.push_back({name, w.End(), format, depth, entries});
  };
  add(
      "bitmaps",
      [](PictureWriter& w, const std::vector<uint8_t>& r) {
        w.Bitmap({0, 0, 2, 64}, 8, r, {0, 0, 2, 8}, {0, 0, 2, 8}, 0);
        w.Bitmap({0, 0, 2, 64}, 8, r, {0, 0, 2, 8}, {2, 8, 4, 16}, 2);
      },
      kPictCanvasBilevel, 1, 0);
  add(
      "bitmap in red",
      [](PictureWriter& w, const std::vector<uint8_t>& r) {
        w.Fore(kRed);
        w.Bitmap({0, 0, 2, 64}, 8, r, {0, 0, 2, 8}, {0, 0, 2, 8}, 0);
      },
      kPictCanvasRgb, 24, 0);
  add(
      "one table with white",
      [](PictureWriter& w, const std::vector<uint8_t>& r) {
        w.Indexed(4, kGreys, {0, 0, 2, 8}, 8, r, {0, 0, 2, 8}, {0, 0, 2, 8}, 0);
        w.Indexed(4, kGreys, {0, 0, 2, 8}, 8, r, {0, 0, 2, 8}, {2, 8, 4, 16}, 64);
      },
      kPictCanvasIndexed, 4, 4);
  add(
      "one table without white",
      [](PictureWriter& w, const std::vector<uint8_t>& r) {
        w.Indexed(8, kNoWhite, {0, 0, 2, 8}, 8, r, {0, 0, 2, 8}, {0, 0, 2, 8}, 0);
      },
      kPictCanvasIndexed, 8, 5);
  add(
      "two tables",
      [](PictureWriter& w, const std::vector<uint8_t>& r) {
        w.Indexed(4, kGreys, {0, 0, 2, 8}, 8, r, {0, 0, 2, 8}, {0, 0, 2, 8}, 0);
        w.Indexed(4, kNoWhite, {0, 0, 2, 8}, 8, r, {0, 0, 2, 8}, {2, 8, 4, 16}, 0);
      },
      kPictCanvasRgb, 24, 0);
  add(
      "a table drawn or",
      [](PictureWriter& w, const std::vector<uint8_t>& r) {
        w.Indexed(4, kGreys, {0, 0, 2, 8}, 8, r, {0, 0, 2, 8}, {0, 0, 2, 8}, 1);
      },
      kPictCanvasRgb, 24, 0);
  add(
      "a table and a bitmap",
      [](PictureWriter& w, const std::vector<uint8_t>& r) {
        w.Indexed(4, kGreys, {0, 0, 2, 8}, 8, r, {0, 0, 2, 8}, {0, 0, 2, 8}, 0);
        w.Bitmap({0, 0, 2, 64}, 8, r, {0, 0, 2, 8}, {2, 8, 4, 16}, 0);
      },
      kPictCanvasRgb, 24, 0);
  add(
      "direct",
      [](PictureWriter& w, const std::vector<uint8_t>&) {
        w.Direct({0, 0, 2, 8}, Solid(8, 2, kRed), {0, 0, 2, 8}, {0, 0, 2, 8}, 0);
      },
      kPictCanvasRgb, 24, 0);
  for (const Case& c : cases) {
    const RenderResult r = RenderFile(c.file);
    ASSERT_EQ(r.reason, PictReason::kNone) << c.name << ": " << to_string(r.reason);
    EXPECT_EQ(r.plan.format, c.format) << c.name;
    EXPECT_EQ(r.plan.depth, c.depth) << c.name;
    if (c.format == kPictCanvasIndexed) {
      EXPECT_EQ(r.plan.paletteEntries, c.entries) << c.name;
      const uint8_t* white = r.plan.palette + 3 * r.plan.whiteIndex;
      EXPECT_TRUE(white[0] == 255 && white[1] == 255 && white[2] == 255) << c.name;
      // Where no map was drawn the canvas holds the white entry; where one
      // was, the map's own entries (an entry past the table is black, 0).
      EXPECT_EQ(r.canvas[10], r.plan.whiteIndex) << c.name;
      EXPECT_EQ(r.canvas[0], c.depth == 4 ? 1 : 0) << c.name;
    }
  }
}

TEST(RenderTest, CanvasBeyondTheBoundsIsRefusedBeforeAllocating) {
  struct Case {
    const char* name;
    PictRect frame;
    PictRect bounds, destination;
    PictReason reason;
  };
  const std::vector<Case> cases = {
      {"24-bit 9500 x 9500", {0, 0, 9500, 9500}, {0, 0, 1, 1}, {0, 0, 1, 1}, PictReason::kTooLarge},
      {"24-bit 9000 x 9000", {0, 0, 9000, 9000}, {0, 0, 1, 1}, {0, 0, 1, 1}, PictReason::kNone},
      {"scaled past 65535 pixels",
       {0, 0, 10, 10},
       {0, 0, 1, 8000},
       {0, 0, 1, 1},
       PictReason::kTooLarge},
      {"empty frame", {0, 0, 0, 10}, {0, 0, 1, 1}, {0, 0, 1, 1}, PictReason::kBadGeometry},
  };
  for (const Case& c : cases) {
    PictureWriter w(c.frame);
    const int32_t bw = c.bounds.right;
    const int32_t bh = c.bounds.bottom;
    w.Direct(c.bounds, Solid(bw, bh, kRed), c.bounds, c.destination, 0);
    const std::vector<uint8_t> file = w.End();
    std::vector<uint8_t> buffer(kPictRenderWindowBytes);
    PictByteWindow window = PictWindowOverBytes(file.data(), static_cast<uint32_t>(file.size()));
    PictWindowSkip(&window, 512);
    PictRenderPlan plan;
    EXPECT_EQ(PictPlanPicture(&window, 512, &plan), c.reason) << c.name;
  }
}

TEST(RenderTest, DamagedPicturesAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    PictReason reason;
  };
  std::vector<Case> cases;
  {
    PictureWriter w({0, 0, 4, 4});
    w.Clip(RegionBytes({0, 0, 4, 4}, {{0, {0, 2, 3}}}));  // odd points
    w.Direct({0, 0, 4, 4}, Solid(4, 4, kRed), {0, 0, 4, 4}, {0, 0, 4, 4}, 0);
    cases.push_back({"clip of odd points", w.End(), PictReason::kDamagedOpcodes});
  }
  {
    PictureWriter w({0, 0, 4, 4});
    w.Raw(0x00A0, {0, 1});
    cases.push_back({"no pixels", w.End(), PictReason::kNoPixels});
  }
  {
    // A packed row whose packets give 3 bytes of its 8.
    PictureWriter w({0, 0, 1, 64});
    w.Raw(0x0098, {0,  8, 0, 0, 0, 0, 0, 1, 0,  64, 0, 0, 0, 0, 0, 1, 0,
                   64, 0, 0, 0, 0, 0, 1, 0, 64, 0,  0, 4, 2, 1, 2, 3});
    cases.push_back({"row short of its bytes", w.End(), PictReason::kDamagedRows});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(RenderFile(c.file).reason, c.reason) << c.name;
  }
  // A mask that is no region (filler, as some writers leave) is left out:
  // the map is drawn whole, as the streaming decoder delivers it.
  PictureWriter w({0, 0, 4, 4});
  w.Direct({0, 0, 4, 4}, Solid(4, 4, kRed), {0, 0, 4, 4}, {0, 0, 4, 4}, 0,
           RegionBytes({0, 0, 4, 4}, {{0, {3, 1}}}));
  const RenderResult filler = RenderFile(w.End());
  ASSERT_EQ(filler.reason, PictReason::kNone);
  EXPECT_FALSE(filler.plan.masksHide);
  EXPECT_EQ(Picture(filler.image), "rrrr\nrrrr\nrrrr\nrrrr\n");
}

// A picture of several maps, masks and a clip, cut at every length: each
// cut is refused with a reason, none is drawn as if it were whole.
TEST(RenderTest, CutAtEveryLengthIsRefused) {
  PictureWriter w({0, 0, 6, 8});
  w.Clip(RegionBytes({0, 0, 6, 8}, {{0, {0, 8}}, {3, {4, 8}}, {6, {0, 4}}}));
  w.Direct({0, 0, 3, 4}, Gradient(4, 3), {0, 0, 3, 4}, {0, 0, 6, 8}, 0,
           RegionBytes({0, 0, 6, 6}, {}));
  w.Indexed(4, kGreys, {0, 0, 2, 16}, 8, std::vector<uint8_t>(16, 0x12), {0, 0, 2, 16},
            {4, 0, 6, 8}, 0);
  const std::vector<uint8_t> file = w.End();
  ASSERT_EQ(RenderFile(file).reason, PictReason::kNone);
  for (size_t cut = 512; cut + 1 < file.size(); ++cut) {
    const std::vector<uint8_t> part(file.begin(), file.begin() + static_cast<long>(cut));
    EXPECT_NE(RenderPicture(part, 512, 3).reason, PictReason::kNone) << "cut at " << cut;
  }
}

}  // namespace

namespace {

// The canvas is painted white first unless its maps paint every pixel: a
// frame tiled by maps copied whole starts unpainted, anything short of
// that is white where nothing was drawn (the driver's canvas memory starts
// as 0xA5, which would show).
TEST(RenderTest, CanvasStartsUnpaintedOnlyWhereMapsCoverTheFrame) {
  struct Case {
    const char* name;
    std::vector<PictRect> tiles;
    uint16_t mode;
    bool masked;
    bool covered;
  };
  const std::vector<Case> cases = {
      {"four tiles", {{0, 0, 3, 4}, {0, 4, 3, 8}, {3, 0, 6, 4}, {3, 4, 6, 8}}, 0, false, true},
      {"overlapping tiles", {{0, 0, 6, 5}, {0, 3, 6, 8}}, 0, false, true},
      {"a gap", {{0, 0, 3, 4}, {0, 4, 3, 8}, {3, 0, 6, 4}}, 0, false, false},
      {"drawn or", {{0, 0, 6, 8}}, 1, false, false},
      {"masked", {{0, 0, 6, 8}}, 0, true, false},
  };
  for (const Case& c : cases) {
    PictureWriter w({0, 0, 6, 8});
    for (const PictRect& t : c.tiles) {
      const int32_t tw = t.right - t.left;
      const int32_t th = t.bottom - t.top;
      w.Direct({0, 0, static_cast<int16_t>(th), static_cast<int16_t>(tw)}, Solid(tw, th, kRed),
               {0, 0, static_cast<int16_t>(th), static_cast<int16_t>(tw)}, t, c.mode,
               c.masked ? RegionBytes({0, 0, 3, 8}, {}) : std::vector<uint8_t>{});
    }
    const RenderResult r = RenderFile(w.End());
    ASSERT_EQ(r.reason, PictReason::kNone) << c.name;
    EXPECT_EQ(r.plan.covered, c.covered) << c.name;
    for (uint32_t y = 0; y < 6; ++y) {
      for (uint32_t x = 0; x < 8; ++x) {
        bool drawn = false;
        for (const PictRect& t : c.tiles) {
          drawn |= static_cast<int32_t>(x) >= t.left && static_cast<int32_t>(x) < t.right &&
                   static_cast<int32_t>(y) >= t.top && static_cast<int32_t>(y) < t.bottom;
        }
        if (c.masked) drawn &= y < 3;
        // srcOr of red over white is red too.
        EXPECT_TRUE(Is(At(r.image, x, y), drawn ? kRed : PictRgb{255, 255, 255}))
            << c.name << " at " << x << "," << y;
      }
    }
  }
}

}  // namespace
