#include "pict/render/shape_oval.h"

#include <algorithm>
#include <cmath>

namespace {

// The largest x with x^2 <= widthSquared * rest / heightSquared, that is
// x^2 * heightSquared <= widthSquared * rest: the square root of the
// quotient, found without dividing integers. rest < heightSquared, so
// x < width and every product here stays below width^2 * height^2 < 2^64.
// The answer only grows as a shape's rows go down to its middle (rest
// grows), so the row after the last one found starts from that one's
// answer and steps up; any other row starts from an estimate in doubles,
// off by at most a step or two. The exact comparisons settle both.
uint64_t RowHalfWidth(const OvalRows& oval, int32_t row, uint64_t rest) {
  const uint64_t n = oval.widthSquared * rest;
  const uint64_t d = oval.heightSquared;
  const uint64_t most = oval.width - 1;
  uint64_t x = oval.lastLimit;
  if (row != oval.lastRow + 1) {
    x = static_cast<uint64_t>(std::sqrt(static_cast<double>(n) / static_cast<double>(d)));
    if (x > most) x = most;
    while (x > 0 && x * x * d > n) --x;
  }
  while (x < most && (x + 1) * (x + 1) * d <= n) ++x;
  oval.lastRow = row;
  oval.lastLimit = x;
  return x;
}

// A rounded rectangle: its rectangle and its corner oval (the whole oval
// when the corner oval is as large as the rectangle).
struct RoundRect {
  ShapeRect rect;
  int32_t cornerHeight;  // 0: square corners
  // Rows of the corner oval's top half, (cornerHeight + 1) / 2; 0 for
  // square corners.
  int32_t half;
  OvalRows corner;
};

void OvalRowsMake(OvalRows* oval, int32_t width, int32_t height);

// Made in the caller's record: the corner oval's record is large.
void RoundRectMake(RoundRect* shape, const ShapeRect& rect, int32_t ovalWidth, int32_t ovalHeight) {
  const int32_t width = rect.right - rect.left;
  const int32_t height = rect.bottom - rect.top;
  // The corner oval's record is read only when there are rounded corners:
  // left unset otherwise.
  shape->rect = rect;
  shape->cornerHeight = 0;
  shape->half = 0;
  ovalWidth = std::min(ovalWidth, width);
  ovalHeight = std::min(ovalHeight, height);
  if (ovalWidth > 0 && ovalHeight > 0) {
    shape->cornerHeight = ovalHeight;
    shape->half = (ovalHeight + 1) / 2;
    OvalRowsMake(&shape->corner, ovalWidth, ovalHeight);
  }
}

// The inset of the corner oval's top-half row `top` (as OvalRowInset
// gives it for that row and its mirror).
inline int32_t CornerInset(const OvalRows& corner, int32_t top) {
  return top < corner.known ? corner.kept[top] : OvalRowInsetFind(corner, top);
}

// How many pixels row y of the shape leaves out on each side. The top half
// of the corner oval rounds the top corners, its bottom half the bottom
// ones, so a row takes the corner oval's row as far from its own edge,
// top or bottom, whichever is nearer (both are as near only where the
// corner oval is as tall as the shape, and its rows mirror); rows further
// than the corner's half are the full width.
inline int32_t RoundRectInset(const RoundRect& shape, int32_t y) {
  const int32_t fromEdge = Min32(y - shape.rect.top, shape.rect.bottom - 1 - y);
  return fromEdge < shape.half ? CornerInset(shape.corner, fromEdge) : 0;
}

void EmitClipped(const SpanSink& sink, int32_t y, int32_t x0, int32_t x1, const ShapeRect& bounds) {
  x0 = std::max(x0, bounds.left);
  x1 = std::min(x1, bounds.right);
  if (x0 < x1) SpanSinkSend(sink, y, x0, x1);
}

// One span a row, cut to the bounds and sent as it is found. The rows come
// in three bands, as RoundRectInset tells them apart: those the top half of
// the corner oval rounds, the full rows, those its bottom half rounds (a
// row both could round is the top half's).
void PaintRoundRect(const RoundRect& shape, const ShapeRect& bounds, const SpanSink& sink) {
  const ShapeRect& r = shape.rect;
  const RowRange rows = VisibleRows(r, bounds);
  const int32_t half = shape.half;
  const int32_t topEnd = Min32(rows.end, r.top + half);
  const int32_t bottomStart = Max32(Max32(rows.first, r.top + half), r.bottom - half);
  int32_t y = rows.first;
  for (; y < topEnd; ++y) {
    const int32_t inset = CornerInset(shape.corner, y - r.top);
    const int32_t x0 = std::max(r.left + inset, bounds.left);
    const int32_t x1 = std::min(r.right - inset, bounds.right);
    if (x0 < x1) SpanSinkSend(sink, y, x0, x1);
  }
  // The full rows between the corners are all alike: one block.
  const int32_t middleEnd = Min32(bottomStart, rows.end);
  if (y < middleEnd) {
    const int32_t x0 = Max32(r.left, bounds.left);
    const int32_t x1 = Min32(r.right, bounds.right);
    if (x0 < x1) SpanSinkSendBlock(sink, y, middleEnd, x0, x1);
    y = middleEnd;
  }
  for (y = Max32(y, bottomStart); y < rows.end; ++y) {
    // Bottom row y mirrors top row r.bottom - 1 - y of the corner oval.
    const int32_t inset = CornerInset(shape.corner, r.bottom - 1 - y);
    const int32_t x0 = std::max(r.left + inset, bounds.left);
    const int32_t x1 = std::min(r.right - inset, bounds.right);
    if (x0 < x1) SpanSinkSend(sink, y, x0, x1);
  }
}

void FrameRoundRect(const RoundRect& outer, int32_t penWidth, int32_t penHeight, int32_t ovalWidth,
                    int32_t ovalHeight, const ShapeRect& bounds, const SpanSink& sink) {
  if (penWidth <= 0 || penHeight <= 0) return;
  const ShapeRect& r = outer.rect;
  const int64_t width = int64_t{r.right} - r.left;
  const int64_t height = int64_t{r.bottom} - r.top;
  if (2 * int64_t{penWidth} >= width || 2 * int64_t{penHeight} >= height) {
    PaintRoundRect(outer, bounds, sink);
    return;
  }
  const ShapeRect innerRect{r.left + penWidth, r.top + penHeight, r.right - penWidth,
                            r.bottom - penHeight};
  RoundRect inner;
  RoundRectMake(&inner, innerRect, ovalWidth - 2 * penWidth, ovalHeight - 2 * penHeight);
  const RowRange rows = VisibleRows(r, bounds);
  // The rows above and below the inner shape are the outer rows whole; the
  // rows beside it the outer row less the inner one, a span each side.
  const int32_t innerFirst = Max32(rows.first, Min32(innerRect.top, rows.end));
  const int32_t innerEnd = Max32(innerFirst, Min32(innerRect.bottom, rows.end));
  int32_t y = rows.first;
  for (; y < innerFirst; ++y) {
    const int32_t outerInset = RoundRectInset(outer, y);
    EmitClipped(sink, y, r.left + outerInset, r.right - outerInset, bounds);
  }
  // Beside the inner shape, the rows that neither shape rounds are the
  // pen's width each side, as a framed rectangle's.
  const int32_t flatFirst =
      Min32(innerEnd, Max32(innerFirst, Max32(r.top + outer.half, innerRect.top + inner.half)));
  const int32_t flatEnd = Max32(
      flatFirst, Min32(innerEnd, Min32(r.bottom - outer.half, innerRect.bottom - inner.half)));
  auto besideRow = [&](int32_t row) {
    const int32_t outerInset = RoundRectInset(outer, row);
    const int32_t x0 = r.left + outerInset;
    const int32_t x1 = r.right - outerInset;
    const int32_t innerInset = RoundRectInset(inner, row);
    const int32_t i0 = innerRect.left + innerInset;
    const int32_t i1 = innerRect.right - innerInset;
    int32_t leftEnd = x1;     // the left span is [x0, leftEnd)
    int32_t rightStart = x1;  // the right span is [rightStart, x1)
    if (i0 < i1) {
      leftEnd = std::min(std::max(i0, x0), x1);
      rightStart = std::max(std::min(i1, x1), leftEnd);
    }
    EmitClipped(sink, row, x0, leftEnd, bounds);
    EmitClipped(sink, row, rightStart, x1, bounds);
  };
  for (; y < flatFirst; ++y) besideRow(y);
  const int32_t left0 = Max32(r.left, bounds.left), left1 = Min32(innerRect.left, bounds.right);
  const int32_t right0 = Max32(innerRect.right, bounds.left), right1 = Min32(r.right, bounds.right);
  for (; y < flatEnd; ++y) {
    if (left0 < left1) SpanSinkSend(sink, y, left0, left1);
    if (right0 < right1) SpanSinkSend(sink, y, right0, right1);
  }
  for (; y < innerEnd; ++y) besideRow(y);
  for (; y < rows.end; ++y) {
    const int32_t outerInset = RoundRectInset(outer, y);
    EmitClipped(sink, y, r.left + outerInset, r.right - outerInset, bounds);
  }
}

}  // namespace

