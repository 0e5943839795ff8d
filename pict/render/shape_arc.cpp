#include "pict/render/shape_arc.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "pict/render/arc_trig.h"
#include "pict/render/shape_oval.h"

namespace {

struct Wedge {
  int32_t extent;
  double width;  // of the rectangle, pixels
  double widthLessOne;
  double height;
  int32_t left;
  int32_t top;
  int32_t widthPixels;
  int32_t heightPixels;
  // Of each edge (start, end): its angle in degrees, its sine, cosine and
  // the cosine negated.
  int32_t edgeDegrees[2];
  double edgeSin[2];
  double edgeCos[2];
  double edgeNegCos[2];
  // The first pixels right of the centre column's two edges (x2 = -1 and
  // x2 = 0), the same on every row.
  int32_t centreCutPixel[2];
  // Whether each edge points into the top half (y2 < 0) or the bottom half
  // (y2 > 0) of the oval, so that it meets that half's rows.
  bool meetsTop[2];
  bool meetsBottom[2];
};

// First pixel whose centre lies right of x2: floor((x2 + width - 1) / 2) +
// 1 + left, the floor taken from the truncation. An edge that meets a row
// has a tangent below tan 89 degrees, so x2 lies far inside 64 bits; the
// limit only keeps any other value defined.
int64_t PixelRightOf(const Wedge& wedge, double x2) {
  constexpr double kFar = 4.0e18;
  const double half = std::min(std::max((x2 + wedge.width - 1) / 2.0, -kFar), kFar);
  // Without branches: the rows' cuts fall either side of whole numbers with
  // no pattern.
  auto whole = static_cast<int64_t>(half);
  whole -= static_cast<int64_t>(static_cast<double>(whole) > half);
  return whole + 1 + wedge.left;
}

// One row of the wedge: its offset from the centre in half pixels (a whole
// number: the pixel centres of row y lie at y2 = 2 * (y - top) + 1 - height),
// that offset times the width, and each edge's sine times that.
struct WedgeRowTerms {
  double y2;
  double py;
  double sinPy[2];
  bool middle;  // y2 == 0
};

WedgeRowTerms RowTerms(const Wedge& wedge, int32_t y) {
  WedgeRowTerms t;
  const int32_t offset = 2 * (y - wedge.top) + 1 - wedge.heightPixels;
  t.y2 = static_cast<double>(offset);
  t.py = t.y2 * wedge.width;
  t.sinPy[0] = wedge.edgeSin[0] * t.py;
  t.sinPy[1] = wedge.edgeSin[1] * t.py;
  t.middle = offset == 0;
  return t;
}

// Whether the pixel's centre lies in the wedge: its direction from the
// centre, on the rectangle made square, within [start, start + extent)
// clockwise. Decided by the signs of cross products with the edges'
// directions (x right, y down: positive when the second turns clockwise
// from the first). A cross product is a difference of two products, and
// its sign is the order of the two, so each is a comparison of the row's
// product with the pixel's.
inline bool PixelInWedge(const Wedge& wedge, int32_t x, const WedgeRowTerms& row) {
  const int32_t offset = 2 * (x - wedge.left) + 1 - wedge.widthPixels;
  if (offset == 0 && row.middle) return true;
  const double px = static_cast<double>(offset) * wedge.height;
  const double cos0 = wedge.edgeNegCos[0] * px;
  const double cos1 = wedge.edgeNegCos[1] * px;
  const int32_t extent = wedge.extent;
  if (extent < 180) return row.sinPy[0] >= cos0 && cos1 > row.sinPy[1];
  if (extent > 180) {
    // The rest of the circle, from the end edge to the start edge, is less
    // than a half turn.
    return !(row.sinPy[1] >= cos1 && cos0 > row.sinPy[0]);
  }
  return row.sinPy[0] > cos0 ||
         (row.sinPy[0] == cos0 && wedge.edgeSin[0] * px - wedge.edgeCos[0] * row.py > 0);
}

// An edge's first pixel right of it on the row of offset y2.
inline int64_t EdgePixel(const Wedge& wedge, double tan, double y2) {
  return PixelRightOf(wedge, -y2 * wedge.width * tan / wedge.height);
}

// An edge that points into one half of the oval (above or below the
// middle row), as that half's rows meet it.
struct HalfEdge {
  int edge;
  // -width * tan / height, the tangent taken as sine over cosine: a few
  // units in the last place from EdgePixel's.
  double slope;
};

// An edge's cut stepped down the rows of a half: floor((x2 + width - 1) /
// 2) in 64-bit fixed point with 40 bits of fraction, offset by 2^21 so
// that it stays positive, and its change from row to row (y2 grows by 2,
// so the half grows by the slope). Over a half whose halves stay within
// 2^20 the steps' rounding adds up to under 2^-24 and the value of the
// first row is off by under 2^-30, so where the fraction lies further than
// 2^-20 from a whole number the floor is EdgePixel's. Nearer, EdgePixel
// decides and the row is a tie (see WedgeHalf). Larger halves (a flat edge
// in a tall oval) take HalfEdgePixel.
struct EdgeStep {
  uint64_t value;
  uint64_t step;  // two's complement
  bool quotient;  // too large for the steps
};

// The tangent EdgePixel divides by.
inline double EdgeTan(const Wedge& wedge, int edge) {
  return ArcTrigOf(wedge.edgeDegrees[edge]).tan;
}

// EdgePixel from one multiply instead of the division: y2 * slope and
// EdgePixel's quotient differ by a few units in their last place, under
// 2e-9 in all while the sum stays below 2^20, so where its half lies
// further than 2^-26 from a whole number both have the same floor. Nearer
// (a pixel centre on or next to the edge: a tie) or further out, the
// quotient decides.
inline int64_t HalfEdgePixel(const Wedge& wedge, const HalfEdge& e, double y2, int& tie) {
  constexpr double kNear = 1.0 / (1 << 26);
  constexpr double kLarge = 1 << 20;
  const double sum = y2 * e.slope + wedge.widthLessOne;
  if (sum > -kLarge && sum < kLarge) {
    const double half = sum * 0.5;
    auto whole = static_cast<int64_t>(half);
    whole -= static_cast<int64_t>(static_cast<double>(whole) > half);
    const double fraction = half - static_cast<double>(whole);
    if (fraction > kNear && fraction < 1 - kNear) return whole + 1 + wedge.left;
  }
  tie = 1;
  return EdgePixel(wedge, EdgeTan(wedge, e.edge), y2);
}

constexpr int kStepBits = 40;
constexpr uint64_t kStepFraction = (uint64_t{1} << kStepBits) - 1;
constexpr double kStepScale = static_cast<double>(uint64_t{1} << kStepBits);
constexpr int64_t kStepOffset = int64_t{1} << 21;

EdgeStep EdgeStepFor(const Wedge& wedge, const HalfEdge& e, int32_t first) {
  EdgeStep s{};
  s.quotient = !(std::fabs(e.slope) * wedge.height + wedge.width < static_cast<double>(1 << 21));
  if (s.quotient) return s;
  const auto y2 = static_cast<double>(2 * (first - wedge.top) + 1 - wedge.heightPixels);
  const double half = (y2 * e.slope + wedge.widthLessOne) * 0.5 + kStepOffset;
  s.value = static_cast<uint64_t>(half * kStepScale + 0.5);
  const double step = e.slope * kStepScale;
  s.step = static_cast<uint64_t>(static_cast<int64_t>(step < 0 ? step - 0.5 : step + 0.5));
  return s;
}

inline int64_t EdgeStepPixel(const Wedge& wedge, const EdgeStep& s, const HalfEdge& e, int32_t y,
                             int& tie) {
  constexpr uint64_t kNear = uint64_t{1} << (kStepBits - 20);
  const bool near = (((s.value & kStepFraction) + kNear) & kStepFraction) < 2 * kNear;
  if (s.quotient || near) {
    const auto y2 = static_cast<double>(2 * (y - wedge.top) + 1 - wedge.heightPixels);
    if (s.quotient) return HalfEdgePixel(wedge, e, y2, tie);
    tie = 1;
    return EdgePixel(wedge, EdgeTan(wedge, e.edge), y2);
  }
  return static_cast<int64_t>(s.value >> kStepBits) - kStepOffset + 1 + wedge.left;
}

// Whether the direction of half `twiceDegrees` lies in the wedge; for a
// direction no edge lies along.
bool DirectionInWedge(const ArcAngles& angles, int32_t twiceDegrees) {
  int32_t from = twiceDegrees - 2 * angles.start;  // -718 .. 900
  from += from < 0 ? 720 : 0;
  from -= from >= 720 ? 720 : 0;
  return from < 2 * angles.extent;
}

// One half of the oval's rows. The edges pointing into it, the centre
// column's two cuts and the row's ends cut each row into pieces in one
// order on every row: the row's left end, the cuts of the edges left of
// the centre column (the one further from it first), the centre column,
// the cuts of those right of it (the nearer first), the row's right end.
// An edge's cut outside the row is taken as the row's end it lies beyond,
// which leaves an empty piece. So piece j of every row holds directions
// between the same two edges (or the half's horizontal ends), which are
// all inside the wedge or all outside: the verdict of the piece, found
// once from the angles. A piece is judged by its middle pixel, and that
// pixel goes by the verdict wherever the cross products cannot err, which
// is anywhere further than a rounding from an edge. Only the pixels either
// side of an edge's cut can lie nearer, and only where the cut's position
// lies within a rounding of a pixel centre; the cuts are found with a
// margin far wider than that (EdgeStep), and a row where one falls within
// it (a tie) is judged piece by piece, a piece whose middle lies next to a
// cut from its own cross products. The centre column's pixels lie straight
// above or below the centre (x2 = 0), where the products of a zero give
// the same signs on every row of a half: judged once, from the cross
// products.
struct WedgeHalf {
  int count;      // edges pointing into this half: 0 .. 2
  int leftCount;  // of which left of the centre column, first in `edges`
  HalfEdge edges[2];
  bool verdict[5];  // piece j
  bool whole;       // no edge: the verdict of every pixel
  // The pieces inside, joined: runs [cut[runFrom[k]], cut[runTo[k]]).
  int runs;
  int8_t runFrom[3];
  int8_t runTo[3];
};

// The shape's spans within the pieces inside [x0[k], x1[k]), in order;
// they never touch, as the shape's do not. The pieces lie within the row,
// so a row of one span (all of a painted arc's) is cut by the bounds alone.
template <bool kHollow>
inline void SendInside(const int32_t* x0, const int32_t* x1, int n, const RowSpans& shape,
                       int32_t y, const ShapeRect& bounds, const SpanSink& sink) {
  if (!kHollow || shape.count == 1) {
    for (int k = 0; k < n; ++k) {
      const int32_t a = Max32(x0[k], bounds.left);
      const int32_t b = Min32(x1[k], bounds.right);
      if (a < b) SpanSinkSend(sink, y, a, b);
    }
    return;
  }
  for (int i = 0; i < shape.count; ++i) {
    for (int k = 0; k < n; ++k) {
      const int32_t a = Max32(Max32(shape.x0[i], x0[k]), bounds.left);
      const int32_t b = Min32(Min32(shape.x1[i], x1[k]), bounds.right);
      if (a < b) SpanSinkSend(sink, y, a, b);
    }
  }
}

// Appends [from, to) to the spans, joined to the last where they touch.
inline void AddSpan(int32_t* x0, int32_t* x1, int& n, int32_t from, int32_t to) {
  if (n > 0 && x1[n - 1] == from) {
    x1[n - 1] = to;
  } else {
    x0[n] = from;
    x1[n] = to;
    ++n;
  }
}

// A row of a half that kCount edges point into, kLeft of them left of the
// centre column (see WedgeHalf).
template <bool kHollow, int kCount, int kLeft>
inline void WedgeRow(const Wedge& wedge, const WedgeHalf& half, const int64_t* pixel, int tie,
                     const RowSpans& shape, int32_t y, const ShapeRect& bounds,
                     const SpanSink& sink) {
  constexpr int kPieces = kCount + 3;
  constexpr int kCentre = kLeft + 1;
  const int32_t rowLeft = shape.x0[0];
  const int32_t rowRight = kHollow ? shape.x1[shape.count - 1] : shape.x1[0];
  auto limit = [&](int64_t x) {
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(x, rowLeft), rowRight));
  };
  int32_t cut[kPieces + 1];
  cut[0] = rowLeft;
  cut[kLeft + 1] = limit(wedge.centreCutPixel[0]);
  cut[kLeft + 2] = limit(wedge.centreCutPixel[1]);
  cut[kPieces] = rowRight;
