/*
 * Sets up a direct canvas for span painting and fills clipped rectangles on it; the target is made
 * first, with its pattern rows built, and the block painter reads them unchecked.
 */
#include "pict/render/rgb_span.h"

RgbSpanTarget RgbSpanTargetFor(const PictCanvas* canvas, PictRgbInkRows* rows) {
  RgbSpanTarget t;
  const auto stride = static_cast<ptrdiff_t>(canvas->stride);
  // Bottom up, row 0 lies last in memory: 3 rows of stride 12 start at byte 24 and step by -12.
  t.rowZero = canvas->bottomUp ? canvas->pixels + (canvas->height - 1) * stride : canvas->pixels;
  t.rowStep = canvas->bottomUp ? -stride : stride;
  t.left = canvas->frame.left;
  t.top = canvas->frame.top;
  t.width = canvas->width;
  t.height = canvas->height;
  if (rows->built != 0xFF) PictRgbInkRowsBuildAll(rows);
  t.rows = rows;
  // Copy keeps no bit of the old pixel whatever the pattern.
  t.put = rows->ink.operation == kPictOpCopy;
  return t;
}

namespace {

template <bool kPut>
void PaintBlock(const RgbSpanTarget& t, int32_t cy0, int32_t cy1, int32_t cx0, int32_t cx1) {
  uint8_t* row = t.rowZero + cy0 * t.rowStep;
  for (int32_t cy = cy0; cy < cy1; ++cy, row += t.rowStep) {
    // Counted from the canvas top, as in RgbSpanPaint, so blocks and single spans share one
    // pattern alignment.
    const uint32_t r = static_cast<uint32_t>(cy) & 7u;
    if (kPut) {
      RgbRunPut(row, cx0, cx1, t.rows->put[r]);
    } else {
      RgbRunPaint(row, cx0, cx1, t.rows->keep[r], t.rows->put[r]);
    }
  }
}

}  // namespace

void RgbSpanPaintBlock(const RgbSpanTarget& t, int32_t y0, int32_t y1, int32_t x0, int32_t x1) {
  const int32_t cy0 = y0 - t.top > 0 ? y0 - t.top : 0;
  const int32_t cy1 = y1 - t.top < t.height ? y1 - t.top : t.height;
  const int32_t cx0 = x0 - t.left > 0 ? x0 - t.left : 0;
  const int32_t cx1 = x1 - t.left < t.width ? x1 - t.left : t.width;
  // The run painters need cx0 < cx1: a negative width would become a huge unsigned byte count.
  if (cy0 >= cy1 || cx0 >= cx1) return;
  if (t.put) {
    PaintBlock<true>(t, cy0, cy1, cx0, cx1);
  } else {
    PaintBlock<false>(t, cy0, cy1, cx0, cx1);
  }
}