namespace {
int32_t RowInset(const OvalRows& oval, int32_t row);
}  // namespace

bool ShapeRectDrawable(const ShapeRect& rect) {
  return !ShapeRectEmpty(rect) && int64_t{rect.right} - rect.left <= kShapeMaxExtent &&
         int64_t{rect.bottom} - rect.top <= kShapeMaxExtent;
}

OvalRows OvalRowsFor(int32_t width, int32_t height) {
  OvalRows oval;  // kept is filled, not cleared
  OvalRowsMake(&oval, width, height);
  return oval;
}

namespace {

void OvalRowsMake(OvalRows* made, int32_t width, int32_t height) {
  OvalRows& oval = *made;
  oval.width = static_cast<uint64_t>(width);
  oval.height = static_cast<uint64_t>(height);
  oval.widthSquared = oval.width * oval.width;
  oval.heightSquared = oval.height * oval.height;
  oval.known = 0;
  oval.lastRow = -2;
  oval.lastLimit = 0;
  // The first rows of the top half, found now in one pass down by sums
  // alone. As RowInset: row r's half width is the largest x below the
  // width with x^2 * height^2 <= width^2 * (height^2 - (2r + 1 - height)^2),
  // and its inset is (width - x) / 2, at most (width - 1) / 2. Only the
  // pixel matters, so the pass follows the half widths X = width - 1 - 2i
  // of insets i alone: the row's inset is the least i whose X fits (X^2 *
  // height^2 within the bound), the largest if none does. `fit` counts the
  // X that fit, from the least (width - 1 odd or even) up, each X^2 *
  // height^2 kept as a sum. The bound grows by 4 * width^2 * (height - 2r -
  // 2) from row r to the next and the X that fit only grow in number.
  // Every value stays below (width + 1)^2 * height^2 < 2^64.
  const int32_t first = std::min<int32_t>(OvalRows::kKept, (height + 1) / 2);
  const uint64_t d = oval.heightSquared;
  const uint64_t most = oval.width - 1;
  const uint64_t widest = most / 2;                            // the largest inset
  const uint64_t least = most & 1;                             // the least X
  uint64_t bound = oval.widthSquared * (2 * oval.height - 1);  // row 0
  uint64_t fit = 0;
  uint64_t next = least * d;            // (least + 2 * fit)^2 * d (least^2 = least)
  uint64_t step = (4 * least + 4) * d;  // what next grows by when fit does
  const uint64_t stepMore = 8 * d;      // what step grows by
  // Rows 2r + 2 < height are rounded, the rest (one or two middle rows)
  // are full width; what the bound grows by falls by 8 * width^2 a row.
  const int32_t rounded = std::min<int32_t>(first, (height - 1) / 2);
  uint64_t grow = rounded > 0 ? 4 * oval.widthSquared * (oval.height - 2) : 0;
  const uint64_t growLess = 8 * oval.widthSquared;
  uint64_t lastBound = bound;
  int32_t row = 0;
  for (; row < rounded; ++row) {
    while (fit <= widest && next <= bound) {
      ++fit;
      next += step;
      step += stepMore;
    }
    oval.kept[row] = static_cast<int32_t>(fit > 0 ? widest + 1 - fit : widest);
    lastBound = bound;
    bound += grow;
    grow -= growLess;
  }
  for (; row < first; ++row) oval.kept[row] = 0;
  oval.known = first;
  oval.lastRow = first - 1;
  // The exact half width of the last row found, where a row asked for
  // later steps on from: the largest X that fits or the next value up.
  uint64_t x = 0;
  if (rounded > 0 && fit > 0) {
    x = least + 2 * (fit - 1);
    if (x < most && (x + 1) * (x + 1) * d <= lastBound) ++x;
  }
  oval.lastLimit = x;
}

}  // namespace

