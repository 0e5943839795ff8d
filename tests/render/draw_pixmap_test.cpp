#include "pict/render/draw_pixmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/render/region_bytes.h"
#include "tests/render/test_canvas.h"

namespace {

// A direct-colour map whose every pixel has its own colour.
struct ColourMap {
  PictRect bounds;
  std::vector<uint8_t> rows;  // blue, green, red triples

  explicit ColourMap(PictRect b) : bounds(b) {
    const int32_t w = b.right - b.left;
    const int32_t h = b.bottom - b.top;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        rows.push_back(7);  // blue, green, red
        rows.push_back(static_cast<uint8_t>(100 + y));
        rows.push_back(static_cast<uint8_t>(10 + x));
      }
    }
  }
  int32_t Width() const { return bounds.right - bounds.left; }
  PictRgb At(int32_t x, int32_t y) const {  // picture coordinates
    const size_t i = 3 * static_cast<size_t>((y - bounds.top) * Width() + (x - bounds.left));
    return PictRgb{rows[i + 2], rows[i + 1], rows[i]};
  }
};

// Draws every row of the map through PictPixmapDrawRow, with room for a
// canvas row (by runs where the draw takes them) or without it.
void DrawRows(PictCanvas* canvas, const PictPixmapSource& source, const std::vector<uint8_t>& rows,
              bool runRow) {
  std::vector<int32_t> scratch(PictPixmapDrawScratch(source) + 1);
  std::vector<uint8_t> room(runRow ? canvas->stride : 0, 0xC3);
  PictPixmapDraw draw;
  ASSERT_TRUE(PictPixmapDrawStart(&draw, canvas, &source, scratch.data(),
                                  static_cast<uint32_t>(scratch.size()), room.data(),
                                  static_cast<uint32_t>(room.size())));
  const uint32_t rowBytes = PictPixmapRowBytes(source);
  for (int32_t y = source.bounds.top; y < source.bounds.bottom; ++y) {
    PictPixmapDrawRow(&draw, y, rows.data() + rowBytes * static_cast<size_t>(y - source.bounds.top),
                      rowBytes);
  }
}

// Draws the map by runs, as the renderer does, and checks that a copy of
// the canvas drawn a pixel at a time comes out byte for byte the same.
void DrawAll(PictCanvas* canvas, const PictPixmapSource& source, const std::vector<uint8_t>& rows) {
  const size_t bytes = static_cast<size_t>(canvas->stride) * static_cast<size_t>(canvas->height);
  std::vector<uint8_t> pixelAtATime(canvas->pixels, canvas->pixels + bytes);
  PictCanvas other = *canvas;
  other.pixels = pixelAtATime.data();
  DrawRows(canvas, source, rows, true);
  DrawRows(&other, source, rows, false);
  EXPECT_TRUE(std::equal(pixelAtATime.begin(), pixelAtATime.end(), canvas->pixels))
      << "drawn by runs and a pixel at a time differ";
}

PictPixmapSource Direct(const ColourMap& map, PictRect source, PictRect destination) {
  PictPixmapSource s{};
  s.depth = 24;
  s.bounds = map.bounds;
  s.source = source;
  s.destination = destination;
  s.fore = kBlack;
  s.back = kWhite;
  return s;
}

