// Span geometry of every shape, checked pixel for pixel against the rules
// the shapes follow, and for symmetry and containment where the rules are
// about curves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "pict/render/shape_arc.h"
#include "pict/render/shape_line.h"
#include "pict/render/shape_oval.h"
#include "pict/render/shape_poly.h"
#include "pict/render/shape_rect.h"
#include "tests/render/arc_reference.h"
#include "tests/render/span_grid.h"

namespace {

struct ExactCase {
  const char* name;
  ShapeRect area;
  std::function<void(const ShapeRect&, const SpanSink&)> draw;
  const char* want;  // rows of '#' and '.', each ending in '\n'
};

std::string Drawn(const ExactCase& c, std::vector<std::string>* faults) {
  SpanGrid grid(c.area);
  c.draw(c.area, grid.Sink());
  *faults = grid.faults;
  return grid.Picture();
}

TEST(ShapeExact, EveryShapeCoversExactlyItsPixels) {
  const ShapeRect small{0, 0, 8, 6};
  const std::vector<ExactCase> cases = {
      {"paint rect", small,
       [](const ShapeRect& b, const SpanSink& s) {
         ShapePaintRect({1, 1, 5, 3}, b, s);
       },
       "........\n"
       ".####...\n"
       ".####...\n"
       "........\n"
       "........\n"
       "........\n"},
      {"empty and upside-down rects draw nothing", small,
       [](const ShapeRect& b, const SpanSink& s) {
         ShapePaintRect({3, 1, 3, 5}, b, s);
         ShapePaintRect({5, 4, 1, 1}, b, s);
       },
       "........\n........\n........\n........\n........\n........\n"},
      {"rect cut at the bounds", small,
       [](const ShapeRect& b, const SpanSink& s) {
         ShapePaintRect({-3, 4, 30, 90}, b, s);
       },
       "........\n........\n........\n........\n########\n########\n"},
      {"frame pen 1x1", small,
       [](const ShapeRect& b, const SpanSink& s) {
         ShapeFrameRect({0, 0, 6, 5}, 1, 1, b, s);
       },
       "######..\n"
       "#....#..\n"
       "#....#..\n"
       "#....#..\n"
       "######..\n"
       "........\n"},
      {"frame pen 2x1", small,
       [](const ShapeRect& b, const SpanSink& s) {
         ShapeFrameRect({1, 1, 8, 5}, 2, 1, b, s);
       },
       "........\n"
       ".#######\n"
       ".##...##\n"
       ".##...##\n"
       ".#######\n"
       "........\n"},
      {"frame whose pen fills it", small,
       [](const ShapeRect& b, const SpanSink& s) {
         ShapeFrameRect({0, 0, 4, 5}, 1, 3, b, s);
       },
       "####....\n####....\n####....\n####....\n####....\n........\n"},
      {"frame with an empty pen", small,
       [](const ShapeRect& b, const SpanSink& s) {
         ShapeFrameRect({0, 0, 6, 5}, 0, 1, b, s);
         ShapeFrameRect({0, 0, 6, 5}, 2, -1, b, s);
       },
       "........\n........\n........\n........\n........\n........\n"},
      {"line 10 across, 5 down, pen 1",
       {0, 0, 11, 6},
       [](const ShapeRect& b, const SpanSink& s) { ShapeLine(0, 0, 10, 5, 1, 1, b, s); },
       "#..........\n"
       ".##........\n"
       "...##......\n"
       ".....##....\n"
       ".......##..\n"
       ".........##\n"},
      {"the same line drawn back",
       {0, 0, 11, 6},
       [](const ShapeRect& b, const SpanSink& s) { ShapeLine(10, 5, 0, 0, 1, 1, b, s); },
       "#..........\n"
       ".##........\n"
       "...##......\n"
       ".....##....\n"
       ".......##..\n"
       ".........##\n"},
      {"steep line, pen 1",
       {0, 0, 4, 6},
       [](const ShapeRect& b, const SpanSink& s) { ShapeLine(3, 0, 1, 5, 1, 1, b, s); },
       "...#\n"
       "...#\n"
       "..#.\n"
       "..#.\n"
       ".#..\n"
       ".#..\n"},
      {"horizontal line, pen 2x3", small,
       [](const ShapeRect& b, const SpanSink& s) { ShapeLine(1, 1, 5, 1, 2, 3, b, s); },
       "........\n"
       ".######.\n"
       ".######.\n"
       ".######.\n"
       "........\n"
       "........\n"},
      {"vertical line, pen 2x2", small,
       [](const ShapeRect& b, const SpanSink& s) { ShapeLine(2, 1, 2, 3, 2, 2, b, s); },
       "........\n..##....\n..##....\n..##....\n..##....\n........\n"},
      {"45-degree line, pen 2x2", small,
       [](const ShapeRect& b, const SpanSink& s) { ShapeLine(0, 0, 3, 3, 2, 2, b, s); },
       "##......\n"
       "###.....\n"
       ".###....\n"
       "..###...\n"
       "...##...\n"
       "........\n"},
      {"45-degree line up to the right, pen 1", small,
       [](const ShapeRect& b, const SpanSink& s) { ShapeLine(1, 4, 4, 1, 1, 1, b, s); },
       "........\n....#...\n...#....\n..#.....\n.#......\n........\n"},
      {"zero-length line is one pen", small,
       [](const ShapeRect& b, const SpanSink& s) { ShapeLine(5, 2, 5, 2, 3, 2, b, s); },
       "........\n........\n.....###\n.....###\n........\n........\n"},
      {"line leaving the bounds", small,
       [](const ShapeRect& b, const SpanSink& s) { ShapeLine(-2, 3, 40, 3, 1, 40, b, s); },
       "........\n........\n........\n########\n########\n########\n"},
      {"line with an empty pen", small,
       [](const ShapeRect& b, const SpanSink& s) { ShapeLine(0, 0, 7, 5, 0, 0, b, s); },
       "........\n........\n........\n........\n........\n........\n"},
      {"oval 8x6", small,
       [](const ShapeRect& b, const SpanSink& s) {
         ShapePaintOval({0, 0, 8, 6}, b, s);
       },
       "..####..\n"
       ".######.\n"
       "########\n"
       "########\n"
       ".######.\n"
       "..####..\n"},
      {"oval 7x5 framed with pen 1x1", small,
       [](const ShapeRect& b, const SpanSink& s) {
         ShapeFrameOval({0, 0, 7, 5}, 1, 1, b, s);
       },
       ".#####..\n"
       "##...##.\n"
       "#.....#.\n"
       "##...##.\n"
       ".#####..\n"
       "........\n"},
      {"oval one row high", small,
       [](const ShapeRect& b, const SpanSink& s) {
         ShapePaintOval({1, 2, 7, 3}, b, s);
       },
       "........\n........\n.######.\n........\n........\n........\n"},
      {"tall thin oval keeps its middle column", small,
       [](const ShapeRect& b, const SpanSink& s) {
         ShapePaintOval({2, 0, 4, 6}, b, s);
       },
       "..##....\n..##....\n..##....\n..##....\n..##....\n..##....\n"},
      {"round rect 8x6, corners 4x4", small,
       [](const ShapeRect& b, const SpanSink& s) {
         ShapePaintRoundRect({0, 0, 8, 6}, 4, 4, b, s);
       },
       ".######.\n"
       "########\n"
       "########\n"
       "########\n"
       "########\n"
       ".######.\n"},
      {"round rect with square corners", small,
       [](const ShapeRect& b, const SpanSink& s) {
         ShapePaintRoundRect({1, 1, 5, 4}, 0, 3, b, s);
       },
       "........\n.####...\n.####...\n.####...\n........\n........\n"},
      {"arc: the right half", small,
       [](const ShapeRect& b, const SpanSink& s) {
         ShapePaintArc({0, 0, 8, 6}, 0, 180, b, s);
       },
       "....##..\n"
       "....###.\n"
       "....####\n"
       "....####\n"
       "....###.\n"
       "....##..\n"},
      {"arc: the top-left quarter, counter-clockwise", small,
       [](const ShapeRect& b, const SpanSink& s) {
         ShapePaintArc({0, 0, 8, 6}, 0, -90, b, s);
       },
       "..##....\n"
       ".###....\n"
       "####....\n"
       "........\n"
       "........\n"
       "........\n"},
      {"arc of 0 degrees", small,
       [](const ShapeRect& b, const SpanSink& s) {
         ShapePaintArc({0, 0, 8, 6}, 45, 0, b, s);
       },
       "........\n........\n........\n........\n........\n........\n"},
      {"polygon: a U",
       {0, 0, 8, 6},
       [](const ShapeRect& b, const SpanSink& s) {
         // (v, h): (0,0) (0,2) (3,2) (3,5) (0,5) (0,7) (5,7) (5,0)
         static const uint8_t points[] = {0, 0, 0, 0, 0, 0, 0, 2, 0, 3, 0, 2, 0, 3, 0, 5,
                                          0, 0, 0, 5, 0, 0, 0, 7, 0, 5, 0, 7, 0, 5, 0, 0};
         int32_t room[ShapePolyRoom(8)];
         ShapePaintPoly({points, 8, 0, 0}, b, room, ShapePolyRoom(8), s);
       },
       "##...##.\n"
       "##...##.\n"
       "##...##.\n"
       "#######.\n"
       "#######.\n"
       "........\n"},
      {"polygon: overlapping squares by the even-odd rule, moved by (1, 1)",
       {0, 0, 8, 6},
       [](const ShapeRect& b, const SpanSink& s) {
         // (0,0) (0,4) (3,4) (3,2) (1,2) (1,6) (4,6) (4,0): the outlines of
         // two squares drawn as one closed path.
         static const uint8_t points[] = {0, 0, 0, 0, 0, 0, 0, 4, 0, 3, 0, 4, 0, 3, 0, 2,
                                          0, 1, 0, 2, 0, 1, 0, 6, 0, 4, 0, 6, 0, 4, 0, 0};
         int32_t room[ShapePolyRoom(8)];
         ShapePaintPoly({points, 8, 1, 1}, b, room, ShapePolyRoom(8), s);
       },
       "........\n"
       ".####...\n"
       ".##..##.\n"
       ".##..##.\n"
       ".######.\n"
       "........\n"},
  };
  for (const ExactCase& c : cases) {
    std::vector<std::string> faults;
    EXPECT_EQ(Drawn(c, &faults), c.want) << c.name;
    EXPECT_TRUE(faults.empty()) << c.name << ": " << (faults.empty() ? "" : faults[0]);
  }
}

// The oval rule by the pixel, in floating point, as an independent check of
// the integer one: centres inside the ellipse, the middle rows full width
// and rows that would be empty keep their middle pixels.
bool OvalPixel(int32_t w, int32_t h, int32_t i, int32_t j) {
  if (j == (h - 1) / 2 || j == h / 2) return true;
  const long double x = (2.0L * i + 1 - w) / w;
  const long double y = (2.0L * j + 1 - h) / h;
  bool rowHasAny = false;
  for (int32_t k = 0; k < w && !rowHasAny; ++k) {
    const long double xk = (2.0L * k + 1 - w) / w;
    rowHasAny = xk * xk + y * y <= 1.0L;
  }
  if (!rowHasAny) return i == (w - 1) / 2 || i == w / 2;
  return x * x + y * y <= 1.0L;
}

void ExpectSymmetricAndInside(const SpanGrid& grid, const ShapeRect& r, const std::string& what) {
  for (int32_t y = grid.bounds.top; y < grid.bounds.bottom; ++y) {
    for (int32_t x = grid.bounds.left; x < grid.bounds.right; ++x) {
      const int c = grid.At(x, y);
      if (c == 0) continue;
      ASSERT_TRUE(x >= r.left && x < r.right && y >= r.top && y < r.bottom)
          << what << " outside at " << x << "," << y;
      ASSERT_EQ(grid.At(r.left + r.right - 1 - x, y), c) << what << " not mirrored at " << x;
      ASSERT_EQ(grid.At(x, r.top + r.bottom - 1 - y), c) << what << " not flipped at " << y;
    }
  }
}

bool TouchesAllSides(const SpanGrid& grid, const ShapeRect& r) {
  bool left = false, right = false, top = false, bottom = false;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    left |= grid.At(r.left, y) > 0;
    right |= grid.At(r.right - 1, y) > 0;
  }
  for (int32_t x = r.left; x < r.right; ++x) {
    top |= grid.At(x, r.top) > 0;
    bottom |= grid.At(x, r.bottom - 1) > 0;
  }
  return left && right && top && bottom;
}

