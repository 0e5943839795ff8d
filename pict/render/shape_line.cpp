#include "pict/render/shape_line.h"

#include <algorithm>

namespace {

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

int64_t CeilDiv(int64_t a, int64_t b) {
  return -FloorDiv(-a, b);
}

// The path: points k = 0..steps, the major coordinate moving by one each
// step and the minor one by `minorTotal` over all steps, rounded.
struct LinePath {
  int64_t steps;
  int64_t minorTotal;
  int64_t Minor(int64_t k) const {
    return steps == 0 ? 0 : FloorDiv(2 * k * minorTotal + steps, 2 * steps);
  }
  // First and last k whose minor coordinate is >= m, <= m.
  int64_t FirstAtLeast(int64_t m) const {
    if (minorTotal == 0) return m <= 0 ? 0 : steps + 1;
    return std::max<int64_t>(0, CeilDiv(2 * steps * m - steps, 2 * minorTotal));
  }
  int64_t LastAtMost(int64_t m) const {
    if (minorTotal == 0) return m >= 0 ? steps : -1;
    return std::min<int64_t>(steps, CeilDiv(2 * steps * m + steps, 2 * minorTotal) - 1);
  }
};

}  // namespace

void ShapeLine(int32_t h1, int32_t v1, int32_t h2, int32_t v2, int32_t penWidth, int32_t penHeight,
               const ShapeRect& bounds, const SpanSink& sink) {
  if (penWidth <= 0 || penHeight <= 0) return;
  if (v2 < v1 || (v2 == v1 && h2 < h1)) {
    std::swap(h1, h2);
    std::swap(v1, v2);
  }
  const int64_t dx = int64_t{h2} - h1;
  const int64_t dy = int64_t{v2} - v1;
  const int64_t adx = dx < 0 ? -dx : dx;
  const int64_t sx = dx < 0 ? -1 : 1;
  const bool shallow = adx >= dy;
  const LinePath path{shallow ? adx : dy, shallow ? dy : adx};

  // Rows v1 .. v2 + penHeight - 1 hold ink; those outside the bounds are
  // never visited, so the cost follows the visible rows.
  const int64_t firstRow = std::max<int64_t>(v1, bounds.top);
  const int64_t endRow = std::min<int64_t>(int64_t{v2} + penHeight, bounds.bottom);
  for (int64_t y = firstRow; y < endRow; ++y) {
    // The pen placed at path rows [y - penHeight + 1, y] covers row y.
    const int64_t low = std::max<int64_t>(0, y - penHeight + 1 - v1);
    const int64_t high = std::min<int64_t>(dy, y - v1);
    if (low > high) continue;
    int64_t xa;
    int64_t xb;
    if (shallow) {
      const int64_t kFirst = path.FirstAtLeast(low);
      const int64_t kLast = path.LastAtMost(high);
      if (kFirst > kLast) continue;
      xa = h1 + sx * kFirst;
      xb = h1 + sx * kLast;
    } else {
      xa = h1 + sx * path.Minor(low);
      xb = h1 + sx * path.Minor(high);
    }
    if (xa > xb) std::swap(xa, xb);
    const int64_t x0 = std::max<int64_t>(xa, bounds.left);
    const int64_t x1 = std::min<int64_t>(xb + penWidth, bounds.right);
    if (x0 < x1)
      SpanSinkSend(sink, static_cast<int32_t>(y), static_cast<int32_t>(x0),
                   static_cast<int32_t>(x1));
  }
}
