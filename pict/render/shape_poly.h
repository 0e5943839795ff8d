#pragma once
// Polygons, filled by the even-odd rule: a pixel is inside when its
// top-left corner is, with the half-open convention of rectangles (edges
// at the left and top belong to the inside, at the right and bottom to the
// outside), so a rectilinear polygon covers exactly the pixels its outline
// encloses. The outline closes from the last point back to the first.
#include <cstddef>

#include "pict/render/shape_span.h"

// The points as a picture stores them: `count` big-endian (v, h) pairs of
// 16-bit values, each moved by (dh, dv) into canvas coordinates.
struct PolyPoints {
  const uint8_t* bytes = nullptr;
  uint32_t count = 0;
  int32_t dh = 0;
  int32_t dv = 0;
};

struct ShapePoint {
  int32_t h;
  int32_t v;
};
ShapePoint PolyPoint(const PolyPoints& points, uint32_t index);

// Working values ShapePaintPoly needs for `count` points: the edges, their
// order from the top and those that cross the row being drawn.
constexpr size_t ShapePolyRoom(uint32_t count) {
  return 7 * size_t{count};
}

// The edges are sorted by their top once, and each row visits only the
// edges that cross it, so the cost follows the rows drawn and the edges
// met on them. `room` holds `capacity` values, at least
// ShapePolyRoom(points.count); with less the polygon is not drawn and the
// answer is false.
bool ShapePaintPoly(const PolyPoints& points, const ShapeRect& bounds, int32_t* room,
                    size_t capacity, const SpanSink& sink);