TEST(ShapeOval, EverySizeFollowsTheRuleAndIsSymmetricContainedAndTouching) {
  for (int32_t w = 1; w <= 24; ++w) {
    for (int32_t h = 1; h <= 24; ++h) {
      const ShapeRect r{3, 2, 3 + w, 2 + h};
      SpanGrid grid({0, 0, 30, 30});
      ShapePaintOval(r, grid.bounds, grid.Sink());
      const std::string what = "oval " + std::to_string(w) + "x" + std::to_string(h);
      ASSERT_TRUE(grid.faults.empty()) << what << ": " << grid.faults[0];
      ASSERT_EQ(grid.Picture(), PictureOf(grid.bounds,
                                          [&](int32_t x, int32_t y) {
                                            return x >= r.left && x < r.right && y >= r.top &&
                                                   y < r.bottom &&
                                                   OvalPixel(w, h, x - r.left, y - r.top);
                                          }))
          << what;
      ExpectSymmetricAndInside(grid, r, what);
      ASSERT_TRUE(TouchesAllSides(grid, r)) << what;
    }
  }
}

// The insets an oval's record finds when it is made (by sums, row after
// row) are those each row gives alone (found from an estimate, bottom row
// first so that none follows the row before it), for every size up to
// 160 x 160 and for the largest sides.
TEST(ShapeOval, RowsFoundWhenMadeAreEachRowsOwn) {
  std::vector<std::pair<int32_t, int32_t>> sizes;
  for (int32_t w = 1; w <= 160; ++w) {
    for (int32_t h = 1; h <= 160; ++h) sizes.push_back({w, h});
  }
  for (const int32_t side : {65535, 65534, 40001}) {
    for (const int32_t other : {1, 2, 3, 127, 128, 129, 65535}) {
      sizes.push_back({side, other});
      sizes.push_back({other, side});
    }
  }
  for (auto [w, h] : sizes) {
    const OvalRows made = OvalRowsFor(w, h);
    OvalRows alone = OvalRowsFor(w, h);
    alone.known = 0;
    alone.lastRow = -2;
    const int32_t rows = std::min<int32_t>(OvalRows::kKept + 3, h);
    for (int32_t row = rows - 1; row >= 0; --row) {
      ASSERT_EQ(OvalRowInset(made, row), OvalRowInsetFind(alone, std::min(row, h - 1 - row)))
          << w << "x" << h << " row " << row;
    }
  }
}

