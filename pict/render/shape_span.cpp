#include "pict/render/shape_span.h"

#include <algorithm>

RowRange VisibleRows(const ShapeRect& shape, const ShapeRect& bounds) {
  RowRange rows{std::max(shape.top, bounds.top), std::min(shape.bottom, bounds.bottom)};
  if (rows.end < rows.first) rows.end = rows.first;
  return rows;
}