int64_t FloorDiv(int64_t a, int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Placement and nearest-neighbour scaling on a canvas at the frame's size:
// every pixel is the source pixel its point maps back to, or white.
TEST(DrawPixmapTest, SourceRectangleLandsOnTheDestinationScaled) {
  struct Case {
    const char* name;
    PictRect bounds, source, destination, frame;
  };
  const std::vector<Case> cases = {
      {"placed at an offset", {0, 0, 4, 6}, {0, 0, 4, 6}, {3, 5, 7, 11}, {0, 0, 10, 16}},
      {"negative origins",
       {-20, -30, -16, -24},
       {-20, -30, -16, -24},
       {-9, -8, -5, -2},
       {-10, -12, 0, 4}},
      {"half size", {0, 0, 8, 12}, {0, 0, 8, 12}, {1, 1, 5, 7}, {0, 0, 8, 8}},
      {"double size", {0, 0, 3, 4}, {0, 0, 3, 4}, {0, 2, 6, 10}, {0, 0, 8, 12}},
      {"three to five", {0, 0, 3, 3}, {0, 0, 3, 3}, {0, 0, 5, 5}, {0, 0, 6, 6}},
      {"part of a wider map", {0, 0, 5, 20}, {1, 4, 4, 9}, {2, 2, 5, 7}, {0, 0, 8, 8}},
      {"past every edge of the frame",
       {0, 0, 12, 12},
       {0, 0, 12, 12},
       {-3, -2, 9, 10},
       {0, 0, 6, 6}},
      {"source reaching past the map", {0, 0, 4, 4}, {-2, -2, 4, 6}, {0, 0, 6, 8}, {0, 0, 7, 9}},
      {"empty destination", {0, 0, 4, 4}, {0, 0, 4, 4}, {2, 2, 2, 6}, {0, 0, 5, 5}},
      {"inverted source", {0, 0, 4, 4}, {4, 4, 0, 0}, {0, 0, 4, 4}, {0, 0, 5, 5}},
  };
  for (const Case& c : cases) {
    const ColourMap map(c.bounds);
    const int32_t w = c.frame.right - c.frame.left;
    const int32_t h = c.frame.bottom - c.frame.top;
    TestCanvas t(kPictCanvasRgb, w, h, c.frame);
    DrawAll(&t.canvas, Direct(map, c.source, c.destination), map.rows);
    const PictRect& s = c.source;
    const PictRect& d = c.destination;
    for (int32_t cy = 0; cy < h; ++cy) {
      for (int32_t cx = 0; cx < w; ++cx) {
        const int32_t px = c.frame.left + cx;
        const int32_t py = c.frame.top + cy;
        PictRgb want = kWhite;
        if (px >= d.left && px < d.right && py >= d.top && py < d.bottom && s.right > s.left &&
            s.bottom > s.top) {
          const auto sx = static_cast<int32_t>(
              s.left + FloorDiv(int64_t{px - d.left} * (s.right - s.left), d.right - d.left));
          const auto sy = static_cast<int32_t>(
              s.top + FloorDiv(int64_t{py - d.top} * (s.bottom - s.top), d.bottom - d.top));
          if (sx >= c.bounds.left && sx < c.bounds.right && sy >= c.bounds.top &&
              sy < c.bounds.bottom) {
            want = map.At(sx, sy);
          }
        }
        ASSERT_TRUE(Same(PictCanvasPixel(&t.canvas, cx, cy), want))
            << c.name << " at " << cx << "," << cy << ": have "
            << Describe(PictCanvasPixel(&t.canvas, cx, cy)) << ", want " << Describe(want);
      }
    }
  }
}

// A map drawn at half size into a canvas at twice the frame's resolution
// keeps every one of its pixels; so does a 300 dpi map in a 72 dpi frame.
TEST(DrawPixmapTest, CanvasAtTheMapsResolutionKeepsEveryPixel) {
  struct Case {
    PictRect bounds, destination;
    uint32_t num, den;
  };
  for (const Case& c : {Case{{0, 0, 36, 52}, {0, 0, 18, 26}, 2, 1},
                        Case{{0, 0, 125, 250}, {0, 0, 36, 72}, 250, 72}}) {
    const ColourMap map(c.bounds);
    const int32_t w = c.bounds.right;
    const int32_t h = c.bounds.bottom;
    const uint32_t yNum = static_cast<uint32_t>(h);
    const auto yDen = static_cast<uint32_t>(c.destination.bottom);
    TestCanvas t(kPictCanvasRgb, w, h, c.destination, c.num, c.den, yNum, yDen);
    DrawAll(&t.canvas, Direct(map, c.bounds, c.destination), map.rows);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        ASSERT_TRUE(Same(PictCanvasPixel(&t.canvas, x, y), map.At(x, y))) << x << "," << y;
      }
    }
  }
}