TEST(ShapeOval, LargeOvalAreaIsCloseToTheEllipse) {
  const ShapeRect r{0, 0, 60000, 30000};
  long area = 0;
  SpanSink sink{
      &area, [](void* c, int32_t, int32_t x0, int32_t x1) { *static_cast<long*>(c) += x1 - x0; }};
  ShapePaintOval(r, {0, 0, 65535, 65535}, sink);
  const double want = 3.14159265358979 * 60000.0 * 30000.0 / 4;
  EXPECT_NEAR(static_cast<double>(area) / want, 1.0, 1e-4);
  area = 0;
  ShapePaintOval({0, 0, 65536, 10}, {0, 0, 65536, 10}, sink);  // wider than a picture can be
  EXPECT_EQ(area, 0);
}

TEST(ShapeOval, FramesAreTheShapeLessItsInsetSymmetricAndClosed) {
  struct Frame {
    ShapeRect rect;
    int32_t penWidth, penHeight, ovalWidth, ovalHeight;  // oval 0: an oval, not a round rect
  };
  const Frame frames[] = {{{2, 2, 50, 66}, 2, 2, 0, 0},
                          {{1, 3, 40, 20}, 3, 1, 0, 0},
                          {{0, 0, 31, 17}, 1, 1, 12, 8},
                          {{4, 4, 44, 30}, 2, 3, 20, 20},
                          {{5, 5, 9, 40}, 3, 3, 0, 0}};
  for (const Frame& f : frames) {
    const bool oval = f.ovalWidth == 0;
    const ShapeRect& r = f.rect;
    SpanGrid frame({0, 0, 70, 70});
    SpanGrid outer({0, 0, 70, 70});
    SpanGrid inner({0, 0, 70, 70});
    const ShapeRect in{r.left + f.penWidth, r.top + f.penHeight, r.right - f.penWidth,
                       r.bottom - f.penHeight};
    if (oval) {
      ShapeFrameOval(r, f.penWidth, f.penHeight, frame.bounds, frame.Sink());
      ShapePaintOval(r, outer.bounds, outer.Sink());
      if (2 * f.penWidth < r.right - r.left) ShapePaintOval(in, inner.bounds, inner.Sink());
    } else {
      ShapeFrameRoundRect(r, f.ovalWidth, f.ovalHeight, f.penWidth, f.penHeight, frame.bounds,
                          frame.Sink());
      ShapePaintRoundRect(r, f.ovalWidth, f.ovalHeight, outer.bounds, outer.Sink());
      ShapePaintRoundRect(in, f.ovalWidth - 2 * f.penWidth, f.ovalHeight - 2 * f.penHeight,
                          inner.bounds, inner.Sink());
    }
    const std::string what = std::string(oval ? "oval " : "round rect ") +
                             std::to_string(r.right - r.left) + "x" +
                             std::to_string(r.bottom - r.top);
    ASSERT_TRUE(frame.faults.empty()) << what << ": " << frame.faults[0];
    EXPECT_EQ(frame.Picture(), PictureOf(frame.bounds,
                                         [&](int32_t x, int32_t y) {
                                           return outer.At(x, y) > 0 && inner.At(x, y) == 0;
                                         }))
        << what;
    ExpectSymmetricAndInside(frame, r, what);
    EXPECT_TRUE(TouchesAllSides(frame, r)) << what;
    // Closed: every framed pixel of a row has a framed pixel within one
    // column in the rows above and below it, or is at the shape's top or
    // bottom.
    for (int32_t y = r.top + 1; y < r.bottom - 1; ++y) {
      for (int32_t x = r.left; x < r.right; ++x) {
        if (frame.At(x, y) == 0) continue;
        const bool above = frame.At(x - 1, y - 1) + frame.At(x, y - 1) + frame.At(x + 1, y - 1);
        const bool below = frame.At(x - 1, y + 1) + frame.At(x, y + 1) + frame.At(x + 1, y + 1);
        const bool beside = frame.At(x - 1, y) + frame.At(x + 1, y);
        ASSERT_TRUE(above || below || beside) << what << " isolated pixel at " << x << "," << y;
      }
    }
  }
}

