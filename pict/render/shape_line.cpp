#include "pict/render/shape_line.h"

#include <algorithm>

namespace {

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// floor((a * m + b) / d) for m = m0, m0 + 1, ... (a >= 0, d > 0), stepped
// from one m to the next by the quotient and remainder of a / d, so that a
// row costs additions and no division. The step is shared by both ends of
// a row; each end keeps its value (moved by an offset, and counted down
// for a line drawn leftward) and its remainder, in [0, d).
struct PathStep {
  int64_t value;
  int64_t rest;
  int64_t d;
};

struct PathEnd {
  int64_t value;
  int64_t rest;
};

PathEnd PathEndAt(int64_t a, int64_t b, int64_t d, int64_t m0, int64_t offset, bool down) {
  const int64_t n = a * m0 + b;
  const int64_t value = FloorDiv(n, d);
  return PathEnd{down ? offset - value : offset + value, n - value * d};
}

template <bool kDown>
inline int64_t PathEndNext(PathEnd& end, const PathStep& step) {
  const int64_t value = end.value;
  end.rest += step.rest;
  // Without a branch: whether the remainder carries follows the slope.
  const int64_t over = end.rest >= step.d ? 1 : 0;
  end.value = kDown ? value - (step.value + over) : value + (step.value + over);
  end.rest -= step.d & -over;
  return value;
}

// The path's points k = 0..steps move the major coordinate by one and the
// minor one by `minorTotal` over all steps, rounded: minor(k) =
// floor((2 * k * minorTotal + steps) / (2 * steps)). Row y of the ink holds
// the pens placed at path rows low = max(0, y - v1 - penHeight + 1) to
// high = min(dy, y - v1). Each end is a floor of a line in the row index,
// stepped: for a shallow line (steps along x) the first k whose minor
// coordinate is >= low, ceil((2 * low - 1) * steps / (2 * dy)), and the
// last k whose minor coordinate is <= high, one less than the first of
// high + 1; for a steep one (steps along y) minor(low) and minor(high).
// Before the pen's lower rows reach the path's start (y - v1 < penHeight)
// the first end is the path's start, and from the path's last row (y >= v2)
// on the last end is the path's end. A line drawn leftward (kLeftward)
// counts its ends down from h1, the first end then being the right one.
template <bool kLeftward>
void LineRows(int64_t h1, int64_t v1, int64_t v2, int64_t penWidth, int64_t penHeight, bool shallow,
              int64_t steps, int64_t minorTotal, int64_t firstRow, int64_t endRow,
              const ShapeRect& bounds, const SpanSink& sink) {
  // Ends of the path in path units (k for a shallow line, minor for a
  // steep one) as floors of (a * m + b) / d, m the path row.
  int64_t a, b, d, lastOffset, lastEnd, lastAdjust;
  if (shallow) {
    a = 2 * steps, b = 2 * minorTotal - 1 - steps, d = 2 * minorTotal;
    // The last k of high: the first of high + 1, less one.
    lastOffset = 1, lastEnd = steps, lastAdjust = -1;
  } else {
    a = 2 * minorTotal, b = steps, d = 2 * steps;
    lastOffset = 0, lastEnd = minorTotal, lastAdjust = 0;
  }
  const int64_t firstFrom = v1 + penHeight;  // rows from here: the first end moves
  const int64_t lastUntil = v2 - 1;          // rows to here: the last end moves
  const PathStep step{a / d, a % d, d};
  // Started at the first row that uses them; neither start index passes the
  // path's rows + 1, so every product stays as small as the path.
  PathEnd low =
      PathEndAt(a, b, d, std::max<int64_t>(firstRow, firstFrom) - firstFrom + 1, h1, kLeftward);
  const int64_t sign = kLeftward ? -1 : 1;
  PathEnd high = PathEndAt(a, b, d, std::min(firstRow, lastUntil) - v1 + lastOffset,
                           h1 + sign * lastAdjust, kLeftward);
  const int64_t pathEnd = h1 + sign * lastEnd;
  for (int64_t y = firstRow; y < endRow; ++y) {
    // Each test changes its answer once along the line.
    const int64_t first = y >= firstFrom ? PathEndNext<kLeftward>(low, step) : h1;
    const int64_t last = y <= lastUntil ? PathEndNext<kLeftward>(high, step) : pathEnd;
    const int64_t xa = kLeftward ? last : first;
    const int64_t xb = kLeftward ? first : last;
    const int64_t x0 = std::max<int64_t>(xa, bounds.left);
    const int64_t x1 = std::min<int64_t>(xb + penWidth, bounds.right);
    if (x0 < x1) {
      SpanSinkSend(sink, static_cast<int32_t>(y), static_cast<int32_t>(x0),
                   static_cast<int32_t>(x1));
    }
  }
}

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

  // Rows v1 .. v2 + penHeight - 1 hold ink; those outside the bounds are
  // never visited, so the cost follows the visible rows.
  const int64_t firstRow = std::max<int64_t>(v1, bounds.top);
  const int64_t endRow = std::min<int64_t>(int64_t{v2} + penHeight, bounds.bottom);
  if (firstRow >= endRow) return;
  if (dx == 0 || dy == 0) {
    // Level, upright or a point: every row of ink is the same span, from
    // the left end to the right one and the pen's width past it.
    const int64_t x0 = std::max<int64_t>(std::min(h1, h2), bounds.left);
    const int64_t x1 = std::min<int64_t>(int64_t{std::max(h1, h2)} + penWidth, bounds.right);
    if (x0 < x1) {
      SpanSinkSendBlock(sink, static_cast<int32_t>(firstRow), static_cast<int32_t>(endRow),
                        static_cast<int32_t>(x0), static_cast<int32_t>(x1));
    }
    return;
  }
  const bool shallow = adx >= dy;
  const int64_t steps = shallow ? adx : dy;
  const int64_t minorTotal = shallow ? dy : adx;
  if (dx > 0) {
    LineRows<false>(h1, v1, v2, penWidth, penHeight, shallow, steps, minorTotal, firstRow, endRow,
                    bounds, sink);
  } else {
    LineRows<true>(h1, v1, v2, penWidth, penHeight, shallow, steps, minorTotal, firstRow, endRow,
                   bounds, sink);
  }
}
