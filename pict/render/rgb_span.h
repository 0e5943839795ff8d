#pragma once
// Spans painted straight onto a direct canvas of one pixel a point with a
// plain ink and no clip region: the usual case of a drawing. A shape's row
// loop paints each span inline (see SpanSinkSend), without a call, the
// canvas row found by one multiply-add and the pattern row from it.
#include <cstddef>
#include <cstdint>

#include "pict/render/canvas.h"
#include "pict/render/rgb_run.h"

struct RgbSpanTarget {
  // Canvas row cy starts at rowZero + cy * rowStep (the rows may lie
  // bottom up).
  uint8_t* rowZero;
  ptrdiff_t rowStep;
  // The canvas's frame corner and size. Spans come inside the shape's
  // bounds, within 16-bit coordinates, so their differences fit 32 bits.
  int32_t left, top, width, height;
  PictRgbInkRows* rows;
  bool put;  // the ink keeps nothing of the old pixels (copy)
};

// The target for a direct canvas of one pixel a point painted with `rows`,
// whose eight pattern rows it makes if they are not made yet: the spans
// then paint with no test or call on their path, which keeps the shapes'
// row loops tight (a shape of eight rows or more uses them all anyway).
RgbSpanTarget RgbSpanTargetFor(const PictCanvas* canvas, PictRgbInkRows* rows);

inline __attribute__((always_inline)) void RgbSpanRun(const RgbSpanTarget& t, uint8_t* row,
                                                      uint32_t r, int32_t cx0, int32_t cx1) {
  if (t.put) {
    RgbRunPut(row, cx0, cx1, t.rows->put[r]);
  } else {
    RgbRunPaint(row, cx0, cx1, t.rows->keep[r], t.rows->put[r]);
  }
}

// Paints [x0, x1) of row y, picture coordinates; the parts outside the
// canvas are left alone.
inline __attribute__((always_inline)) void RgbSpanPaint(const RgbSpanTarget& t, int32_t y,
                                                        int32_t x0, int32_t x1) {
  const int32_t cy = y - t.top;
  const int32_t cx0 = x0 - t.left > 0 ? x0 - t.left : 0;
  const int32_t cx1 = x1 - t.left < t.width ? x1 - t.left : t.width;
  if (static_cast<uint32_t>(cy) >= static_cast<uint32_t>(t.height) || cx0 >= cx1) return;
  RgbSpanRun(t, t.rowZero + cy * t.rowStep, static_cast<uint32_t>(cy) & 7u, cx0, cx1);
}

// The same span [x0, x1) on rows y0 .. y1 - 1: the row address and pattern
// row carried from row to row.
void RgbSpanPaintBlock(const RgbSpanTarget& t, int32_t y0, int32_t y1, int32_t x0, int32_t x1);