// A bitmap drawn in each mode over a canvas of another colour, with colours
// for fore and back: the same rules as a pattern's.
TEST(DrawPixmapTest, BitmapModesUseTheForeAndBackColours) {
  const PictRgb fore{200, 30, 10};
  const PictRgb back{5, 90, 250};
  const PictRgb under{17, 99, 180};
  const std::vector<uint8_t> bits = {0xCC, 0xCC};  // 1100 repeating over 16 pixels
  for (const ModeCase& m : kModes) {
    TestCanvas t(kPictCanvasRgb, 16, 1);
    PictPaint solid{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, under, under, 0};
    PictInk ink;
    PictInkFromPaint(&t.canvas, &solid, &ink);
    PictPaintSpan(&t.canvas, 0, 0, 8, &ink);
    std::vector<PictRgb> before;
    for (int32_t x = 0; x < 16; ++x) before.push_back(PictCanvasPixel(&t.canvas, x, 0));
    PictPixmapSource s{};
    s.depth = 1;
    s.bounds = s.source = s.destination = PictRect{0, 0, 1, 16};
    s.mode = m.mode;
    s.fore = fore;
    s.back = back;
    DrawAll(&t.canvas, s, bits);
    for (int32_t x = 0; x < 16; ++x) {
      const PictRgb want = Expected((x & 2) == 0 ? m.one : m.zero, fore, back, before[x]);
      EXPECT_TRUE(Same(PictCanvasPixel(&t.canvas, x, 0), want))
          << "mode " << m.mode << " x " << x << ": have "
          << Describe(PictCanvasPixel(&t.canvas, x, 0)) << ", want " << Describe(want);
    }
  }
}

