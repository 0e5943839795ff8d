#include "pict/render/shape_arc.h"

#include <algorithm>
#include <cmath>

#include "pict/render/shape_oval.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Wedge {
  ArcAngles angles;
  double width;  // of the rectangle, pixels
  double height;
  int32_t left;
  int32_t top;
};

// Direction of the point at half-pixel offsets (x2, y2) from the centre, in
// degrees [0, 360) clockwise from up, on the rectangle made square.
double DirectionOf(const Wedge& wedge, int64_t x2, int64_t y2) {
  double degrees =
      std::atan2(static_cast<double>(x2) / wedge.width, -static_cast<double>(y2) / wedge.height) *
      (180.0 / kPi);
  if (degrees < 0) degrees += 360.0;
  if (degrees >= 360.0) degrees -= 360.0;
  return degrees;
}

bool PixelInWedge(const Wedge& wedge, int32_t x, int32_t y) {
  const int64_t x2 = 2 * (int64_t{x} - wedge.left) + 1 - static_cast<int64_t>(wedge.width);
  const int64_t y2 = 2 * (int64_t{y} - wedge.top) + 1 - static_cast<int64_t>(wedge.height);
  if (x2 == 0 && y2 == 0) return true;
  double from = DirectionOf(wedge, x2, y2) - wedge.angles.start;
  if (from < 0) from += 360.0;
  return from < wedge.angles.extent;
}

// Along one row the direction to the pixels turns one way only, so the
// wedge's edges (and the centre column) cut the row into at most five
// pieces that are each wholly inside or outside; each piece is judged by
// its middle pixel. An edge crosses the row of offset y2 at
// x2 = -y2 * width * tan(angle) / height.
RowSpans WedgeRow(const Wedge& wedge, const RowSpans& shape, int32_t y) {
  if (shape.count == 0) return shape;
  const int32_t rowLeft = shape.x0[0];
  const int32_t rowRight = shape.x1[shape.count - 1];
  const double y2 = 2.0 * (static_cast<double>(y) - wedge.top) + 1 - wedge.height;
  int32_t cuts[4];
  int cutCount = 0;
  auto addCut = [&](double x2) {
    // First pixel whose centre lies right of x2.
    const double pixel = std::floor((x2 + wedge.width - 1) / 2.0) + 1 + wedge.left;
    if (pixel > rowLeft && pixel < rowRight) cuts[cutCount++] = static_cast<int32_t>(pixel);
  };
  // The centre column is a piece of its own: straight above or below the
  // centre lies exactly on the 0 or 180 degree edge.
  addCut(-1.0);
  addCut(0.0);
  const int32_t edges[2] = {wedge.angles.start, wedge.angles.start + wedge.angles.extent};
  for (int32_t edge : edges) {
    const double radians = edge * (kPi / 180.0);
    const double c = std::cos(radians);
    // Only an edge pointing into this half of the oval meets the row.
    if (y2 == 0 || std::fabs(c) < 1e-12 || (c > 0) != (y2 < 0)) continue;
    addCut(-y2 * wedge.width * std::tan(radians) / wedge.height);
  }
  for (int i = 1; i < cutCount; ++i) {
    for (int j = i; j > 0 && cuts[j] < cuts[j - 1]; --j) std::swap(cuts[j], cuts[j - 1]);
  }
  RowSpans inside;
  int32_t from = rowLeft;
  for (int i = 0; i <= cutCount; ++i) {
    const int32_t to = i < cutCount ? cuts[i] : rowRight;
    if (to > from && PixelInWedge(wedge, from + (to - from - 1) / 2, y)) {
      RowSpansAdd(inside, from, to);
    }
    from = std::max(from, to);
  }
  return RowSpansIntersect(shape, inside);
}

void DrawArc(const ShapeRect& rect, int32_t startAngle, int32_t arcAngle, int32_t penWidth,
             int32_t penHeight, bool frame, const ShapeRect& bounds, const SpanSink& sink) {
  if (!ShapeRectDrawable(rect)) return;
  const ArcAngles angles = ArcAnglesFor(startAngle, arcAngle);
  if (angles.extent == 0) return;
  if (frame && (penWidth <= 0 || penHeight <= 0)) return;
  const int32_t width = rect.right - rect.left;
  const int32_t height = rect.bottom - rect.top;
  const Wedge wedge{angles, static_cast<double>(width), static_cast<double>(height), rect.left,
                    rect.top};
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

ArcAngles ArcAnglesFor(int32_t startAngle, int32_t arcAngle) {
  int64_t start = startAngle;
  int64_t extent = arcAngle;
  if (extent < 0) {
    start += extent;
    extent = -extent;
  }
  if (extent >= 360) return ArcAngles{0, 360};
  start %= 360;
  if (start < 0) start += 360;
  return ArcAngles{static_cast<int32_t>(start), static_cast<int32_t>(extent)};
}

void ShapePaintArc(const ShapeRect& rect, int32_t startAngle, int32_t arcAngle,
                   const ShapeRect& bounds, const SpanSink& sink) {
  DrawArc(rect, startAngle, arcAngle, 1, 1, false, bounds, sink);
}

void ShapeFrameArc(const ShapeRect& rect, int32_t startAngle, int32_t arcAngle, int32_t penWidth,
                   int32_t penHeight, const ShapeRect& bounds, const SpanSink& sink) {
  DrawArc(rect, startAngle, arcAngle, penWidth, penHeight, true, bounds, sink);
}