int32_t OvalRowInsetFind(const OvalRows& oval, int32_t top) {
  const int32_t inset = RowInset(oval, top);
  if (top == oval.known && top < OvalRows::kKept) oval.kept[oval.known++] = inset;
  return inset;
}

namespace {

int32_t RowInset(const OvalRows& oval, int32_t row) {
  // In units of half a pixel from the centre, the row's pixel centres lie
  // at Y = 2 * row + 1 - height and a pixel's at X = 2 * i + 1 - width; the
  // pixel is inside when X^2 / width^2 + Y^2 / height^2 <= 1. Every product
  // stays below 2^64 for sides up to 65535. The middle rows are full width
  // and a row keeps at least its middle pixels, so that even a thin oval
  // reaches all four sides of its rectangle.
  if (2 * static_cast<uint64_t>(row) + 2 >= oval.height &&
      2 * static_cast<uint64_t>(row) <= oval.height) {
    return 0;
  }
  const int64_t y = 2 * int64_t{row} + 1 - static_cast<int64_t>(oval.height);
  const uint64_t ySquared = static_cast<uint64_t>(y * y);
  const uint64_t rest = oval.heightSquared - ySquared;
  const uint64_t xLimit = RowHalfWidth(oval, row, rest);
  const int64_t w = static_cast<int64_t>(oval.width);
  int64_t inset = (w - 1 - static_cast<int64_t>(xLimit) + 1) / 2;  // ceiling of half
  if (inset < 0) inset = 0;
  if (inset > (w - 1) / 2) inset = (w - 1) / 2;
  return static_cast<int32_t>(inset);
}

}  // namespace

