#include "pict/render/canvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pict/render/rgb_span.h"
#include "tests/render/region_bytes.h"
#include "tests/render/test_canvas.h"

namespace {

TEST(CanvasTest, SizesAreBoundedBeforeAnythingIsAllocated) {
  struct Case {
    uint8_t format;
    int32_t width, height;
    bool fits;
    uint64_t bytes;
  };
  const std::vector<Case> cases = {
      {kPictCanvasBilevel, 1, 1, true, 4},
      {kPictCanvasBilevel, 33, 2, true, 16},
      {kPictCanvasIndexed, 5, 3, true, 24},
      {kPictCanvasRgb, 5, 3, true, 48},
      {kPictCanvasRgb, 9000, 9000, true, 243000000},
      {kPictCanvasRgb, 10000, 9000, false, 0},  // 270 MB, above 256 MiB
      {kPictCanvasBilevel, 65535, 65535, false, 0},
      {kPictCanvasIndexed, 65535, 4096, true, 65536ull * 4096},
      {kPictCanvasIndexed, 65536, 1, false, 0},
      {kPictCanvasIndexed, 0, 1, false, 0},
      {kPictCanvasIndexed, 1, -1, false, 0},
      {0, 1, 1, false, 0},
  };
  for (const Case& c : cases) {
    uint64_t bytes = 0;
    EXPECT_EQ(PictCanvasBytes(c.format, c.width, c.height, &bytes), c.fits)
        << c.width << "x" << c.height;
    if (c.fits) {
      EXPECT_EQ(bytes, c.bytes) << c.width << "x" << c.height;
    }
  }
}

TEST(CanvasTest, StartsWhiteInEveryFormat) {
  for (uint8_t format : {kPictCanvasBilevel, kPictCanvasIndexed, kPictCanvasRgb}) {
    TestCanvas t(format, 13, 3);
    for (int32_t y = 0; y < 3; ++y) {
      for (int32_t x = 0; x < 13; ++x) {
        ASSERT_TRUE(Same(PictCanvasPixel(&t.canvas, x, y), kWhite)) << int(format);
      }
    }
  }
}

TEST(CanvasTest, InitRefusesTooLittleMemoryAndBadScales) {
  std::vector<uint8_t> memory(64, 0x11);
  PictCanvas canvas{};
  canvas.pixels = memory.data();
  canvas.format = kPictCanvasRgb;
  canvas.width = 5;
  canvas.height = 4;  // needs 64
  canvas.xNum = canvas.xDen = canvas.yNum = canvas.yDen = 1;
  EXPECT_FALSE(PictCanvasInit(&canvas, 63));
  canvas.xNum = 1;
  canvas.xDen = 2;  // fewer pixels than points
  EXPECT_FALSE(PictCanvasInit(&canvas, 64));
  canvas.xDen = 0;
  EXPECT_FALSE(PictCanvasInit(&canvas, 64));
  EXPECT_EQ(memory[0], 0x11);
  canvas.xDen = 1;
  EXPECT_TRUE(PictCanvasInit(&canvas, 64));
}

// Every canvas pixel lies inside the columns its point covers, at whole and
// fractional scales and with frames away from the origin.
TEST(CanvasTest, PointsAndPixelsMapBothWays) {
  struct Scale {
    uint32_t num, den;
  };
  for (const Scale s : {Scale{1, 1}, Scale{2, 1}, Scale{3, 2}, Scale{300, 72}}) {
    const PictRect frame{-7, 20, 13, 40};
    const auto width = static_cast<int32_t>((20 * s.num + s.den - 1) / s.den);
    TestCanvas t(kPictCanvasBilevel, width, width, frame, s.num, s.den, s.num, s.den);
    EXPECT_EQ(PictCanvasColumn(&t.canvas, frame.left), 0);
    EXPECT_EQ(PictCanvasColumn(&t.canvas, frame.right), width);
    EXPECT_EQ(PictCanvasColumn(&t.canvas, frame.left - 100), 0);
    EXPECT_EQ(PictCanvasRow(&t.canvas, frame.bottom + 100), width);
    for (int32_t c = 0; c < width; ++c) {
      const int32_t px = PictPictureX(&t.canvas, c);
      EXPECT_LE(PictCanvasColumn(&t.canvas, px), c) << s.num << "/" << s.den;
      EXPECT_LT(c, PictCanvasColumn(&t.canvas, px + 1)) << s.num << "/" << s.den;
      const int32_t py = PictPictureY(&t.canvas, c);
      EXPECT_LE(PictCanvasRow(&t.canvas, py), c);
      EXPECT_LT(c, PictCanvasRow(&t.canvas, py + 1));
    }
  }
}

// Paints a 16x2 canvas whose left half is `under` with pattern 0xCC (bits
// 1100 repeating) and checks every pixel against the rule.
void CheckModes(uint8_t format, PictRgb fore, PictRgb back, PictRgb under) {
  for (const ModeCase& m : kModes) {
    TestCanvas t(format, 16, 2);
    PictInk base;
    PictPaint solid{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, under, under, 0};
    PictInkFromPaint(&t.canvas, &solid, &base);
    for (int32_t y = 0; y < 2; ++y) PictPaintSpan(&t.canvas, y, 0, 8, &base);
    std::vector<PictRgb> before;
    for (int32_t x = 0; x < 16; ++x) before.push_back(PictCanvasPixel(&t.canvas, x, 1));

    PictPaint paint{{0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC}, fore, back, m.mode};
    PictInk ink;
    PictInkFromPaint(&t.canvas, &paint, &ink);
    PictPaintSpan(&t.canvas, 1, -3, 40, &ink);
    for (int32_t x = 0; x < 16; ++x) {
      const bool bit = (x & 2) == 0;
      const PictRgb want = Expected(bit ? m.one : m.zero, fore, back, before[x]);
      EXPECT_TRUE(Same(PictCanvasPixel(&t.canvas, x, 1), want))
          << "format " << int(format) << " mode " << m.mode << " x " << x << ": have "
          << Describe(PictCanvasPixel(&t.canvas, x, 1)) << ", want " << Describe(want);
      // The row above was not touched.
      EXPECT_TRUE(Same(PictCanvasPixel(&t.canvas, x, 0), before[x]));
    }
  }
}

TEST(CanvasTest, ModesOnABilevelCanvas) {
  CheckModes(kPictCanvasBilevel, kBlack, kWhite, kBlack);
}

TEST(CanvasTest, ModesOnADirectCanvasWithColours) {
  CheckModes(kPictCanvasRgb, PictRgb{200, 30, 10}, PictRgb{5, 90, 250}, PictRgb{17, 99, 180});
  CheckModes(kPictCanvasRgb, kBlack, kWhite, kBlack);
}

TEST(CanvasTest, ModesOnAnIndexedCanvasUseThePalette) {
  // Red, blue and cyan are entries; inverting red gives cyan, white black.
  CheckModes(kPictCanvasIndexed, PictRgb{255, 0, 0}, PictRgb{0, 0, 255}, PictRgb{0, 255, 255});
  TestCanvas t(kPictCanvasIndexed, 2, 1);
  EXPECT_EQ(PictCanvasValue(&t.canvas, PictRgb{240, 20, 30}), 2u);  // nearest: red
  EXPECT_EQ(PictCanvasValue(&t.canvas, PictRgb{10, 10, 10}), 1u);
}

TEST(CanvasTest, BilevelCanvasTakesDarkColoursAsBlack) {
  TestCanvas t(kPictCanvasBilevel, 1, 1);
  EXPECT_EQ(PictCanvasValue(&t.canvas, PictRgb{100, 100, 100}), 1u);
  EXPECT_EQ(PictCanvasValue(&t.canvas, PictRgb{0, 0, 255}), 1u);
  EXPECT_EQ(PictCanvasValue(&t.canvas, PictRgb{200, 200, 0}), 0u);
}

// One set bit, top-left of the pattern: it repeats every 8 points from the
// frame's top-left, and covers 2x2 pixels on a canvas at twice the frame.
TEST(CanvasTest, PatternsAreAlignedToTheFrameInPoints) {
  for (uint32_t scale : {1u, 2u}) {
    const PictRect frame{5, 3, 5 + 12, 3 + 12};
    const auto side = static_cast<int32_t>(12 * scale);
    TestCanvas t(kPictCanvasRgb, side, side, frame, scale, 1, scale, 1);
    PictPaint paint{{0x80, 0, 0, 0, 0, 0, 0, 0}, kBlack, kWhite, kPictModePatCopy};
    PictInk ink;
    PictInkFromPaint(&t.canvas, &paint, &ink);
    for (int32_t y = 0; y < side; ++y) PictPaintSpan(&t.canvas, y, 0, side, &ink);
    for (int32_t y = 0; y < side; ++y) {
      for (int32_t x = 0; x < side; ++x) {
        const bool set = (x / static_cast<int32_t>(scale)) % 8 == 0 &&
                         (y / static_cast<int32_t>(scale)) % 8 == 0;
        EXPECT_TRUE(Same(PictCanvasPixel(&t.canvas, x, y), set ? kBlack : kWhite))
            << "scale " << scale << " at " << x << "," << y;
      }
    }
  }
}

// An L-shaped clip on a canvas at twice a frame that does not start at 0.
TEST(CanvasTest, ClipSpansAreTheClipRegionInCanvasColumns) {
  const PictRect frame{10, 20, 20, 30};
  const std::vector<RegionLine> lines = {{10, {20, 30}}, {15, {25, 30}}, {20, {20, 25}}};
  const std::vector<uint8_t> bytes = RegionBytes({10, 20, 20, 30}, lines);
  PictRegion region;
  ASSERT_TRUE(PictRegionParse(bytes.data(), static_cast<uint32_t>(bytes.size()), &region));
  std::vector<int32_t> scratch(PictRegionCursorScratch(region));
  PictRegionCursor clip;
  ASSERT_TRUE(
      PictRegionCursorStart(&clip, &region, scratch.data(), static_cast<uint32_t>(scratch.size())));
  TestCanvas t(kPictCanvasBilevel, 20, 20, frame, 2, 1, 2, 1);
  PictPaint paint{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, kBlack, kWhite, 0};
  PictInk ink;
  PictInkFromPaint(&t.canvas, &paint, &ink);
  std::vector<int32_t> spans(region.maxPoints);
  for (int32_t cy = 0; cy < 20; ++cy) {
    const uint32_t n = PictCanvasClipSpans(&t.canvas, &clip, cy, spans.data());
    // The shape: columns 4 to 17 of each row.
    PictPaintSpans(&t.canvas, cy, spans.data(), n, 4, 18, &ink);
  }
  for (int32_t cy = 0; cy < 20; ++cy) {
    for (int32_t cx = 0; cx < 20; ++cx) {
      const bool inClip = RegionContains({10, 20, 20, 30}, lines, 20 + cx / 2, 10 + cy / 2);
      const bool painted = inClip && cx >= 4 && cx < 18;
      EXPECT_TRUE(Same(PictCanvasPixel(&t.canvas, cx, cy), painted ? kBlack : kWhite))
          << cx << "," << cy;
    }
  }
  // No clip: the whole row.
  EXPECT_EQ(PictCanvasClipSpans(&t.canvas, nullptr, 3, spans.data()), 2u);
  EXPECT_EQ(spans[1], 20);
  EXPECT_EQ(PictCanvasClipSpans(&t.canvas, nullptr, 20, spans.data()), 0u);
}

// The direct canvas's run painters against the byte rule they implement,
// p = (p & keep) ^ put with the pattern taken from the run's first column,
// for runs of every length up to several double periods from every phase:
// the pieces, the overlapping last piece and the short forms all meet it,
// and no byte beside the run changes.
TEST(CanvasTest, DirectRunsOfEveryLengthAndPhaseKeepTheByteRule) {
  const struct {
    uint16_t mode;
    uint8_t pattern;
  } inks[] = {{kPictModePatCopy, 0xB4},
              {kPictModePatOr, 0x5A},
              {kPictModePatXor, 0xC3},
              {kPictModePatBic, 0x0F},
              {kPictModeNotPatCopy, 0x81}};
  for (const auto& c : inks) {
    PictInk ink{};
    std::memset(ink.pattern, c.pattern, sizeof ink.pattern);
    ink.fore = 0xC81E5A;
    ink.back = 0x0ADC8C;
    const PictModeOperation op = PictOperationOfMode(c.mode);
    ink.operation = op.operation;
    if (op.invert) {
      for (uint8_t& row : ink.pattern) row = static_cast<uint8_t>(~row);
    }
    PictRgbInkRows rows;
    PictRgbInkRowsFrom(&ink, &rows);
    PictRgbInkRowsBuild(&rows, 0);
    const uint8_t* keep = rows.keep[0];
    const uint8_t* put = rows.put[0];
    bool keepsNothing = true;
    for (size_t i = 0; i < kRgbRunRowBytes; ++i) keepsNothing = keepsNothing && keep[i] == 0;
    ASSERT_EQ(keepsNothing, ink.operation == kPictOpCopy);
    for (int32_t cx0 = 0; cx0 < 16; ++cx0) {
      for (int32_t length = 1; length <= 70; ++length) {
        const int32_t cx1 = cx0 + length;
        std::vector<uint8_t> row(3 * static_cast<size_t>(cx1 + 4));
        for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 37 + 11);
        std::vector<uint8_t> want = row;
        for (size_t j = 0; j < 3 * static_cast<size_t>(length); ++j) {
          const size_t at = 3 * static_cast<size_t>(cx0) + j;
          const size_t phase = at % kRgbRunPeriodBytes;
          want[at] = static_cast<uint8_t>((want[at] & keep[phase]) ^ put[phase]);
        }
        std::vector<uint8_t> painted = row;
        RgbRunPaint(painted.data(), cx0, cx1, keep, put);
        ASSERT_EQ(painted, want) << "mode " << c.mode << " from " << cx0 << " length " << length;
        if (keepsNothing) {
          std::vector<uint8_t> stored = row;
          RgbRunPut(stored.data(), cx0, cx1, put);
          ASSERT_EQ(stored, want) << "put, from " << cx0 << " length " << length;
        }
      }
    }
  }
}