// Bitmaps on a bilevel canvas, drawn by whole bytes of bits: at every bit
// offset of the destination and of the source's first column, cut by a
// clip whose edges fall inside bytes, in every source mode with black on
// white and white on black over a canvas with black in every third column,
// at one and at three canvas columns a point. Every pixel is what the mode
// makes of the source bit its column maps back to and the pixel under it.
TEST(DrawPixmapTest, BitmapsOnABilevelCanvasAtEveryBitOffset) {
  const std::vector<uint8_t> bits = {0xB5, 0x3C, 0x96, 0xE1};  // 2 rows of 16 pixels
  const PictRect frame{0, 0, 2, 40};
  // Row 0: columns 3 to 12 and 19 to 36; row 1: 3 to 36.
  const std::vector<RegionLine> lines = {{0, {3, 13, 19, 37}}, {1, {13, 19}}, {2, {3, 37}}};
  const std::vector<uint8_t> clipBytes = RegionBytes({0, 3, 2, 37}, lines);
  PictRegion clip;
  ASSERT_TRUE(PictRegionParse(clipBytes.data(), static_cast<uint32_t>(clipBytes.size()), &clip));
  for (uint32_t scale : {1u, 3u}) {
    for (int16_t dl = 0; dl <= 9; ++dl) {
      for (int16_t sl = 0; sl <= 8; ++sl) {
        for (uint16_t mode = kPictModeSrcCopy; mode <= kPictModeNotSrcBic; ++mode) {
          for (const bool whiteOnBlack : {false, true}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + " left " + std::to_string(dl) +
                         " source left " + std::to_string(sl) + " mode " + std::to_string(mode) +
                         (whiteOnBlack ? " white on black" : ""));
            const auto w = static_cast<int32_t>(40 * scale);
            TestCanvas t(kPictCanvasBilevel, w, static_cast<int32_t>(2 * scale), frame, scale, 1,
                         scale, 1);
            // What lies under: black in every third column.
            for (int32_t cy = 0; cy < t.canvas.height; ++cy) {
              for (int32_t cx = 0; cx < w; cx += 3) PictCanvasSet(&t.canvas, cx, cy, 1);
            }
            PictPixmapSource s{};
            s.depth = 1;
            s.bounds = PictRect{0, 0, 2, 16};
            s.source = PictRect{0, sl, 2, 16};
            s.destination = PictRect{0, dl, 2, static_cast<int16_t>(dl + 16 - sl)};
            s.mode = mode;
            s.fore = whiteOnBlack ? kWhite : kBlack;
            s.back = whiteOnBlack ? kBlack : kWhite;
            s.clip = &clip;
            DrawAll(&t.canvas, s, std::vector<uint8_t>(bits.begin(), bits.end()));
            for (int32_t cy = 0; cy < t.canvas.height; ++cy) {
              for (int32_t cx = 0; cx < w; ++cx) {
                const int32_t px = cx / static_cast<int32_t>(scale);
                const int32_t py = cy / static_cast<int32_t>(scale);
                const bool clipped = !RegionContains({0, 3, 2, 37}, lines, px, py);
                EXPECT_EQ(clipped, px < 3 || px >= 37 || (py == 0 && px >= 13 && px < 19));
                const int32_t sx = px - dl + sl;
                const bool under = cx % 3 == 0;  // black
                bool black = under;
                if (!clipped && px >= dl && sx < 16) {
                  bool bit = ((bits[2 * static_cast<size_t>(py) + static_cast<size_t>(sx / 8)] >>
                               (7 - sx % 8)) &
                              1) != 0;
                  if (mode >= kPictModeNotSrcCopy) bit = !bit;
                  const bool foreBlack = !whiteOnBlack;
                  switch (mode & 3) {
                    case 0:  // copy
                      black = bit ? foreBlack : !foreBlack;
                      break;
                    case 1:  // or
                      if (bit) black = foreBlack;
                      break;
                    case 2:  // xor
                      if (bit) black = !black;
                      break;
                    default:  // bic
                      if (bit) black = !foreBlack;
                      break;
                  }
                }
                const PictRgb want = black ? kBlack : kWhite;
                ASSERT_TRUE(Same(PictCanvasPixel(&t.canvas, cx, cy), want))
                    << "at " << cx << "," << cy;
              }
            }
          }
        }
      }
    }
  }
}

// Colour maps: copy, complement, black as all bits set for or/bic/xor,
// transparent leaves the back colour's pixels.
TEST(DrawPixmapTest, ColourModesCombineWithBlackAsAllBits) {
  const PictRgb under{0xF0, 0x0F, 0x66};
  // A colour (red 3C, green A5, blue FF), then white; blue, green, red.
  const std::vector<uint8_t> pixel = {0xFF, 0xA5, 0x3C, 0xFF, 0xFF, 0xFF};
  struct Case {
    uint16_t mode;
    PictRgb first, second;  // the results over `under`
  };
  const std::vector<Case> cases = {
      {0, {0x3C, 0xA5, 0xFF}, {0xFF, 0xFF, 0xFF}},
      {64, {0x3C, 0xA5, 0xFF}, {0xFF, 0xFF, 0xFF}},
      {4, {0xC3, 0x5A, 0x00}, {0x00, 0x00, 0x00}},
      {1, {0x30, 0x05, 0x66}, under},               // and: darker
      {3, {0xF3, 0x5F, 0x66}, {0xF0, 0x0F, 0x66}},  // or with the complement
      {2, {0x33, 0x55, 0x66}, under},               // complement of xor; white keeps
      {36, {0x3C, 0xA5, 0xFF}, under},              // white is the back colour
  };
  for (const Case& c : cases) {
    TestCanvas t(kPictCanvasRgb, 2, 1);
    PictPaint solid{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, under, under, 0};
    PictInk ink;
    PictInkFromPaint(&t.canvas, &solid, &ink);
    PictPaintSpan(&t.canvas, 0, 0, 2, &ink);
    PictPixmapSource s{};
    s.depth = 24;
    s.bounds = s.source = s.destination = PictRect{0, 0, 1, 2};
    s.mode = c.mode;
    s.fore = kBlack;
    s.back = kWhite;
    DrawAll(&t.canvas, s, pixel);
    EXPECT_TRUE(Same(PictCanvasPixel(&t.canvas, 0, 0), c.first))
        << "mode " << c.mode << ": have " << Describe(PictCanvasPixel(&t.canvas, 0, 0));
    EXPECT_TRUE(Same(PictCanvasPixel(&t.canvas, 1, 0), c.second))
        << "mode " << c.mode << ": have " << Describe(PictCanvasPixel(&t.canvas, 1, 0));
  }
}

