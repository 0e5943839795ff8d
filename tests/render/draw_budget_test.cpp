// The drawing budget: short pictures whose drawing would cover the canvas
// far more often than real pictures do are refused by the plan, before
// anything is drawn; real drawing stays well inside it.
#include "pict/render/draw_budget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/render/region_bytes.h"
#include "tests/render/render_driver.h"
#include "tests/support/fixtures.h"
#include "tests/support/pict_builder.h"

namespace {

using Writer = std::function<void(DrawingPicture&)>;

std::vector<uint8_t> Picture(int16_t side, const Writer& write) {
  DrawingPicture p = BeginDrawing(2, 0, 0, side, side);
  write(p);
  return EndDrawing(p);
}

// Only the plan: a refused picture never reaches the drawing pass.
PictRenderPlan Plan(const std::vector<uint8_t>& file) {
  PictByteWindow w =
      PictWindowOverBytes(file.data() + 512, static_cast<uint32_t>(file.size() - 512), 512);
  PictRenderPlan plan;
  PictPlanPicture(&w, 512, &plan);
  return plan;
}

void PaintSameRects(DrawingPicture& p, int16_t side, int count) {
  DrawOp(p, 0x31);
  DrawRect(p, 0, 0, side, side);
  for (int i = 0; i < count; ++i) DrawOp(p, 0x39);  // paint the same rectangle
}

TEST(DrawBudget, ShortPicturesOfHugeDrawingAreRefusedByThePlan) {
  constexpr int16_t kSide = 2000;  // 4 million pixels: 64 covers are about 256 million
  struct Case {
    const char* name;
    Writer write;
  };
  const std::vector<Case> cases = {
      {"300 paints of the same rectangle over the frame (302 bytes of opcodes)",
       [](DrawingPicture& p) { PaintSameRects(p, kSide, 300); }},
      {"a pen as large as the frame drawn along 400 short lines",
       [](DrawingPicture& p) {
         DrawOp(p, 0x07);
         DrawPoint(p, 4000, 4000);
         for (int i = 0; i < 400; ++i) {
           DrawOp(p, 0x23);  // ShortLineFrom
           DrawByte(p, i % 2 ? 1 : 0xFF), DrawByte(p, 0);
         }
       }},
      {"a region of many points framed with a tall pen, three times",
       [](DrawingPicture& p) {
         std::vector<int16_t> points;
         for (int16_t x = 0; x < 2000; x += 4) points.push_back(x);
         DrawOp(p, 0x07);
         DrawPoint(p, 1, 250);
         DrawOp(p, 0x80);  // frame the region
         DrawBytes(p, RegionBytes(PictRect{0, 0, 2000, 2000}, {{0, points}, {1999, points}}));
         DrawOp(p, 0x88);  // and the same again, twice
         DrawOp(p, 0x88);
       }},
      {"a polygon of many edges filled 150 times",
       [](DrawingPicture& p) {
         std::vector<std::pair<int16_t, int16_t>> points;
         for (int16_t i = 0; i < 4000; ++i) {
           points.push_back({static_cast<int16_t>(i / 2), static_cast<int16_t>(i % 2 ? 1999 : 0)});
         }
         DrawOp(p, 0x71);
         DrawBytes(p, PolygonBytes(points));
         for (int i = 0; i < 150; ++i) DrawOp(p, 0x79);
       }},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = Picture(kSide, c.write);
    const PictRenderPlan plan = Plan(file);
    EXPECT_EQ(plan.reason, PictReason::kTooMuchDrawing) << c.name;
    EXPECT_GT(plan.drawingWork, DrawBudgetLimit(uint64_t{kSide} * kSide)) << c.name;
    // The drawing pass is never started: the whole read answers the reason.
    EXPECT_EQ(RenderPicture(file, 512).reason, PictReason::kTooMuchDrawing) << c.name;
  }
  EXPECT_STRNE(to_string(PictReason::kTooMuchDrawing), "unknown reason");
}

// Work that does not show as pixels: a clip region or a region shape walked
// from its top for every opcode, a polygon's edges sorted for every draw
// wherever it lies, glyphs made for every character. A small canvas (whose
// bound is mostly the constant) and a few kilobytes of opcodes.
TEST(DrawBudget, WorkBesidesPixelsCountsToo) {
  constexpr int16_t kSide = 64;
  struct Case {
    const char* name;
    Writer write;
  };
  // A region whose rows gather more points line by line, down to row 200.
  std::vector<RegionLine> lines;
  for (int16_t k = 0; k < 200; ++k)
    lines.push_back({k, {static_cast<int16_t>(10 * k), static_cast<int16_t>(10 * k + 1)}});
  const std::vector<uint8_t> gathering = RegionBytes(PictRect{0, 0, 2000, 2000}, lines);
  const std::vector<Case> cases = {
      {"200 one-row paints at the foot of a clip of 400 points a row",
       [&](DrawingPicture& p) {
         DrawOp(p, 0x01);
         DrawBytes(p, gathering);
         DrawOp(p, 0x31);
         DrawRect(p, 0, 63, kSide, 64);
         for (int i = 0; i < 200; ++i) DrawOp(p, 0x39);
       }},
      {"a region of 1000 lines painted 11 times beside the frame",
       [](DrawingPicture& p) {
         std::vector<RegionLine> many;
         for (int16_t k = 0; k < 1000; ++k)
           many.push_back({static_cast<int16_t>(k),
                           {static_cast<int16_t>(2 * k), static_cast<int16_t>(2 * k + 1)}});
         DrawOp(p, 0x81);
         DrawBytes(p, RegionBytes(PictRect{0, 100, 1000, 3000}, many));
         for (int i = 0; i < 10; ++i) DrawOp(p, 0x89);
       }},
      {"a flat polygon of 4000 points filled 400 times",
       [](DrawingPicture& p) {
         std::vector<std::pair<int16_t, int16_t>> points;
         for (int16_t i = 0; i < 4000; ++i) points.push_back({i, 0});
         DrawOp(p, 0x71);
         DrawBytes(p, PolygonBytes(points));
         for (int i = 0; i < 400; ++i) DrawOp(p, 0x79);
       }},
      {"150 runs of 200 characters",
       [](DrawingPicture& p) {
         for (int i = 0; i < 150; ++i) {
           DrawOp(p, 0x29);  // DHText
           DrawByte(p, 0), DrawByte(p, 200);
           for (int c = 0; c < 200; ++c) DrawByte(p, 'x');
         }
       }},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = Picture(kSide, c.write);
    const PictRenderPlan plan = Plan(file);
    EXPECT_EQ(plan.reason, PictReason::kTooMuchDrawing) << c.name;
    EXPECT_GT(plan.drawingWork, DrawBudgetLimit(uint64_t{kSide} * kSide)) << c.name;
    // The drawing pass is never started: the whole read answers the reason.
    EXPECT_EQ(RenderPicture(file, 512).reason, PictReason::kTooMuchDrawing) << c.name;
  }
}

TEST(DrawBudget, TheLargestCanvasesHaveACeiling) {
  // 8000 x 8000 points: 20 paints over the frame are well under 64 covers
  // but over the ceiling of about a billion; 10 are planned.
  const PictRenderPlan over =
      Plan(Picture(8000, [](DrawingPicture& p) { PaintSameRects(p, 8000, 19); }));
  EXPECT_EQ(over.reason, PictReason::kTooMuchDrawing);
  EXPECT_EQ(DrawBudgetLimit(uint64_t{8000} * 8000), uint64_t{1} << 30);
  EXPECT_EQ(Plan(Picture(8000, [](DrawingPicture& p) { PaintSameRects(p, 8000, 9); })).reason,
            PictReason::kNone);
}

TEST(DrawBudget, DrawingThatCoversLittleIsDrawnHoweverManyOpcodes) {
  // 50 whole-frame paints are under the bound (planned, not drawn here);
  // shapes moved off the frame or cut by a small clip cost only what they
  // cover, so thousands of them are drawn.
  EXPECT_EQ(Plan(Picture(2000, [](DrawingPicture& p) { PaintSameRects(p, 2000, 50); })).reason,
            PictReason::kNone);
  const std::vector<uint8_t> clipped = Picture(64, [](DrawingPicture& p) {
    DrawOp(p, 0x01);
    DrawBytes(p, RegionBytes(PictRect{2, 3, 4, 5}, {}));  // rows 2-3, columns 3-4
    PaintSameRects(p, 64, 5000);
    DrawOp(p, 0x0C);
    DrawWord(p, 20000);  // the origin moves the frame far to the right
    DrawWord(p, 0);
    DrawOp(p, 0x07);
    DrawPoint(p, 3000, 3000);
    for (int i = 0; i < 5000; ++i) DrawOp(p, 0x39);
  });
  const RenderResult r = RenderPicture(clipped, 512);
  ASSERT_EQ(r.reason, PictReason::kNone) << to_string(r.reason);
  EXPECT_LT(r.plan.drawingWork, uint64_t{1} << 20);
  uint32_t black = 0;
  for (uint32_t y = 0; y < r.image.height; ++y) {
    for (uint32_t x = 0; x < r.image.width; ++x) {
      const bool dark = r.image.pixels[(size_t{y} * r.image.width + x) * 3] == 0;
      black += dark;
      EXPECT_EQ(dark, y >= 2 && y < 4 && x >= 3 && x < 5) << x << "," << y;
    }
  }
  EXPECT_EQ(black, 4u);
}

TEST(DrawBudget, ALongRunOfOriginOpcodesEndsInARefusal) {
  // 70 000 steps of 32767 points would run a 32-bit sum over; the origin
  // soon moves the frame out of 16-bit coordinates and the picture is
  // refused as damaged.
  const std::vector<uint8_t> file = Picture(64, [](DrawingPicture& p) {
    for (int i = 0; i < 70000; ++i) {
      DrawOp(p, 0x0C);
      DrawWord(p, 32767), DrawWord(p, 32767);
    }
    DrawOp(p, 0x31);
    DrawRect(p, 0, 0, 8, 8);
  });
  EXPECT_EQ(Plan(file).reason, PictReason::kNone);
  EXPECT_EQ(RenderPicture(file, 512).reason, PictReason::kDamagedOpcodes);
}

TEST(DrawBudget, RealDrawingsStayFarInsideTheBound) {
  // The shared drawing pictures: drawn, and their counted work a small
  // share of what the bound allows.
  for (const auto& entry : std::filesystem::directory_iterator(TestDataDir() + "/drawing")) {
    if (entry.path().extension() != ".pct") continue;
    const RenderResult r = RenderFile(ReadFileBytes(entry.path().string()));
    ASSERT_EQ(r.reason, PictReason::kNone) << entry.path() << ": " << to_string(r.reason);
    const uint64_t pixels = uint64_t(r.plan.width) * uint64_t(r.plan.height);
    EXPECT_GT(r.plan.drawingWork, 0u) << entry.path();
    EXPECT_LT(r.plan.drawingWork, 16 * pixels + 100000) << entry.path();
  }
}

}  // namespace