#pragma GCC unroll 2
  for (int k = 0; k < kCount; ++k) {
    // A cut left of the centre column lies at its left edge or before,
    // except that an edge a rounding away from upright (360 degrees) finds
    // its cut at the column's right edge instead: the same pieces.
    cut[k < kLeft ? k + 1 : k + 3] =
        limit(k < kLeft ? std::min<int64_t>(pixel[k], wedge.centreCutPixel[0]) : pixel[k]);
  }
  int32_t x0[kPieces];
  int32_t x1[kPieces];
  int n = 0;
  if (tie == 0) {
    for (int k = 0; k < half.runs; ++k) {
      const int32_t from = cut[half.runFrom[k]];
      const int32_t to = cut[half.runTo[k]];
      // Runs touch where the piece outside between them is empty.
      if (from < to) AddSpan(x0, x1, n, from, to);
    }
  } else {
    const WedgeRowTerms terms = RowTerms(wedge, y);
    for (int j = 0; j < kPieces; ++j) {
      const int32_t from = cut[j];
      const int32_t to = cut[j + 1];
      if (to <= from) continue;
      const int32_t middle = from + (to - from - 1) / 2;
      bool in = half.verdict[j];
      for (int k = 0; k < kCount && j != kCentre; ++k) {
        if (middle == pixel[k] || middle == pixel[k] - 1) {
          in = PixelInWedge(wedge, middle, terms);
          break;
        }
      }
      if (in) AddSpan(x0, x1, n, from, to);
    }
  }
  SendInside<kHollow>(x0, x1, n, shape, y, bounds, sink);
}

