// A plain model of the arc's rows to hold the drawing stage's arcs to: each
// row's cuts found and sorted, every piece judged by its middle pixel's
// cross products written out whole, the pieces joined and cut by the shape
// through the generic span operations. The stage must send exactly these
// spans, pixel for pixel, as the rows' floating-point tests decide them.
#include "tests/render/arc_reference.h"

#include <algorithm>
#include <cmath>

#include "pict/render/arc_trig.h"
#include "pict/render/shape_oval.h"

namespace {

// The row span helpers the old arc code built its rows with.

// Appends [x0, x1) when it is not empty, joining it to the last span when
// they touch; spans must be added in increasing order.
void RowSpansAdd(RowSpans& row, int32_t x0, int32_t x1) {
  if (x1 <= x0) return;
  if (row.count > 0 && x0 <= row.x1[row.count - 1]) {
    if (x1 > row.x1[row.count - 1]) row.x1[row.count - 1] = x1;
    return;
  }
  // A row never holds more spans than its shape can make; the guard keeps a
  // mistake from writing past the record.
  if (row.count == RowSpans::kMax) return;
  row.x0[row.count] = x0;
  row.x1[row.count] = x1;
  ++row.count;
}
// a less b, a and b intersected.
RowSpans RowSpansSubtract(const RowSpans& a, const RowSpans& b) {
  RowSpans out;
  for (int i = 0; i < a.count; ++i) {
    int32_t from = a.x0[i];
    const int32_t to = a.x1[i];
    for (int j = 0; j < b.count && from < to; ++j) {
      if (b.x1[j] <= from) continue;
      if (b.x0[j] >= to) break;
      RowSpansAdd(out, from, b.x0[j]);
      from = Max32(from, b.x1[j]);
    }
    RowSpansAdd(out, from, to);
  }
  return out;
}

RowSpans RowSpansIntersect(const RowSpans& a, const RowSpans& b) {
  RowSpans out;
  int i = 0;
  int j = 0;
  while (i < a.count && j < b.count) {
    RowSpansAdd(out, Max32(a.x0[i], b.x0[j]), Min32(a.x1[i], b.x1[j]));
    if (a.x1[i] < b.x1[j]) {
      ++i;
    } else {
      ++j;
    }
  }
  return out;
}

// The spans of `rect`'s oval (a rounded rectangle's with corner ovals of
// ovalWidth x ovalHeight) on row y, which must lie inside the rectangle.
RowSpans OvalRow(const ShapeRect& rect, const OvalRows& oval, int32_t y) {
  const int32_t inset = OvalRowInset(oval, y - rect.top);
  RowSpans row;
  RowSpansAdd(row, rect.left + inset, rect.right - inset);
  return row;
}

struct Wedge {
  ArcAngles angles;
  double width;  // of the rectangle, pixels
  double height;
  int32_t left;
  int32_t top;
  // Of each edge (start, end): sine, cosine and tangent of its angle.
  double edgeSin[2];
  double edgeCos[2];
  double edgeTan[2];
  // The first pixels right of the centre column's two edges (x2 = -1 and
  // x2 = 0), the same on every row.
  int32_t centreCutPixel[2];
  // Whether each edge points into the top half (y2 < 0) or the bottom half
  // (y2 > 0) of the oval, so that it meets that half's rows.
  bool meetsTop[2];
  bool meetsBottom[2];
};

// First pixel whose centre lies right of x2.
double PixelRightOf(const Wedge& wedge, double x2) {
  return std::floor((x2 + wedge.width - 1) / 2.0) + 1 + wedge.left;
}

// Whether the pixel's centre lies in the wedge: its direction from the
// centre, on the rectangle made square, within [start, start + extent)
// clockwise. Decided by the signs of cross products with the edges'
// directions (x right, y down: positive when the second turns clockwise
// from the first).
// y2 is the row's offset, RowOffset.
bool PixelInWedge(const Wedge& wedge, int32_t x, double y2) {
  const double x2 = 2.0 * (static_cast<double>(x) - wedge.left) + 1 - wedge.width;
  if (x2 == 0 && y2 == 0) return true;
  const double px = x2 * wedge.height;  // (x2 / width, y2 / height) scaled by both
  const double py = y2 * wedge.width;
  auto cross = [&](int edge, bool edgeFirst) {
    const double ex = wedge.edgeSin[edge];
    const double ey = -wedge.edgeCos[edge];
    return edgeFirst ? ex * py - ey * px : px * ey - py * ex;
  };
  const int32_t extent = wedge.angles.extent;
  if (extent == 180) {
    const double c = cross(0, true);
    return c > 0 || (c == 0 && wedge.edgeSin[0] * px - wedge.edgeCos[0] * py > 0);
  }
  if (extent < 180) return cross(0, true) >= 0 && cross(1, false) > 0;
  // The rest of the circle, from the end edge to the start edge, is less
  // than a half turn.
  return !(cross(1, true) >= 0 && cross(0, false) > 0);
}

// Along one row the direction to the pixels turns one way only, so the
// wedge's edges (and the centre column) cut the row into at most five
// pieces that are each wholly inside or outside; each piece is judged by
// its middle pixel. An edge crosses the row of offset y2 at
// x2 = -y2 * width * tan(angle) / height.
// The row's offset from the centre in half pixels, a whole number: the
// pixel centres of row y lie at y2 = 2 * (y - top) + 1 - height.
double RowOffset(const Wedge& wedge, int32_t y) {
  return 2.0 * (static_cast<double>(y) - wedge.top) + 1 - wedge.height;
}

RowSpans WedgeRow(const Wedge& wedge, const RowSpans& shape, int32_t y) {
  if (shape.count == 0) return shape;
  const int32_t rowLeft = shape.x0[0];
  const int32_t rowRight = shape.x1[shape.count - 1];
  const double y2 = RowOffset(wedge, y);
  int32_t cuts[4];
  int cutCount = 0;
  // The centre column is a piece of its own: straight above or below the
  // centre lies exactly on the 0 or 180 degree edge.
  for (const int32_t pixel : wedge.centreCutPixel) {
    if (pixel > rowLeft && pixel < rowRight) cuts[cutCount++] = pixel;
  }
  // Only an edge pointing into this half of the oval meets the row.
  const bool* meets = y2 < 0 ? wedge.meetsTop : y2 > 0 ? wedge.meetsBottom : nullptr;
  for (int edge = 0; meets != nullptr && edge < 2; ++edge) {
    if (!meets[edge]) continue;
    const double pixel =
        PixelRightOf(wedge, -y2 * wedge.width * wedge.edgeTan[edge] / wedge.height);
    if (pixel > rowLeft && pixel < rowRight) cuts[cutCount++] = static_cast<int32_t>(pixel);
  }
  for (int i = 1; i < cutCount; ++i) {
    for (int j = i; j > 0 && cuts[j] < cuts[j - 1]; --j) std::swap(cuts[j], cuts[j - 1]);
  }
  RowSpans inside;
  int32_t from = rowLeft;
  for (int i = 0; i <= cutCount; ++i) {
    const int32_t to = i < cutCount ? cuts[i] : rowRight;
    if (to > from && PixelInWedge(wedge, from + (to - from - 1) / 2, y2)) {
      RowSpansAdd(inside, from, to);
    }
    from = std::max(from, to);
  }
  return RowSpansIntersect(shape, inside);
}

void ReferenceArc(const ShapeRect& rect, int32_t startAngle, int32_t arcAngle, int32_t penWidth,
                  int32_t penHeight, bool frame, const ShapeRect& bounds, const SpanSink& sink) {
  if (!ShapeRectDrawable(rect)) return;
  const ArcAngles angles = ArcAnglesFor(startAngle, arcAngle);
  if (angles.extent == 0) return;
  if (frame && (penWidth <= 0 || penHeight <= 0)) return;
  const int32_t width = rect.right - rect.left;
  const int32_t height = rect.bottom - rect.top;
  Wedge wedge{angles,
              static_cast<double>(width),
              static_cast<double>(height),
              rect.left,
              rect.top,
              {0, 0},
              {0, 0},
              {0, 0},
              {0, 0},
              {false, false},
              {false, false}};
  wedge.centreCutPixel[0] = static_cast<int32_t>(PixelRightOf(wedge, -1.0));
  wedge.centreCutPixel[1] = static_cast<int32_t>(PixelRightOf(wedge, 0.0));
  for (int edge = 0; edge < 2; ++edge) {
    const ArcTrig& trig = ArcTrigOf(angles.start + (edge == 0 ? 0 : angles.extent));
    wedge.edgeSin[edge] = trig.sin;
    wedge.edgeCos[edge] = trig.cos;
    wedge.edgeTan[edge] = trig.tan;
    const double c = wedge.edgeCos[edge];
    const bool upright = std::fabs(c) < 1e-12;  // meets no row off the middle
    wedge.meetsTop[edge] = !upright && c > 0;
    wedge.meetsBottom[edge] = !upright && !(c > 0);
  }
  const OvalRows outer = OvalRowsFor(width, height);
  const ShapeRect innerRect{rect.left + penWidth, rect.top + penHeight, rect.right - penWidth,
                            rect.bottom - penHeight};
  const bool hollow = frame && 2 * int64_t{penWidth} < width && 2 * int64_t{penHeight} < height;
  const OvalRows inner =
      hollow ? OvalRowsFor(innerRect.right - innerRect.left, innerRect.bottom - innerRect.top)
             : OvalRows{};
  const RowRange rows = VisibleRows(rect, bounds);
  for (int32_t y = rows.first; y < rows.end; ++y) {
    RowSpans row = OvalRow(rect, outer, y);
    if (hollow && y >= innerRect.top && y < innerRect.bottom) {
      row = RowSpansSubtract(row, OvalRow(innerRect, inner, y));
    }
    if (angles.extent < 360) row = WedgeRow(wedge, row, y);
    RowSpansEmit(row, y, bounds.left, bounds.right, sink);
  }
}

}  // namespace

void ReferencePaintArc(const ShapeRect& rect, int32_t startAngle, int32_t arcAngle,
                       const ShapeRect& bounds, const SpanSink& sink) {
  ReferenceArc(rect, startAngle, arcAngle, 1, 1, false, bounds, sink);
}

void ReferenceFrameArc(const ShapeRect& rect, int32_t startAngle, int32_t arcAngle,
                       int32_t penWidth, int32_t penHeight, const ShapeRect& bounds,
                       const SpanSink& sink) {
  ReferenceArc(rect, startAngle, arcAngle, penWidth, penHeight, true, bounds, sink);
}