TEST(ShapeOval, RoundRectCornersBetweenTheRectAndTheOval) {
  const ShapeRect r{1, 1, 41, 21};
  SpanGrid oval({0, 0, 45, 25});
  ShapePaintOval(r, oval.bounds, oval.Sink());
  const std::pair<int32_t, int32_t> overs[] = {{40, 20}, {60, 16}, {4000, 4000}};
  for (auto [ow, oh] : overs) {
    SpanGrid rr({0, 0, 45, 25});
    ShapePaintRoundRect(r, ow, oh, rr.bounds, rr.Sink());
    // Corner ovals at least as large as the rectangle make it the oval in
    // the direction where they are cut.
    if (ow >= 40 && oh >= 20) {
      EXPECT_EQ(rr.Picture(), oval.Picture()) << ow << "x" << oh;
    }
    ExpectSymmetricAndInside(rr, r, "round rect");
    EXPECT_TRUE(TouchesAllSides(rr, r));
  }
  SpanGrid rr({0, 0, 45, 25});
  ShapePaintRoundRect(r, 10, 6, rr.bounds, rr.Sink());
  ExpectSymmetricAndInside(rr, r, "round rect 10x6");
  EXPECT_EQ(rr.At(1, 1), 0);
  EXPECT_EQ(rr.At(1, 4), 1);  // below the corner's three rows
  EXPECT_EQ(rr.At(6, 1), 1);  // past the corner's five columns
  long outerArea = 0;
  for (int c : rr.cover) outerArea += c;
  EXPECT_LT(outerArea, 40 * 20);
  EXPECT_GT(outerArea, oval.Covered());
}