// The middle row of an odd height meets no edge off the centre; its three
// pieces (left of the centre column, the centre, right of it) lie on the
// horizontal through the centre, each judged on its own.
template <bool kHollow>
void MiddleRow(const Wedge& wedge, const RowSpans& shape, int32_t y, const ShapeRect& bounds,
               const SpanSink& sink) {
  const int32_t rowLeft = shape.x0[0];
  const int32_t rowRight = shape.x1[shape.count - 1];
  auto limit = [&](int32_t pixel) { return Max32(rowLeft, Min32(pixel, rowRight)); };
  const int32_t cut[4] = {rowLeft, limit(wedge.centreCutPixel[0]), limit(wedge.centreCutPixel[1]),
                          rowRight};
  const WedgeRowTerms terms = RowTerms(wedge, y);
  int32_t x0[3];
  int32_t x1[3];
  int n = 0;
  for (int j = 0; j < 3; ++j) {
    const int32_t from = cut[j];
    const int32_t to = cut[j + 1];
    if (to > from && PixelInWedge(wedge, from + (to - from - 1) / 2, terms)) {
      AddSpan(x0, x1, n, from, to);
    }
  }
  SendInside<kHollow>(x0, x1, n, shape, y, bounds, sink);
}

// The oval of the arc's rectangle and, for a hollow frame, the inner oval
// its rows lose.
struct ArcShape {
  ShapeRect rect;
  OvalRows outer;
  ShapeRect innerRect;
  OvalRows inner;  // only a hollow frame's is made: the record is large
};