void ShapePaintOval(const ShapeRect& rect, const ShapeRect& bounds, const SpanSink& sink) {
  if (!ShapeRectDrawable(rect)) return;
  RoundRect shape;
  RoundRectMake(&shape, rect, rect.right - rect.left, rect.bottom - rect.top);
  PaintRoundRect(shape, bounds, sink);
}

void ShapeFrameOval(const ShapeRect& rect, int32_t penWidth, int32_t penHeight,
                    const ShapeRect& bounds, const SpanSink& sink) {
  if (!ShapeRectDrawable(rect)) return;
  const int32_t width = rect.right - rect.left;
  const int32_t height = rect.bottom - rect.top;
  RoundRect shape;
  RoundRectMake(&shape, rect, width, height);
  FrameRoundRect(shape, penWidth, penHeight, width, height, bounds, sink);
}

void ShapePaintRoundRect(const ShapeRect& rect, int32_t ovalWidth, int32_t ovalHeight,
                         const ShapeRect& bounds, const SpanSink& sink) {
  if (!ShapeRectDrawable(rect)) return;
  RoundRect shape;
  RoundRectMake(&shape, rect, ovalWidth, ovalHeight);
  PaintRoundRect(shape, bounds, sink);
}

void ShapeFrameRoundRect(const ShapeRect& rect, int32_t ovalWidth, int32_t ovalHeight,
                         int32_t penWidth, int32_t penHeight, const ShapeRect& bounds,
                         const SpanSink& sink) {
  if (!ShapeRectDrawable(rect)) return;
  const int32_t width = rect.right - rect.left;
  const int32_t height = rect.bottom - rect.top;
  ovalWidth = std::min(ovalWidth, width);
  ovalHeight = std::min(ovalHeight, height);
  RoundRect shape;
  RoundRectMake(&shape, rect, ovalWidth, ovalHeight);
  FrameRoundRect(shape, penWidth, penHeight, ovalWidth, ovalHeight, bounds, sink);
}