// Rounded rectangles and ovals cut by bounds whose top and bottom fall on
// every row, each corner oval height (none, odd, even, the whole height,
// more): the rows inside the bounds are the whole shape's rows, whichever
// part of the shape (rounded top, full middle, rounded bottom) they start
// and end in.
TEST(ShapeOval, RowsCutByBoundsAreTheWholeShapesRows) {
  const ShapeRect area{0, 0, 14, 16};
  for (int32_t h = 1; h <= 11; ++h) {
    const ShapeRect r{2, 3, 11, 3 + h};
    for (const int32_t oh : {-1, 0, 1, 3, 4, h, h + 5}) {  // -1: the oval
      auto paint = [&](const ShapeRect& bounds, const SpanSink& sink) {
        if (oh < 0) {
          ShapePaintOval(r, bounds, sink);
        } else {
          ShapePaintRoundRect(r, 6, oh, bounds, sink);
        }
      };
      SpanGrid whole(area);
      paint(whole.bounds, whole.Sink());
      for (int32_t top = 2; top <= r.bottom + 1; ++top) {
        for (int32_t bottom = top; bottom <= r.bottom + 1; ++bottom) {
          SpanGrid cut(area);
          paint({0, top, 14, bottom}, cut.Sink());
          ASSERT_TRUE(cut.faults.empty()) << cut.faults[0];
          ASSERT_EQ(cut.Picture(), PictureOf(area,
                                             [&](int32_t x, int32_t y) {
                                               return y >= top && y < bottom && whole.At(x, y) > 0;
                                             }))
              << "height " << h << " corner " << oh << " rows " << top << ".." << bottom;
        }
      }
    }
  }
}

TEST(ShapeArc, QuartersPartitionTheOvalWhateverTheAngleForm) {
  const ShapeRect rects[] = {{0, 0, 40, 30}, {1, 1, 22, 9}, {0, 0, 7, 31}, {2, 3, 3, 4}};
  for (const ShapeRect& r : rects) {
    SpanGrid oval({0, 0, 45, 35});
    ShapePaintOval(r, oval.bounds, oval.Sink());
    SpanGrid sum({0, 0, 45, 35});
    ShapePaintArc(r, 0, 90, sum.bounds, sum.Sink());
    ShapePaintArc(r, 90, 90, sum.bounds, sum.Sink());
    ShapePaintArc(r, 630, -90, sum.bounds, sum.Sink());  // 180 .. 270
    ShapePaintArc(r, -90, 90, sum.bounds, sum.Sink());
    // Each arc's own spans keep the contract; their union covers the oval
    // once, except the centre pixel, which every wedge holds.
    int32_t w = r.right - r.left, h = r.bottom - r.top;
    for (int32_t y = 0; y < 35; ++y) {
      for (int32_t x = 0; x < 45; ++x) {
        const bool centre = (w % 2 == 1 && h % 2 == 1 && x == r.left + w / 2 && y == r.top + h / 2);
        if (centre) continue;
        ASSERT_EQ(sum.At(x, y), oval.At(x, y)) << w << "x" << h << " at " << x << "," << y;
      }
    }
    SpanGrid whole({0, 0, 45, 35});
    ShapePaintArc(r, 17, 360, whole.bounds, whole.Sink());
    EXPECT_EQ(whole.Picture(), oval.Picture());
    SpanGrid back({0, 0, 45, 35});
    ShapePaintArc(r, 200, -380, back.bounds, back.Sink());
    EXPECT_EQ(back.Picture(), oval.Picture());
  }
}

// A pixel's wedge by the pixel, in floating point; pixels whose centres lie
// within a pixel of either edge may fall either way.
int WedgePixel(const ShapeRect& r, double start, double extent, int32_t x, int32_t y) {
  const double w = r.right - r.left, h = r.bottom - r.top;
  const double dx = x + 0.5 - (r.left + w / 2), dy = y + 0.5 - (r.top + h / 2);
  if (dx == 0 && dy == 0) return 1;
  double a = std::atan2(dx / w, -dy / h) * 180 / 3.14159265358979;
  double from = std::fmod(a - start + 720, 360);
  for (double edge : {start, start + extent}) {
    const double e = edge * 3.14159265358979 / 180;
    // Distance from the edge ray, in pixels of the stretched rectangle.
    const double ux = std::sin(e) * w, uy = -std::cos(e) * h;
    const double len = std::hypot(ux, uy);
    const double along = (dx * ux + dy * uy) / len;
    const double across = std::fabs(dx * uy - dy * ux) / len;
    if (along > -1 && across < 1.5) return -1;
  }
  return from < extent ? 1 : 0;
}