// The oval's row, less the inner oval's row of a frame: both hold a pixel
// at least, so at most a span each side of the inner one.
template <bool kHollow>
inline RowSpans ShapeRow(const ArcShape& shape, int32_t y) {
  const int32_t outerInset = OvalRowInset(shape.outer, y - shape.rect.top);
  const int32_t o0 = shape.rect.left + outerInset;
  const int32_t o1 = shape.rect.right - outerInset;
  RowSpans row;
  row.count = 1;
  row.x0[0] = o0;
  row.x1[0] = o1;
  if (kHollow && y >= shape.innerRect.top && y < shape.innerRect.bottom) {
    const int32_t innerInset = OvalRowInset(shape.inner, y - shape.innerRect.top);
    const int32_t i0 = shape.innerRect.left + innerInset;
    const int32_t i1 = shape.innerRect.right - innerInset;
    if (i1 > o0 && i0 < o1) {
      row.count = 0;
      if (i0 > o0) {
        row.x0[0] = o0;
        row.x1[0] = i0;
        row.count = 1;
      }
      if (i1 < o1) {
        row.x0[row.count] = i1;
        row.x1[row.count] = o1;
        ++row.count;
      }
    }
  }
  return row;
}

// Rows [first, end) of the shape whole.
template <bool kHollow>
void WholeRows(const ArcShape& shape, int32_t first, int32_t end, const ShapeRect& bounds,
               const SpanSink& sink) {
  for (int32_t y = first; y < end; ++y) {
    const RowSpans row = ShapeRow<kHollow>(shape, y);
    if (kHollow) {
      RowSpansEmit(row, y, bounds.left, bounds.right, sink);
    } else {
      const int32_t a = Max32(row.x0[0], bounds.left);
      const int32_t b = Min32(row.x1[0], bounds.right);
      if (a < b) SpanSinkSend(sink, y, a, b);
    }
  }
}