// Only pixels inside both the mask and the clip are drawn.
TEST(DrawPixmapTest, MaskAndClipBothDecide) {
  const PictRect frame{0, 0, 12, 14};
  const std::vector<RegionLine> ring = {{1, {1, 11}}, {4, {4, 8}}, {8, {4, 8}}, {11, {1, 11}}};
  const std::vector<RegionLine> ell = {{0, {0, 14}}, {6, {7, 14}}, {12, {0, 7}}};
  const std::vector<uint8_t> maskBytes = RegionBytes({1, 1, 11, 11}, ring);
  const std::vector<uint8_t> clipBytes = RegionBytes({0, 0, 12, 14}, ell);
  PictRegion mask, clip;
  ASSERT_TRUE(PictRegionParse(maskBytes.data(), static_cast<uint32_t>(maskBytes.size()), &mask));
  ASSERT_TRUE(PictRegionParse(clipBytes.data(), static_cast<uint32_t>(clipBytes.size()), &clip));
  const ColourMap map(frame);
  for (uint32_t scale : {1u, 3u}) {
    const auto w = static_cast<int32_t>(14 * scale);
    const auto h = static_cast<int32_t>(12 * scale);
    TestCanvas t(kPictCanvasRgb, w, h, frame, scale, 1, scale, 1);
    PictPixmapSource s = Direct(map, frame, frame);
    s.mask = &mask;
    s.clip = &clip;
    DrawAll(&t.canvas, s, map.rows);
    for (int32_t cy = 0; cy < h; ++cy) {
      for (int32_t cx = 0; cx < w; ++cx) {
        const int32_t px = cx / static_cast<int32_t>(scale);
        const int32_t py = cy / static_cast<int32_t>(scale);
        const bool drawn = RegionContains({1, 1, 11, 11}, ring, px, py) &&
                           RegionContains({0, 0, 12, 14}, ell, px, py);
        const PictRgb want = drawn ? map.At(px, py) : kWhite;
        ASSERT_TRUE(Same(PictCanvasPixel(&t.canvas, cx, cy), want))
            << "scale " << scale << " at " << cx << "," << cy;
      }
    }
  }
}

