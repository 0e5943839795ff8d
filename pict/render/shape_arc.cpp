#include "pict/render/shape_arc.h"

#include <algorithm>
#include <cmath>

#include "pict/render/shape_oval.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Wedge {
  int32_t extent;
  double width;  // of the rectangle, pixels
  double height;
  int32_t left;
  int32_t top;
  int32_t widthPixels;
  int32_t heightPixels;
  // Of each edge (start, end): sine, cosine, the cosine negated and the
  // tangent of its angle.
  double edgeSin[2];
  double edgeCos[2];
  double edgeNegCos[2];
  double edgeTan[2];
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

inline void SortPair(int32_t& a, int32_t& b) {
  const int32_t low = a < b ? a : b;
  b = a < b ? b : a;
  a = low;
}

// What the rows of one half of the oval (above or below the middle row)
// have in common. A row that no edge cuts strictly inside the oval's row is
// plain: its pieces are only those left of, at and right of the centre
// column. All the pixels of such rows on one side of the centre lie
// between the same two edges, so that side is wholly inside or outside the
// wedge on every plain row of the half, and one judgement serves them all.
// Only a row's end pixels can lie on an edge that leaves the oval there,
// so a piece judged by one of those is judged on its own row. The centre
// column's pixels are straight above or below the centre and judged alike
// on every row of a half.
//
// A half that no edge points into is one such region whole: no edge comes
// near its pixels (an edge's extension past the centre decides nothing
// where the other edge's side is plain), so every piece of every row of
// it is judged alike, and its rows are the shape's rows or nothing.
struct WedgeHalf {
  int8_t judged[3];  // left, centre, right: -1 not judged yet, else 0 or 1
  bool edgeless;     // no edge points into this half
  int8_t whole;      // an edgeless half: -1 not judged yet, else 0 or 1
  // Whether each edge has left the oval's rows for good: below the middle
  // an edge's cut moves away from the centre row by row and the oval's
  // rows narrow, so once outside a row it stays outside.
  bool gone[2];
};

// An edge's first pixel right of it on the row of offset y2.
inline int64_t EdgePixel(const Wedge& wedge, int edge, double y2) {
  return PixelRightOf(wedge, -y2 * wedge.width * wedge.edgeTan[edge] / wedge.height);
}

// The pieces inside the wedge, joined where they touch: at most three.
struct WedgeInside {
  int32_t x0[3];
  int32_t x1[3];
  int n = 0;
  void Add(int32_t from, int32_t to) {
    if (n > 0 && x1[n - 1] == from) {
      x1[n - 1] = to;
    } else {
      x0[n] = from;
      x1[n] = to;
      ++n;
    }
  }
};

// A plain row's pieces: [rowLeft, cut1), [cut1, cut2), [cut2, rowRight).
void PlainRow(const Wedge& wedge, WedgeHalf& half, int32_t y, const int32_t* edges, int32_t o0,
              int32_t o1, WedgeInside& inside) {
  for (int side = 0; side < 3; ++side) {
    const int32_t from = edges[side];
    const int32_t to = edges[side + 1];
    if (to <= from) continue;
    const int32_t middle = from + (to - from - 1) / 2;
    int8_t& judged = half.judged[side];
    // A piece judged by an end pixel of the oval's row is judged alone.
    const bool shared = side == 1 || (middle != o0 && middle != o1 - 1);
    bool in;
    if (judged >= 0 && shared) {
      in = judged != 0;
    } else {
      in = PixelInWedge(wedge, middle, RowTerms(wedge, y));
      if (shared) judged = in ? 1 : 0;
    }
    if (in) inside.Add(from, to);
  }
}