template <bool kHollow, int kCount, int kLeft>
void EdgeRows(const Wedge& wedge, const WedgeHalf& half, const ArcShape& shape, int32_t first,
              int32_t end, const ShapeRect& bounds, const SpanSink& sink) {
  EdgeStep steps[kCount];
  for (int k = 0; k < kCount; ++k) steps[k] = EdgeStepFor(wedge, half.edges[k], first);
  for (int32_t y = first; y < end; ++y) {
    int64_t pixel[kCount];
    int tie = 0;
#pragma GCC unroll 2
    for (int k = 0; k < kCount; ++k) {
      pixel[k] = EdgeStepPixel(wedge, steps[k], half.edges[k], y, tie);
      steps[k].value += steps[k].step;
    }
    const RowSpans row = ShapeRow<kHollow>(shape, y);
    if (!kHollow || row.count != 0) {
      WedgeRow<kHollow, kCount, kLeft>(wedge, half, pixel, tie, row, y, bounds, sink);
    }
  }
}

// Rows [first, end) of one half.
template <bool kHollow>
void HalfRows(const Wedge& wedge, const WedgeHalf& half, const ArcShape& shape, int32_t first,
              int32_t end, const ShapeRect& bounds, const SpanSink& sink) {
  switch (half.count * 3 + half.leftCount) {
    case 0:
      // No edge points into this half: no edge comes near its pixels (an
      // edge's extension past the centre decides nothing where the other
      // edge's side is plain), so its rows are the shape's rows or nothing.
      if (half.whole) WholeRows<kHollow>(shape, first, end, bounds, sink);
      return;
    case 3:
      return EdgeRows<kHollow, 1, 0>(wedge, half, shape, first, end, bounds, sink);
    case 4:
      return EdgeRows<kHollow, 1, 1>(wedge, half, shape, first, end, bounds, sink);
    case 6:
      return EdgeRows<kHollow, 2, 0>(wedge, half, shape, first, end, bounds, sink);
    case 7:
      return EdgeRows<kHollow, 2, 1>(wedge, half, shape, first, end, bounds, sink);
    default:
      return EdgeRows<kHollow, 2, 2>(wedge, half, shape, first, end, bounds, sink);
  }
}