// Indexed maps of every depth: entries to colours on a direct canvas, and
// unchanged entries on an indexed canvas of the same palette.
TEST(DrawPixmapTest, IndexedMapsOfEveryDepth) {
  std::vector<uint8_t> palette(768);
  for (size_t i = 0; i < 256; ++i) {
    palette[3 * i] = static_cast<uint8_t>(i);
    palette[3 * i + 1] = static_cast<uint8_t>(255 - i);
    palette[3 * i + 2] = static_cast<uint8_t>(i * 7);
  }
  struct Case {
    uint8_t depth;
    std::vector<uint8_t> row;
    std::vector<uint32_t> entries;  // of the row's 8 pixels
  };
  const std::vector<Case> cases = {
      {2, {0x1B, 0xE4}, {0, 1, 2, 3, 3, 2, 1, 0}},
      {4, {0x01, 0x23, 0xEF, 0x5A}, {0, 1, 2, 3, 14, 15, 5, 10}},
      {8, {9, 200, 0, 255, 17, 18, 19, 1}, {9, 200, 0, 255, 17, 18, 19, 1}},
  };
  for (const Case& c : cases) {
    PictPixmapSource s{};
    s.depth = c.depth;
    s.palette = palette.data();
    s.bounds = s.source = s.destination = PictRect{0, 0, 1, 8};
    s.fore = kBlack;
    s.back = kWhite;
    TestCanvas direct(kPictCanvasRgb, 8, 1);
    DrawAll(&direct.canvas, s, c.row);
    TestCanvas indexed(kPictCanvasIndexed, 8, 1);
    indexed.palette = palette;
    indexed.canvas.paletteEntries = 256;
    DrawAll(&indexed.canvas, s, c.row);
    for (size_t x = 0; x < 8; ++x) {
      const uint8_t* e = palette.data() + 3 * c.entries[x];
      EXPECT_TRUE(Same(PictCanvasPixel(&direct.canvas, static_cast<int32_t>(x), 0),
                       PictRgb{e[0], e[1], e[2]}))
          << "depth " << int(c.depth) << " x " << x;
      EXPECT_EQ(indexed.memory[x], c.entries[x]) << "depth " << int(c.depth) << " x " << x;
    }
  }
}

TEST(DrawPixmapTest, UndrawableSourcesAndRowsAreRefused) {
  TestCanvas t(kPictCanvasRgb, 4, 4);
  PictPixmapSource s{};
  s.depth = 24;
  s.bounds = s.source = s.destination = PictRect{0, 0, 4, 4};
  std::vector<int32_t> scratch(64);
  PictPixmapDraw draw;
  s.depth = 3;
  EXPECT_FALSE(PictPixmapDrawStart(&draw, &t.canvas, &s, scratch.data(), 64));
  s.depth = 8;  // no palette
  EXPECT_FALSE(PictPixmapDrawStart(&draw, &t.canvas, &s, scratch.data(), 64));
  s.depth = 24;
  s.bounds = PictRect{0, 4, 4, 0};
  EXPECT_FALSE(PictPixmapDrawStart(&draw, &t.canvas, &s, scratch.data(), 64));
  s.bounds = PictRect{0, 0, 4, 4};
  const std::vector<uint8_t> clipBytes = RegionBytes({0, 0, 4, 4}, {{0, {0, 2}}, {4, {0, 2}}});
  PictRegion clip;
  ASSERT_TRUE(PictRegionParse(clipBytes.data(), static_cast<uint32_t>(clipBytes.size()), &clip));
  s.clip = &clip;
  EXPECT_FALSE(
      PictPixmapDrawStart(&draw, &t.canvas, &s, scratch.data(), PictPixmapDrawScratch(s) - 1));
  ASSERT_TRUE(PictPixmapDrawStart(&draw, &t.canvas, &s, scratch.data(), PictPixmapDrawScratch(s)));
  // A short row, and rows outside the map, draw nothing.
  const std::vector<uint8_t> row(12, 0);
  PictPixmapDrawRow(&draw, 0, row.data(), 11);
  PictPixmapDrawRow(&draw, -1, row.data(), 12);
  PictPixmapDrawRow(&draw, 4, row.data(), 12);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) EXPECT_TRUE(Same(PictCanvasPixel(&t.canvas, x, y), kWhite));
  }
  PictPixmapDrawRow(&draw, 1, row.data(), 12);
  EXPECT_TRUE(Same(PictCanvasPixel(&t.canvas, 1, 1), kBlack));
  EXPECT_TRUE(Same(PictCanvasPixel(&t.canvas, 2, 1), kWhite));  // clipped
}

}  // namespace