// Along one row the direction to the pixels turns one way only, so the
// wedge's edges (and the centre column) cut the row into at most five
// pieces that are each wholly inside or outside; each piece is judged by
// its middle pixel. An edge crosses the row of offset y2 at
// x2 = -y2 * width * tan(angle) / height. The pieces inside are cut by the
// shape's spans of the row and sent to the sink. A cut outside the row is
// taken as the row's end, where it leaves an empty piece. [o0, o1) is the
// oval's row, which holds the shape's.
void WedgeRow(const Wedge& wedge, const RowSpans& shape, int32_t y, int32_t o0, int32_t o1,
              WedgeHalf* halves, const ShapeRect& bounds, const SpanSink& sink) {
  if (shape.count == 0) return;
  const int32_t rowLeft = shape.x0[0];
  const int32_t rowRight = shape.x1[shape.count - 1];
  const int32_t offset = 2 * (y - wedge.top) + 1 - wedge.heightPixels;
  if (offset != 0 && halves[offset > 0 ? 1 : 0].edgeless) {
    WedgeHalf& half = halves[offset > 0 ? 1 : 0];
    if (half.whole < 0) {
      half.whole = PixelInWedge(wedge, rowLeft, RowTerms(wedge, y)) ? 1 : 0;
    }
    if (half.whole != 0) RowSpansEmit(shape, y, bounds.left, bounds.right, sink);
    return;
  }
  auto limit = [&](int32_t pixel) { return Max32(rowLeft, Min32(pixel, rowRight)); };
  int32_t cut[6];
  cut[0] = rowLeft;
  // The centre column is a piece of its own: straight above or below the
  // centre lies exactly on the 0 or 180 degree edge.
  cut[1] = limit(wedge.centreCutPixel[0]);
  cut[2] = limit(wedge.centreCutPixel[1]);
  WedgeInside inside;
  // Only an edge pointing into this half of the oval meets the row; the
  // middle row meets none.
  int64_t pixel[2] = {rowLeft, rowLeft};
  bool plain = false;
  if (offset != 0) {
    const bool below = offset > 0;
    WedgeHalf& half = halves[below ? 1 : 0];
    const bool* meets = below ? wedge.meetsBottom : wedge.meetsTop;
    const auto y2 = static_cast<double>(offset);
    plain = true;
    for (int edge = 0; edge < 2; ++edge) {
      if (!meets[edge] || half.gone[edge]) continue;
      const int64_t p = EdgePixel(wedge, edge, y2);
      if (p > o0 && p < o1) {
        pixel[edge] = p;
        plain = false;
      } else {
        half.gone[edge] = below;
      }
    }
    if (plain) {
      cut[3] = rowRight;
      PlainRow(wedge, half, y, cut, o0, o1, inside);
    }
  }
  if (!plain) {
    const WedgeRowTerms terms = RowTerms(wedge, y);
    auto clamp = [&](int64_t x) {
      return x <= rowLeft ? rowLeft : x >= rowRight ? rowRight : static_cast<int32_t>(x);
    };
    cut[3] = clamp(pixel[0]);
    cut[4] = clamp(pixel[1]);
    cut[5] = rowRight;
    // Cuts 1 .. 4 in order (the centre's two already are).
    SortPair(cut[3], cut[4]);
    SortPair(cut[1], cut[3]);
    SortPair(cut[2], cut[4]);
    SortPair(cut[2], cut[3]);
    for (int i = 0; i < 5; ++i) {
      const int32_t from = cut[i];
      const int32_t to = cut[i + 1];
      if (to <= from || !PixelInWedge(wedge, from + (to - from - 1) / 2, terms)) continue;
      inside.Add(from, to);
    }
  }
  // The shape's spans within them, in order; they never touch, as the
  // shape's do not. The pieces lie within the row, so a row of one span
  // (all of a painted arc's) is cut by the bounds alone.
  if (shape.count == 1) {
    for (int k = 0; k < inside.n; ++k) {
      const int32_t x0 = Max32(inside.x0[k], bounds.left);
      const int32_t x1 = Min32(inside.x1[k], bounds.right);
      if (x0 < x1) SpanSinkSend(sink, y, x0, x1);
    }
    return;
  }
  for (int i = 0; i < shape.count; ++i) {
    for (int k = 0; k < inside.n; ++k) {
      const int32_t x0 = Max32(Max32(shape.x0[i], inside.x0[k]), bounds.left);
      const int32_t x1 = Min32(Min32(shape.x1[i], inside.x1[k]), bounds.right);
      if (x0 < x1) SpanSinkSend(sink, y, x0, x1);
    }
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
  wedge.height = static_cast<double>(height);
  wedge.left = rect.left;
  wedge.top = rect.top;
  wedge.widthPixels = width;
  wedge.heightPixels = height;
  wedge.centreCutPixel[0] = static_cast<int32_t>(PixelRightOf(wedge, -1.0));
  wedge.centreCutPixel[1] = static_cast<int32_t>(PixelRightOf(wedge, 0.0));
  for (int edge = 0; edge < 2; ++edge) {
    const double radians = (angles.start + (edge == 0 ? 0 : angles.extent)) * (kPi / 180.0);
    wedge.edgeSin[edge] = std::sin(radians);
    wedge.edgeCos[edge] = std::cos(radians);
    wedge.edgeNegCos[edge] = -wedge.edgeCos[edge];
    wedge.edgeTan[edge] = std::tan(radians);
    const double c = wedge.edgeCos[edge];
    const bool upright = std::fabs(c) < 1e-12;  // meets no row off the middle
    wedge.meetsTop[edge] = !upright && c > 0;
    wedge.meetsBottom[edge] = !upright && !(c > 0);
  }
  const OvalRows outer = OvalRowsFor(width, height);
  const ShapeRect innerRect{rect.left + penWidth, rect.top + penHeight, rect.right - penWidth,
                            rect.bottom - penHeight};
  const bool hollow = frame && 2 * int64_t{penWidth} < width && 2 * int64_t{penHeight} < height;
  // Only a hollow frame reads the inner oval; the record is large and left
  // unset otherwise.
  OvalRows inner;
  if (hollow) {
    inner = OvalRowsFor(innerRect.right - innerRect.left, innerRect.bottom - innerRect.top);
  }
  WedgeHalf halves[2] = {
      {{-1, -1, -1}, !wedge.meetsTop[0] && !wedge.meetsTop[1], -1, {false, false}},
      {{-1, -1, -1}, !wedge.meetsBottom[0] && !wedge.meetsBottom[1], -1, {false, false}}};
  const RowRange rows = VisibleRows(rect, bounds);
  for (int32_t y = rows.first; y < rows.end; ++y) {
    // The oval's row, less the inner oval's row of a frame: both hold
    // a pixel at least, so at most a span each side of the inner one.
    const int32_t outerInset = OvalRowInset(outer, y - rect.top);
    const int32_t o0 = rect.left + outerInset;
    const int32_t o1 = rect.right - outerInset;
    RowSpans row;
    row.count = 1;
    row.x0[0] = o0;
    row.x1[0] = o1;
    if (hollow && y >= innerRect.top && y < innerRect.bottom) {
      const int32_t innerInset = OvalRowInset(inner, y - innerRect.top);
      const int32_t i0 = innerRect.left + innerInset;
      const int32_t i1 = innerRect.right - innerInset;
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
    if (angles.extent < 360) {
      WedgeRow(wedge, row, y, o0, o1, halves, bounds, sink);
    } else {
      RowSpansEmit(row, y, bounds.left, bounds.right, sink);
    }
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
