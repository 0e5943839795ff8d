#pragma once
// Ovals and rounded rectangles. A pixel belongs to the oval inscribed in a
// rectangle when its centre lies inside the ellipse through the middles of
// the rectangle's sides; a row that would hold no pixel keeps the middle
// one (two for an even width), so the oval touches all four sides. The
// shapes are symmetric left-right and top-bottom by construction. A frame
// is the shape less the same shape inset by the pen, as for rectangles.
#include "pict/render/shape_span.h"

// The pixels of one row of an oval `width` x `height` pixels, given by how
// many pixels the row leaves out on each side. The bottom half mirrors the
// top, so the record keeps the insets of the first rows of the top half,
// found when it is made (each row's from the row above's); rows past those
// are found when asked for, and kept when they come next.
struct OvalRows {
  static constexpr int32_t kKept = 64;
  uint64_t width;
  uint64_t height;
  uint64_t widthSquared;
  uint64_t heightSquared;
  mutable int32_t known;  // rows 0 .. known - 1 are in kept
  mutable int32_t kept[kKept];
  // The top-half row whose half width was found last, and that width.
  mutable int32_t lastRow;
  mutable uint64_t lastLimit;
};
OvalRows OvalRowsFor(int32_t width, int32_t height);  // 1 .. kShapeMaxExtent each
// The inset of a top-half row not kept yet, kept when it is the next one.
int32_t OvalRowInsetFind(const OvalRows& oval, int32_t top);

// Row 0 .. height - 1. Inline: a shape asks for every one of its rows, and
// all but the first few are kept.
inline int32_t OvalRowInset(const OvalRows& oval, int32_t row) {
  // Row r and row height - 1 - r leave out the same pixels.
  const int64_t mirror = static_cast<int64_t>(oval.height) - 1 - row;
  const int32_t top = row < mirror ? row : static_cast<int32_t>(mirror);
  if (top < oval.known) return oval.kept[top];
  return OvalRowInsetFind(oval, top);
}

void ShapePaintOval(const ShapeRect& rect, const ShapeRect& bounds, const SpanSink& sink);
void ShapeFrameOval(const ShapeRect& rect, int32_t penWidth, int32_t penHeight,
                    const ShapeRect& bounds, const SpanSink& sink);

// Corner ovals larger than the rectangle are cut to it; a corner oval with
// no width or height gives square corners.
void ShapePaintRoundRect(const ShapeRect& rect, int32_t ovalWidth, int32_t ovalHeight,
                         const ShapeRect& bounds, const SpanSink& sink);
void ShapeFrameRoundRect(const ShapeRect& rect, int32_t ovalWidth, int32_t ovalHeight,
                         int32_t penWidth, int32_t penHeight, const ShapeRect& bounds,
                         const SpanSink& sink);

// Whether a shape of this rectangle can be drawn (not empty, no side
// longer than kShapeMaxExtent).
bool ShapeRectDrawable(const ShapeRect& rect);
