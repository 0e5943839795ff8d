#include "pict/render/shape_poly.h"

#include <algorithm>

namespace {

int64_t CeilDiv(int64_t a, int64_t b) {  // b > 0
  const int64_t q = a / b;
  return (a % b != 0 && a > 0) ? q + 1 : q;
}

// An edge's values: (h, v) of its upper and lower ends until the rows
// reach it; from then on its crossing with the row and how that moves.
constexpr size_t kEdgeValues = 5;
constexpr int kEdgeBottom = 2;  // the lower end's v, in both forms

// The edge met first on row y: its crossing with row y is
// upper.h + ceil((y - upper.v) * dx / dy), with dx, dy the edge's extents
// (dy > 0). Rather than divide on every row, the crossing is kept as
// x = upper.h + q with a remainder r = (y - upper.v) * dx - q * dy in
// (-dy, 0], and each row down adds dx = qs * dy + rs (0 <= rs < dy): q
// grows by qs, and by one more when r + rs passes 0. Points are 16-bit
// values moved by a common offset, so dy and rs fit 16 bits and share a
// value. Stored as x, r, lower.v, qs, rs | dy << 16.
void EdgeStart(int32_t* e, int32_t y) {
  // Differences of two points, and the rows from an edge's top to a row
  // it crosses, fit 16 bits and a sign: the divisions are of 32 bits.
  const int32_t dx = e[2] - e[0];
  const int32_t dy = e[3] - e[1];
  const int32_t below = y - e[1];  // 0 <= below < dy
  int64_t q = 0;
  int64_t r = 0;
  if (below > 0) {  // met below its top, where the bounds cut the polygon
    const int64_t n = int64_t{below} * dx;
    q = CeilDiv(n, dy);
    r = n - q * dy;
  }
  int32_t qs = dx / dy;
  int32_t rs = dx % dy;
  if (rs < 0) {
    --qs;
    rs += dy;
  }
  const int32_t lower = e[3];
  e[0] = static_cast<int32_t>(e[0] + q);
  e[1] = static_cast<int32_t>(r);
  e[kEdgeBottom] = lower;
  e[3] = static_cast<int32_t>(qs);
  e[4] = static_cast<int32_t>(static_cast<uint32_t>(rs) | static_cast<uint32_t>(dy) << 16);
}

// The edge's crossing with this row, the edge moved on to the next.
inline int32_t EdgeStep(int32_t* e) {
  const int32_t x = e[0];
  const auto packed = static_cast<uint32_t>(e[4]);
  const int32_t rs = static_cast<int32_t>(packed & 0xFFFF);
  const int32_t dy = static_cast<int32_t>(packed >> 16);
  const int32_t r = e[1] + rs;
  // Without a branch: whether the remainder passes 0 follows the edge's
  // slope, no pattern a predictor learns.
  const int32_t over = r > 0 ? 1 : 0;
  e[0] = x + e[3] + over;
  e[1] = r - (dy & -over);
  return x;
}

}  // namespace

ShapePoint PolyPoint(const PolyPoints& points, uint32_t index) {
  const uint8_t* p = points.bytes + size_t{index} * 4;
  const int16_t v = static_cast<int16_t>((p[0] << 8) | p[1]);
  const int16_t h = static_cast<int16_t>((p[2] << 8) | p[3]);
  return ShapePoint{h + points.dh, v + points.dv};
}

namespace {

// The rows [y, end) of a polygon whose edges crossing them are the same two
// (the most common case): the edges' state is held in registers through
// the rows, and each row is one span between the two crossings.
void PaintTwoEdgeRows(int32_t* e0, int32_t* e1, int32_t y, int32_t end, const ShapeRect& bounds,
                      const SpanSink& sink) {
  int32_t x0 = e0[0], r0 = e0[1];
  int32_t x1 = e1[0], r1 = e1[1];
  const int32_t q0 = e0[3], q1 = e1[3];
  const auto packed0 = static_cast<uint32_t>(e0[4]), packed1 = static_cast<uint32_t>(e1[4]);
  const auto rs0 = static_cast<int32_t>(packed0 & 0xFFFF),
             dy0 = static_cast<int32_t>(packed0 >> 16);
  const auto rs1 = static_cast<int32_t>(packed1 & 0xFFFF),
             dy1 = static_cast<int32_t>(packed1 >> 16);
  for (; y < end; ++y) {
    // The two edges may cross each other inside the rows: ordered each row.
    const int32_t left = Max32(Min32(x0, x1), bounds.left);
    const int32_t right = Min32(Max32(x0, x1), bounds.right);
    if (left < right) SpanSinkSend(sink, y, left, right);
    // As EdgeStep.
    r0 += rs0;
    const int32_t over0 = r0 > 0 ? 1 : 0;
    x0 += q0 + over0;
    r0 -= dy0 & -over0;
    r1 += rs1;
    const int32_t over1 = r1 > 0 ? 1 : 0;
    x1 += q1 + over1;
    r1 -= dy1 & -over1;
  }
  e0[0] = x0, e0[1] = r0;
  e1[0] = x1, e1[1] = r1;
}

// Rows [y, end) crossed by the same four edges, as self-crossing and
// concave polygons have: the crossings put in order by a fixed network of
// exchanges without branches, two spans a row.
void PaintFourEdgeRows(int32_t* edges, const int32_t* active, int32_t y, int32_t end,
                       const ShapeRect& bounds, const SpanSink& sink) {
  int32_t* e0 = edges + kEdgeValues * size_t(active[0]);
  int32_t* e1 = edges + kEdgeValues * size_t(active[1]);
  int32_t* e2 = edges + kEdgeValues * size_t(active[2]);
  int32_t* e3 = edges + kEdgeValues * size_t(active[3]);
  for (; y < end; ++y) {
    int32_t c0 = EdgeStep(e0), c1 = EdgeStep(e1), c2 = EdgeStep(e2), c3 = EdgeStep(e3);
    auto exchange = [](int32_t& low, int32_t& high) {
      const int32_t least = Min32(low, high);
      high = Max32(low, high);
      low = least;
    };
    exchange(c0, c1);
    exchange(c2, c3);
    exchange(c0, c2);
    exchange(c1, c3);
    exchange(c1, c2);
    const int32_t x0 = Max32(c0, bounds.left), x1 = Min32(c1, bounds.right);
    if (x0 < x1) SpanSinkSend(sink, y, x0, x1);
    const int32_t x2 = Max32(c2, bounds.left), x3 = Min32(c3, bounds.right);
    if (x2 < x3) SpanSinkSend(sink, y, x2, x3);
  }
}

// Rows [y, end) with any other number of edges crossing them: the
// crossings found, put in order and paired each row.
void PaintEdgeRows(int32_t* edges, const int32_t* active, uint32_t activeCount, int32_t* crossings,
                   int32_t y, int32_t end, const ShapeRect& bounds, const SpanSink& sink) {
  for (; y < end; ++y) {
    for (uint32_t i = 0; i < activeCount; ++i) {
      crossings[i] = EdgeStep(edges + kEdgeValues * size_t(active[i]));
    }
    const uint32_t found = activeCount;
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
      if (x0 < x1) SpanSinkSend(sink, y, x0, x1);
    }
  }
}

}  // namespace