// Spans and blocks painted straight onto the canvas rows give the pixels
// of PictPaintSpan, cut to the canvas the same way, whichever way up the
// rows lie and whatever the canvas's width and frame corner.
TEST(CanvasTest, DirectSpansAndBlocksPaintAsTheGeneralPainter) {
  uint32_t seed = 99;
  auto next = [&](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  for (bool bottomUp : {false, true}) {
    for (int32_t w : {1, 6, 23, 40}) {
      for (uint16_t mode : {kPictModePatCopy, kPictModePatOr, kPictModePatXor, kPictModePatBic,
                            kPictModeNotPatCopy}) {
        const int32_t h = 19;
        const PictRect frame{-7, 11, static_cast<int16_t>(-7 + h), static_cast<int16_t>(11 + w)};
        TestCanvas direct(kPictCanvasRgb, w, h, frame);
        TestCanvas general(kPictCanvasRgb, w, h, frame);
        // White throughout, so the rows' order does not change the start.
        direct.canvas.bottomUp = general.canvas.bottomUp = bottomUp;
        PictCanvas& ca = direct.canvas;
        PictCanvas& cb = general.canvas;
        for (int32_t y = 0; y < h; ++y) {
          for (int32_t x = 0; x < w; ++x) {
            const uint32_t v = ((x * 37 + y * 11) & 0xFF) * 0x010203u;
            PictCanvasSet(&ca, x, y, v & 0xFFFFFF);
            PictCanvasSet(&cb, x, y, v & 0xFFFFFF);
          }
        }
        // Rows all different, rows that repeat (made once and copied), one
        // colour throughout.
        const uint8_t patterns[3][8] = {{0x81, 0x42, 0x24, 0x18, 0xF0, 0x0F, 0xAA, 0x55},
                                        {0x3C, 0xC3, 0x3C, 0x3C, 0x81, 0xC3, 0x81, 0x3C},
                                        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
        PictPaint paint{{}, PictRgb{200, 30, 90}, PictRgb{10, 220, 140}, mode};
        std::memcpy(paint.pattern, patterns[(w + mode) % 3], 8);
        PictInk ink;
        PictInkFromPaint(&ca, &paint, &ink);
        PictRgbInkRows rows;
        PictRgbInkRowsFrom(&ink, &rows);
        const RgbSpanTarget target = RgbSpanTargetFor(&ca, &rows);
        for (int i = 0; i < 60; ++i) {
          // Picture coordinates, some reaching past the canvas on each side.
          const int32_t y0 = ca.frame.top - 2 + static_cast<int32_t>(next(h + 4));
          const int32_t y1 = y0 + 1 + static_cast<int32_t>(next(i % 3 == 0 ? 8 : 1));
          const int32_t x0 = ca.frame.left - 3 + static_cast<int32_t>(next(w + 3));
          const int32_t x1 = x0 + 1 + static_cast<int32_t>(next(w + 3));
          if (y1 - y0 == 1 && i % 2 == 0) {
            RgbSpanPaint(target, y0, x0, x1);
          } else {
            RgbSpanPaintBlock(target, y0, y1, x0, x1);
          }
          for (int32_t y = y0; y < y1; ++y) {
            const int32_t cy = y - ca.frame.top;
            if (cy >= 0 && cy < h)
              PictPaintSpan(&cb, cy, x0 - ca.frame.left, x1 - ca.frame.left, &ink);
          }
        }
        ASSERT_EQ(direct.memory, general.memory)
            << "bottom up " << bottomUp << " width " << w << " mode " << mode << " pattern "
            << (w + mode) % 3;
      }
    }
  }
}

}  // namespace
