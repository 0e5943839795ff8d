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

bool ShapePaintPoly(const PolyPoints& points, const ShapeRect& bounds, int32_t* room,
                    size_t capacity, const SpanSink& sink) {
  const uint32_t n = points.count;
  if (capacity < ShapePolyRoom(n)) return false;
  if (n < 3) return true;
  // Edges as (h, v) of their upper and lower ends; horizontal ones cross
  // no row and are left out.
  int32_t* edges = room;                  // 4 values an edge
  int32_t* order = room + 4 * size_t{n};  // edge indices, by their top
  int32_t* active = order + n;            // edges crossing the current row
  int32_t* crossings = active + n;
  uint32_t edgeCount = 0;
  ShapePoint a = PolyPoint(points, n - 1);
  for (uint32_t i = 0; i < n; ++i) {
    ShapePoint b = PolyPoint(points, i);
    if (a.v != b.v) {
      const ShapePoint& upper = a.v < b.v ? a : b;
      const ShapePoint& lower = a.v < b.v ? b : a;
      int32_t* e = edges + 4 * size_t{edgeCount};
      e[0] = upper.h, e[1] = upper.v, e[2] = lower.h, e[3] = lower.v;
      order[edgeCount] = static_cast<int32_t>(edgeCount);
      ++edgeCount;
    }
    a = b;
  }
  if (edgeCount == 0) return true;
  std::sort(order, order + edgeCount, [&](int32_t x, int32_t y) {
    return edges[4 * size_t(x) + 1] < edges[4 * size_t(y) + 1];
  });
  int32_t top = edges[4 * size_t(order[0]) + 1];
  int32_t bottom = top;
  for (uint32_t i = 0; i < edgeCount; ++i) bottom = std::max(bottom, edges[4 * size_t{i} + 3]);
  const int32_t firstRow = std::max(top, bounds.top);
  const int32_t endRow = std::min(bottom, bounds.bottom);
  uint32_t next = 0;  // first edge of `order` not yet taken in
  uint32_t activeCount = 0;
  for (int32_t y = firstRow; y < endRow; ++y) {
    while (next < edgeCount && edges[4 * size_t(order[next]) + 1] <= y) {
      active[activeCount++] = order[next++];
    }
    uint32_t found = 0;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < activeCount; ++i) {
      const int32_t* e = edges + 4 * size_t(active[i]);
      if (e[3] <= y) continue;  // ended above this row: dropped
      active[kept++] = active[i];
      const int64_t x =
          e[0] + CeilDiv((int64_t{y} - e[1]) * (int64_t{e[2]} - e[0]), int64_t{e[3]} - e[1]);
      crossings[found++] = static_cast<int32_t>(x);
    }
    activeCount = kept;
    // Most rows cross a few edges: those are put in order in place, without
    // the general sort's set-up.
    if (found <= 8) {
      for (uint32_t i = 1; i < found; ++i) {
        const int32_t x = crossings[i];
        uint32_t j = i;
        for (; j > 0 && crossings[j - 1] > x; --j) crossings[j] = crossings[j - 1];
        crossings[j] = x;
      }
    } else {
      std::sort(crossings, crossings + found);
    }
    for (size_t i = 0; i + 1 < found; i += 2) {
      const int32_t x0 = std::max(crossings[i], bounds.left);
      const int32_t x1 = std::min(crossings[i + 1], bounds.right);
      if (x0 < x1) sink.span(sink.context, y, x0, x1);
    }
  }
  return true;
}