// The edges pointing into the half `below` or not, left to right, and the
// verdicts of the pieces between them.
WedgeHalf HalfFor(const Wedge& wedge, const ArcAngles& angles, bool below) {
  WedgeHalf half{};
  int32_t degrees[2] = {0, 0};  // of each edge of the half
  for (int edge = 0; edge < 2; ++edge) {
    if (!(below ? wedge.meetsBottom[edge] : wedge.meetsTop[edge])) continue;
    const int32_t d = angles.start + (edge == 0 ? 0 : angles.extent);
    degrees[half.count] = d >= 360 ? d - 360 : d;
    HalfEdge& e = half.edges[half.count++];
    e.edge = edge;
    // Near enough the tangent for the steps and the multiply, which leave
    // the cuts near a pixel centre to the tangent itself.
    e.slope = -wedge.width * (wedge.edgeSin[edge] / wedge.edgeCos[edge]) / wedge.height;
  }
  half.whole = DirectionInWedge(angles, below ? 360 : 0);
  if (half.count == 0) return half;
  // A cut's x2 is -y2 * width * tan / height: along the rows above the
  // middle (y2 < 0) it grows with the tangent, below it shrinks; the
  // rounding keeps that order on every row.
  auto x2Sign = [&](int k) {
    // The tangent's sign is the sine's and the cosine's but at the upright
    // and the level, where it is a rounding's: then from the tangent.
    const int edge = half.edges[k].edge;
    const double tan =
        degrees[k] % 180 == 0 ? EdgeTan(wedge, edge) : wedge.edgeSin[edge] / wedge.edgeCos[edge];
    return below ? -tan : tan;
  };
  if (half.count == 2 && x2Sign(1) < x2Sign(0)) {
    std::swap(half.edges[0], half.edges[1]);
    std::swap(degrees[0], degrees[1]);
  }
  for (int k = 0; k < half.count; ++k) half.leftCount += x2Sign(k) < 0 ? 1 : 0;
  // The directions of the pieces' ends, left to right: above the middle
  // from 270 through 360 (the centre column) to 450 degrees, below it from
  // 270 down through 180 to 90.
  const int32_t centre = below ? 180 : 360;
  int32_t ends[6];  // count + 4
  int n = 0;
  ends[n++] = 270;
  for (int k = 0; k < half.count; ++k) {
    if (k == half.leftCount) {
      ends[n++] = centre;  // the centre column: its two cuts
      ends[n++] = centre;
    }
    int32_t d = degrees[k];
    if (!below && (k < half.leftCount ? d == 0 : d < 90)) d += 360;
    ends[n++] = d;
  }
  if (half.leftCount == half.count) {
    ends[n++] = centre;
    ends[n++] = centre;
  }
  ends[n] = below ? 90 : 450;
  for (int j = 0; j < n; ++j) half.verdict[j] = DirectionInWedge(angles, ends[j] + ends[j + 1]);
  // The centre column straight above or below the centre (an odd width's),
  // from its cross products on any row of the half.
  const int32_t anyRow = below ? wedge.top + wedge.heightPixels - 1 : wedge.top;
  half.verdict[half.leftCount + 1] =
      PixelInWedge(wedge, wedge.left + (wedge.widthPixels - 1) / 2, RowTerms(wedge, anyRow));
  for (int j = 0; j < n; ++j) {
    if (!half.verdict[j]) continue;
    if (half.runs > 0 && half.runTo[half.runs - 1] == j) {
      half.runTo[half.runs - 1] = static_cast<int8_t>(j + 1);
    } else {
      half.runFrom[half.runs] = static_cast<int8_t>(j);
      half.runTo[half.runs] = static_cast<int8_t>(j + 1);
      ++half.runs;
    }
  }
  return half;
}