bool ShapePaintPoly(const PolyPoints& points, const ShapeRect& bounds, int32_t* room,
                    size_t capacity, const SpanSink& sink) {
  const uint32_t n = points.count;
  if (capacity < ShapePolyRoom(n)) return false;
  if (n < 3) return true;
  // Edges as (h, v) of their upper and lower ends; horizontal ones cross
  // no row and are left out. An edge's fifth value is room for its state
  // once it is met (see EdgeStart).
  int32_t* edges = room;                            // kEdgeValues values an edge
  int32_t* order = room + kEdgeValues * size_t{n};  // edge indices, by their top
  // The edges crossing the current row, kept over the part of `order`
  // already taken in: never longer than that part.
  int32_t* active = order;
  int32_t* crossings = order + n;
  uint32_t edgeCount = 0;
  int32_t bottom = INT32_MIN;
  ShapePoint a = PolyPoint(points, n - 1);
  for (uint32_t i = 0; i < n; ++i) {
    ShapePoint b = PolyPoint(points, i);
    if (a.v != b.v) {
      const ShapePoint& upper = a.v < b.v ? a : b;
      const ShapePoint& lower = a.v < b.v ? b : a;
      int32_t* e = edges + kEdgeValues * size_t{edgeCount};
      e[0] = upper.h, e[1] = upper.v, e[2] = lower.h, e[3] = lower.v;
      bottom = std::max(bottom, lower.v);
      order[edgeCount] = static_cast<int32_t>(edgeCount);
      ++edgeCount;
    }
    a = b;
  }
  if (edgeCount == 0) return true;
  auto topOf = [&](int32_t edge) { return edges[kEdgeValues * size_t(edge) + 1]; };
  if (edgeCount <= 16) {
    // A few edges, as most polygons have: put in order in place.
    for (uint32_t i = 1; i < edgeCount; ++i) {
      const int32_t edge = order[i];
      const int32_t top = topOf(edge);
      uint32_t j = i;
      for (; j > 0 && topOf(order[j - 1]) > top; --j) order[j] = order[j - 1];
      order[j] = edge;
    }
  } else {
    std::sort(order, order + edgeCount, [&](int32_t x, int32_t y) { return topOf(x) < topOf(y); });
  }
  const int32_t endRow = std::min(bottom, bounds.bottom);
  uint32_t next = 0;  // first edge of `order` not yet taken in
  uint32_t activeCount = 0;
  // The rows go in runs over which no edge is met or left, so that a row
  // only steps the edges it crosses.
  for (int32_t y = std::max(topOf(order[0]), bounds.top); y < endRow;) {
    while (next < edgeCount && topOf(order[next]) <= y) {
      const int32_t edge = order[next++];
      int32_t* e = edges + kEdgeValues * size_t(edge);
      if (e[3] <= y) continue;  // ends above the first row drawn
      EdgeStart(e, y);
      active[activeCount++] = edge;
    }
    int32_t runEnd = next < edgeCount ? Min32(topOf(order[next]), endRow) : endRow;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < activeCount; ++i) {
      const int32_t edgeBottom = edges[kEdgeValues * size_t(active[i]) + kEdgeBottom];
      if (edgeBottom <= y) continue;  // ended above this row: dropped
      active[kept++] = active[i];
      runEnd = Min32(runEnd, edgeBottom);
    }
    activeCount = kept;
    if (activeCount == 2) {
      PaintTwoEdgeRows(edges + kEdgeValues * size_t(active[0]),
                       edges + kEdgeValues * size_t(active[1]), y, runEnd, bounds, sink);
    } else if (activeCount == 4) {
      PaintFourEdgeRows(edges, active, y, runEnd, bounds, sink);
    } else if (activeCount > 0) {
      PaintEdgeRows(edges, active, activeCount, crossings, y, runEnd, bounds, sink);
    }
    y = runEnd;
  }
  return true;
}