TEST(ShapeArc, WedgesHoldThePixelsBetweenTheirEdges) {
  const ShapeRect r{2, 2, 62, 42};
  const std::pair<int32_t, int32_t> arcs[] = {{0, 45},   {30, 100},  {200, 250}, {359, 2},
                                              {-45, 90}, {90, -135}, {10, 350}};
  for (auto [start, arc] : arcs) {
    SpanGrid grid({0, 0, 64, 44});
    ShapePaintArc(r, start, arc, grid.bounds, grid.Sink());
    ASSERT_TRUE(grid.faults.empty()) << start << "/" << arc << ": " << grid.faults[0];
    SpanGrid oval({0, 0, 64, 44});
    ShapePaintOval(r, oval.bounds, oval.Sink());
    const ArcAngles a = ArcAnglesFor(start, arc);
    for (int32_t y = 0; y < 44; ++y) {
      for (int32_t x = 0; x < 64; ++x) {
        const int want = oval.At(x, y) ? WedgePixel(r, a.start, a.extent, x, y) : 0;
        if (want >= 0) {
          ASSERT_EQ(grid.At(x, y), want) << start << "/" << arc << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(ShapeArc, FrameArcIsTheFramedOvalInsideTheWedge) {
  const ShapeRect r{0, 0, 50, 36};
  SpanGrid frame({0, 0, 50, 36});
  ShapeFrameOval(r, 3, 2, frame.bounds, frame.Sink());
  SpanGrid wedge({0, 0, 50, 36});
  ShapePaintArc(r, 45, 180, wedge.bounds, wedge.Sink());
  SpanGrid arc({0, 0, 50, 36});
  ShapeFrameArc(r, 45, 180, 3, 2, arc.bounds, arc.Sink());
  ASSERT_TRUE(arc.faults.empty()) << arc.faults[0];
  EXPECT_EQ(arc.Picture(), PictureOf(arc.bounds, [&](int32_t x, int32_t y) {
              return frame.At(x, y) > 0 && wedge.At(x, y) > 0;
            }));
  EXPECT_GT(arc.Covered(), 0);
}

// Every arc sends the spans of the plain model, in the same order: every
// size up to 24 pixels each way, start angles round the circle, arc angles
// about each half and whole turn, painted and framed, whole and cut by
// bounds through the middle.
TEST(ShapeArc, RowsAreThePlainModelsForEverySizeAndAngle) {
  const int32_t extents[] = {1, 7, 45, 89, 90, 91, 179, 180, 181, 269, 270, 300, 359, -60};
  const ShapeRect cut{-100, -100, 9, 7};
  for (int32_t w = 1; w <= 24; ++w) {
    for (int32_t h = 1; h <= 24; ++h) {
      const ShapeRect r{-3, 2, w - 3, h + 2};
      for (int32_t start = 0; start < 360; start += (w + h) % 2 == 0 ? 3 : 5) {
        for (const int32_t extent : extents) {
          for (int verb = 0; verb < 3; ++verb) {
            const ShapeRect bounds = verb == 2 ? cut : ShapeRect{-100, -100, 100, 100};
            SpanLog got;
            SpanLog want;
            if (verb == 0) {
              ShapePaintArc(r, start, extent, bounds, got.Sink());
              ReferencePaintArc(r, start, extent, bounds, want.Sink());
            } else {
              const int32_t pen = 1 + (start / 3 + w) % 3;
              ShapeFrameArc(r, start, extent, pen, 4 - pen, bounds, got.Sink());
              ReferenceFrameArc(r, start, extent, pen, 4 - pen, bounds, want.Sink());
            }
            ASSERT_EQ(got.values, want.values)
                << w << "x" << h << " from " << start << " by " << extent << " verb " << verb;
          }
        }
      }
    }
  }
}

TEST(ShapePoly, RectanglePolygonEqualsThePaintedRectAndNeedsRoom) {
  // Corners in both turning directions, and a point repeated.
  static const uint8_t cw[] = {0, 1, 0, 2, 0, 1, 0, 9, 0, 7, 0, 9, 0, 7, 0, 9, 0, 7, 0, 2};
  static const uint8_t ccw[] = {0, 1, 0, 2, 0, 7, 0, 2, 0, 7, 0, 9, 0, 1, 0, 9};
  SpanGrid rect({0, 0, 12, 10});
  ShapePaintRect({2, 1, 9, 7}, rect.bounds, rect.Sink());
  int32_t room[ShapePolyRoom(5)];
  for (auto [bytes, count] : {std::pair<const uint8_t*, uint32_t>{cw, 5}, {ccw, 4}}) {
    SpanGrid poly({0, 0, 12, 10});
    EXPECT_TRUE(
        ShapePaintPoly({bytes, count, 0, 0}, poly.bounds, room, ShapePolyRoom(5), poly.Sink()));
    EXPECT_EQ(poly.Picture(), rect.Picture());
    SpanGrid none({0, 0, 12, 10});
    EXPECT_FALSE(ShapePaintPoly({bytes, count, 0, 0}, none.bounds, room, ShapePolyRoom(count) - 1,
                                none.Sink()));
    EXPECT_EQ(none.Covered(), 0);
  }
  // Points far outside the bounds: rows visited are the visible ones.
  static const uint8_t huge[] = {0x80, 0,    0x80, 0,    0x80, 0,    0x7F, 0xFF,
                                 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x80, 0};
  SpanGrid all({0, 0, 12, 10});
  EXPECT_TRUE(ShapePaintPoly({huge, 4, 0, 0}, all.bounds, room, ShapePolyRoom(5), all.Sink()));
  EXPECT_EQ(all.Covered(), 120);
  EXPECT_TRUE(all.faults.empty());
}

// Any polygon, self-crossing ones too, against the rule by the pixel: the
// pixel (x, y) is inside when an odd number of edges crosses the line
// through its top at or left of x (an edge holds its upper end, not its
// lower one). Small polygons over the grid; polygons over the whole 16-bit
// plane seen through a window in its middle, so that edges are met far
// below their tops and move many pixels a row either way; and tall ones
// through a narrow window, followed over thousands of rows.
TEST(ShapePoly, RandomPolygonsFollowTheEvenOddRuleByThePixel) {
  struct Case {
    ShapePoint low;  // points lie in [low, low + span)
    ShapePoint span;
    ShapeRect window;
  };
  const Case cases[] = {{{-5, -5}, {40, 30}, {0, 0, 32, 22}},
                        {{-32768, -32768}, {65536, 65536}, {-16, -11, 16, 11}},
                        {{-40, -20000}, {80, 40000}, {-6, -1500, 6, 1500}}};
  uint32_t seed = 99;
  auto next = [&](int32_t below) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(below));
  };
  for (const Case& c : cases) {
    for (int round = 0; round < 60; ++round) {
      const uint32_t n = 3 + static_cast<uint32_t>(next(9));
      std::vector<ShapePoint> pts;
      std::vector<uint8_t> bytes;
      for (uint32_t i = 0; i < n; ++i) {
        const ShapePoint p{c.low.h + next(c.span.h), c.low.v + next(c.span.v)};
        pts.push_back(p);
        for (int32_t v : {p.v, p.h}) {
          bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
          bytes.push_back(static_cast<uint8_t>(v));
        }
      }
      std::vector<int32_t> room(ShapePolyRoom(n));
      SpanGrid grid(c.window);
      ASSERT_TRUE(ShapePaintPoly({bytes.data(), n, 0, 0}, grid.bounds, room.data(), room.size(),
                                 grid.Sink()));
      ASSERT_TRUE(grid.faults.empty()) << grid.faults[0];
      EXPECT_EQ(grid.Picture(), PictureOf(grid.bounds,
                                          [&](int32_t x, int32_t y) {
                                            int crossings = 0;
                                            for (uint32_t i = 0; i < n; ++i) {
                                              ShapePoint p = pts[i];
                                              ShapePoint q = pts[(i + 1) % n];
                                              if (p.v == q.v) continue;
                                              if (q.v < p.v) std::swap(p, q);
                                              if (y < p.v || y >= q.v) continue;
                                              // x at or right of the crossing:
                                              // (x - p.h) * dv >= (y - p.v) * dh
                                              const int64_t lhs = (int64_t{x} - p.h) * (q.v - p.v);
                                              const int64_t rhs =
                                                  (int64_t{y} - p.v) * (int64_t{q.h} - p.h);
                                              crossings += lhs >= rhs;
                                            }
                                            return crossings % 2 == 1;
                                          }))
          << "window " << c.window.left << "," << c.window.top << " round " << round;
    }
  }
}

// The pixels of a line as the union of its pen placed at each point of the
// path: the major coordinate steps by one, the minor one is rounded to the
// nearest grid line, halves away from the upper end point.
std::string LineModel(int32_t h1, int32_t v1, int32_t h2, int32_t v2, int32_t pw, int32_t ph,
                      const ShapeRect& bounds) {
  if (v2 < v1 || (v2 == v1 && h2 < h1)) std::swap(h1, h2), std::swap(v1, v2);
  const int64_t dx = int64_t{h2} - h1, dy = int64_t{v2} - v1;
  const int64_t adx = dx < 0 ? -dx : dx, sx = dx < 0 ? -1 : 1;
  const int64_t steps = std::max(adx, dy), minor = std::min(adx, dy);
  // Only the path points whose pen can reach the bounds along the major
  // axis, so that a far end point costs no more than a near one.
  const bool shallow = adx >= dy;
  const int64_t from =
      shallow ? (sx > 0 ? bounds.left - pw - h1 : h1 - bounds.right) : bounds.top - ph - v1;
  const int64_t to =
      shallow ? (sx > 0 ? bounds.right - h1 : h1 - bounds.left + pw) : bounds.bottom - v1;
  std::vector<std::pair<int64_t, int64_t>> pens;
  for (int64_t k = std::max<int64_t>(0, from); k <= std::min(steps, to); ++k) {
    const int64_t m = steps == 0 ? 0 : (2 * k * minor + steps) / (2 * steps);
    const auto p =
        adx >= dy ? std::make_pair(h1 + sx * k, v1 + m) : std::make_pair(h1 + sx * m, v1 + k);
    if (p.first < bounds.right && p.first + pw > bounds.left && p.second < bounds.bottom &&
        p.second + ph > bounds.top) {
      pens.push_back(p);
    }
  }
  return PictureOf(bounds, [&](int32_t x, int32_t y) {
    for (const auto& p : pens) {
      if (x >= p.first && x < p.first + pw && y >= p.second && y < p.second + ph) return true;
    }
    return false;
  });
}

// Lines of every direction, length and pen up to a few pixels, whole and
// cut by bounds, cover the union of the pen placed at each point of the
// path.
TEST(ShapeLine, CoversThePenAtEveryPointOfItsPath) {
  uint32_t seed = 3;
  auto next = [&](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 8) % below);
  };
  for (int round = 0; round < 3000; ++round) {
    int32_t h1 = next(41) - 5, v1 = next(41) - 5;
    int32_t h2 = next(41) - 5, v2 = next(41) - 5;
    const int32_t pw = 1 + next(4), ph = 1 + next(4);
    const ShapeRect whole{-10, -10, 50, 50};
    const ShapeRect cut{next(20), next(20), 20 + next(30), 20 + next(30)};
    const ShapeRect& bounds = round % 2 == 0 ? whole : cut;
    SpanGrid grid(bounds);
    ShapeLine(h1, v1, h2, v2, pw, ph, bounds, grid.Sink());
    ASSERT_TRUE(grid.faults.empty()) << grid.faults[0];
    ASSERT_EQ(grid.Picture(), LineModel(h1, v1, h2, v2, pw, ph, bounds))
        << "round " << round << ": (" << h1 << ", " << v1 << ") to (" << h2 << ", " << v2
        << ") pen " << pw << "x" << ph;
  }
}

// Long lines seen through small windows along them, far from where they
// start: each row's ends, carried down the rows, are still the path's.
// Level and upright lines (one block of rows) and far end points among them.
TEST(ShapeLine, LongLinesSeenThroughWindowsKeepTheirPath) {
  struct Case {
    int32_t h1, v1, h2, v2, pw, ph;
  };
  const Case cases[] = {
      {0, 0, 3001, 1999, 1, 1},
      {0, 0, 3001, 1999, 3, 4},
      {2999, -7, 0, 1994, 2, 1},
      {0, 0, 7, 5000, 1, 1},
      {5, 4000, 0, 0, 4, 3},
      {-100, 0, 4901, 4900, 2, 2},
      {0, 0, 5000, 1, 1, 3},
      {0, 0, 1, 5000, 3, 1},
      {-20000, 10, 20000, 10, 2, 5},
      {17, -20000, 17, 20000, 3, 2},
      {-(1 << 30), 0, 32767, 64, 1, 1},
      {0, 0, 4000, 2500, 1, 300},
      {0, 2500, 4000, 0, 300, 1},
      {3, 3, 3, 3, 6, 2},
  };
  for (const Case& c : cases) {
    for (int32_t at : {0, 137, 1251, 2497, 3999}) {
      // A window on the path near point `at` of it.
      const int64_t dx = int64_t{c.h2} - c.h1, dy = int64_t{c.v2} - c.v1;
      const int64_t steps = std::max<int64_t>({dx < 0 ? -dx : dx, dy < 0 ? -dy : dy, 1});
      const int64_t k = std::min<int64_t>(at, steps);
      const auto wx = static_cast<int32_t>(c.h1 + dx * k / steps - 9);
      const auto wy = static_cast<int32_t>(c.v1 + dy * k / steps - 7);
      const ShapeRect window{wx, wy, wx + 23, wy + 17};
      SpanGrid grid(window);
      ShapeLine(c.h1, c.v1, c.h2, c.v2, c.pw, c.ph, window, grid.Sink());
      ASSERT_TRUE(grid.faults.empty()) << grid.faults[0];
      ASSERT_EQ(grid.Picture(), LineModel(c.h1, c.v1, c.h2, c.v2, c.pw, c.ph, window))
          << "(" << c.h1 << ", " << c.v1 << ") to (" << c.h2 << ", " << c.v2 << ") pen " << c.pw
          << "x" << c.ph << " near point " << at;
    }
  }
}

TEST(ShapeBounds, HugeShapesVisitOnlyTheVisibleRowsAndStayInside) {
  const ShapeRect bounds{100, 100, 110, 104};
  SpanGrid grid(bounds);
  ShapePaintOval({-32768, -32768, 32767, 32767}, bounds, grid.Sink());
  ShapeFrameRoundRect({-32768, -32768, 32767, 32767}, 30000, 30000, 32767, 32767, bounds,
                      grid.Sink());
  ShapeFrameArc({-32768, -32768, 32767, 32767}, -1000000, 1000090, 5, 5, bounds, grid.Sink());
  ShapeLine(-32768, -32768, 32767, 32767, 32767, 32767, bounds, grid.Sink());
  ShapeFrameRect({-32768, -32768, 32767, 32767}, INT32_MAX, INT32_MAX, bounds, grid.Sink());
  // Each shape covers the whole visible area once or leaves it; none breaks
  // the span contract within its own calls (the grid sees them one after
  // another, so only its bounds check applies across shapes).
  for (const std::string& f : grid.faults) {
    EXPECT_EQ(f.find("bounds"), std::string::npos) << f;
  }
  EXPECT_EQ(grid.Covered(), 40);
}

}  // namespace