template <bool kHollow>
void ArcRows(const Wedge& wedge, const ArcShape& shape, const ArcAngles& angles,
             const ShapeRect& bounds, const SpanSink& sink) {
  const RowRange rows = VisibleRows(shape.rect, bounds);
  // No row visible: a half's edges would be set up at a row far outside
  // the oval, beyond what their fixed point holds.
  if (rows.first >= rows.end) return;
  if (angles.extent == 360) {
    WholeRows<kHollow>(shape, rows.first, rows.end, bounds, sink);
    return;
  }
  // Rows above the middle have y2 < 0, below it y2 > 0; an odd height has
  // a middle row between them.
  const int32_t height = wedge.heightPixels;
  const int32_t topEnd = shape.rect.top + height / 2;
  const int32_t bottomFirst = shape.rect.top + (height + 1) / 2;
  if (rows.first < topEnd) {
    HalfRows<kHollow>(wedge, HalfFor(wedge, angles, false), shape, rows.first,
                      Min32(rows.end, topEnd), bounds, sink);
  }
  if (topEnd != bottomFirst && topEnd >= rows.first && topEnd < rows.end) {
    const RowSpans row = ShapeRow<kHollow>(shape, topEnd);
    if (row.count != 0) MiddleRow<kHollow>(wedge, row, topEnd, bounds, sink);
  }
  if (rows.end > bottomFirst) {
    HalfRows<kHollow>(wedge, HalfFor(wedge, angles, true), shape, Max32(rows.first, bottomFirst),
                      rows.end, bounds, sink);
  }
}

void DrawArc(const ShapeRect& rect, int32_t startAngle, int32_t arcAngle, int32_t penWidth,
             int32_t penHeight, bool frame, const ShapeRect& bounds, const SpanSink& sink) {
  if (!ShapeRectDrawable(rect)) return;
  const ArcAngles angles = ArcAnglesFor(startAngle, arcAngle);
  if (angles.extent == 0) return;
  if (frame && (penWidth <= 0 || penHeight <= 0)) return;
  const int32_t width = rect.right - rect.left;
  const int32_t height = rect.bottom - rect.top;
  Wedge wedge{};
  wedge.extent = angles.extent;
  wedge.width = static_cast<double>(width);
  wedge.widthLessOne = wedge.width - 1;
  wedge.height = static_cast<double>(height);
  wedge.left = rect.left;
  wedge.top = rect.top;
  wedge.widthPixels = width;
  wedge.heightPixels = height;
  wedge.centreCutPixel[0] = static_cast<int32_t>(PixelRightOf(wedge, -1.0));
  wedge.centreCutPixel[1] = static_cast<int32_t>(PixelRightOf(wedge, 0.0));
  for (int edge = 0; edge < 2; ++edge) {
    const int32_t degrees = angles.start + (edge == 0 ? 0 : angles.extent);
    const ArcTrig& trig = ArcTrigOf(degrees);
    wedge.edgeDegrees[edge] = degrees;
    wedge.edgeSin[edge] = trig.sin;
    wedge.edgeCos[edge] = trig.cos;
    wedge.edgeNegCos[edge] = -wedge.edgeCos[edge];
    const double c = wedge.edgeCos[edge];
    const bool upright = std::fabs(c) < 1e-12;  // meets no row off the middle
    wedge.meetsTop[edge] = !upright && c > 0;
    wedge.meetsBottom[edge] = !upright && !(c > 0);
  }
  ArcShape shape;
  shape.rect = rect;
  shape.outer = OvalRowsFor(width, height);
  shape.innerRect = ShapeRect{rect.left + penWidth, rect.top + penHeight, rect.right - penWidth,
                              rect.bottom - penHeight};
  if (frame && 2 * int64_t{penWidth} < width && 2 * int64_t{penHeight} < height) {
    shape.inner = OvalRowsFor(shape.innerRect.right - shape.innerRect.left,
                              shape.innerRect.bottom - shape.innerRect.top);
    ArcRows<true>(wedge, shape, angles, bounds, sink);
  } else {
    ArcRows<false>(wedge, shape, angles, bounds, sink);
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
