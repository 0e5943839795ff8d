#include "pict/render/shape_poly.h"

#include <algorithm>

namespace {

int64_t CeilDiv(int64_t a, int64_t b) {  // b > 0
  const int64_t q = a / b;
  return (a % b != 0 && a > 0) ? q + 1 : q;
}

}  // namespace

ShapePoint PolyPoint(const PolyPoints& points, uint32_t index) {
  const uint8_t* p = points.bytes + size_t{index} * 4;
  const int16_t v = static_cast<int16_t>((p[0] << 8) | p[1]);
  const int16_t h = static_cast<int16_t>((p[2] << 8) | p[3]);
  return ShapePoint{h + points.dh, v + points.dv};
}

bool ShapePaintPoly(const PolyPoints& points, const ShapeRect& bounds, int32_t* crossings,
                    size_t capacity, const SpanSink& sink) {
  if (capacity < points.count) return false;
  if (points.count < 3) return true;
  int32_t top = PolyPoint(points, 0).v;
  int32_t bottom = top;
  for (uint32_t i = 1; i < points.count; ++i) {
    const int32_t v = PolyPoint(points, i).v;
    top = std::min(top, v);
    bottom = std::max(bottom, v);
  }
  const int32_t firstRow = std::max(top, bounds.top);
  const int32_t endRow = std::min(bottom, bounds.bottom);
  for (int32_t y = firstRow; y < endRow; ++y) {
    size_t found = 0;
    ShapePoint a = PolyPoint(points, points.count - 1);
    for (uint32_t i = 0; i < points.count; ++i) {
      ShapePoint b = PolyPoint(points, i);
      ShapePoint p = a;
      ShapePoint q = b;
      if (q.v < p.v) std::swap(p, q);
      if (p.v <= y && y < q.v) {
        const int64_t x =
            p.h + CeilDiv((int64_t{y} - p.v) * (int64_t{q.h} - p.h), int64_t{q.v} - p.v);
        crossings[found++] = static_cast<int32_t>(x);
      }
      a = b;
    }
    std::sort(crossings, crossings + found);
    for (size_t i = 0; i + 1 < found; i += 2) {
      const int32_t x0 = std::max(crossings[i], bounds.left);
      const int32_t x1 = std::min(crossings[i + 1], bounds.right);
      if (x0 < x1) sink.span(sink.context, y, x0, x1);
    }
  }
  return true;
}
