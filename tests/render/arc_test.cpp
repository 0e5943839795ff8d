// Arcs larger than the exhaustive table of the shape tests reaches, held to
// the plain model span for span: the rows where an edge's cut falls on a
// pixel centre or a rounding away from one (45 degrees on a square, the
// edges straight up and down, an edge ending at 360 degrees), thin and
// flat ovals whose edges leave the rows near the centre, and bounds that
// start drawing in the middle of a half.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pict/render/shape_arc.h"
#include "tests/render/arc_reference.h"
#include "tests/render/render_driver.h"
#include "tests/support/fixtures.h"
#include "tests/support/image_compare.h"

namespace {

TEST(ArcRows, LargeArcsAreThePlainModels) {
  const ShapeRect rects[] = {
      {0, 0, 400, 400},       {-7, 3, 394, 404},  {10, 10, 311, 611},
      {0, 0, 2000, 9},        {0, 0, 9, 2000},    {5, 5, 6, 1205},
      {-1000, -40, 1001, 41}, {0, 0, 4000, 4000}, {-32768, -32768, 32767, 32767}};
  struct Angles {
    int32_t start;
    int32_t arc;
  };
  const Angles angles[] = {{45, 90},   {0, 45},    {315, 45}, {135, 90},  {225, 180}, {180, 180},
                           {150, 210}, {270, 90},  {90, 270}, {0, 1},     {359, 2},   {89, 2},
                           {17, 331},  {300, 300}, {1, 178},  {200, -45}, {-720, 45}};
  const ShapeRect everywhere{-40000, -40000, 40000, 40000};
  for (const ShapeRect& r : rects) {
    // Rows from the middle of the top half and from below the middle; a
    // window that cuts both sides.
    const int32_t w = r.right - r.left;
    const int32_t h = r.bottom - r.top;
    const ShapeRect windows[] = {
        everywhere,
        {r.left + w / 3, r.top + h / 4, r.right - w / 5, r.bottom},
        {-40000, r.top + h / 2 + 1, 40000, r.top + h / 2 + 40},
    };
    for (const ShapeRect& bounds : windows) {
      for (const Angles& a : angles) {
        for (int verb = 0; verb < 3; ++verb) {
          SpanLog got;
          SpanLog want;
          if (verb == 0) {
            ShapePaintArc(r, a.start, a.arc, bounds, got.Sink());
            ReferencePaintArc(r, a.start, a.arc, bounds, want.Sink());
          } else {
            const int32_t pen = verb == 1 ? 1 : 7;
            ShapeFrameArc(r, a.start, a.arc, pen, 10 - pen, bounds, got.Sink());
            ReferenceFrameArc(r, a.start, a.arc, pen, 10 - pen, bounds, want.Sink());
          }
          ASSERT_EQ(got.values, want.values)
              << r.left << "," << r.top << " " << w << "x" << h << " from " << a.start << " by "
              << a.arc << " verb " << verb << " bounds top " << bounds.top;
        }
      }
    }
  }
}

// Arcs whose edges pass through pixel centres, where the last bit of an
// edge's sine, cosine or tangent decides a pixel: drawn through the
// renderer, every build gives the native build's pixels.
TEST(ArcRows, EdgesThroughPixelCentresDrawAlikeInEveryBuild) {
  const RenderResult r = RenderFile(ReadFileBytes(TestDataDir() + "/render/arc-ties.pct"));
  ASSERT_EQ(r.reason, PictReason::kNone) << to_string(r.reason);
  RgbImage want;
  ASSERT_TRUE(ReadPnm(TestDataDir() + "/render/arc-ties.ref.pbm", want));
  EXPECT_TRUE(SameImage(r.image, want));
}

}  // namespace
