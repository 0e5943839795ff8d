#include "pict/render/shape_span.h"

#include <algorithm>

RowSpans RowSpansSubtract(const RowSpans& a, const RowSpans& b) {
  RowSpans out;
  for (int i = 0; i < a.count; ++i) {
    int32_t from = a.x0[i];
    const int32_t to = a.x1[i];
    for (int j = 0; j < b.count && from < to; ++j) {
      if (b.x1[j] <= from) continue;
      if (b.x0[j] >= to) break;
      RowSpansAdd(out, from, b.x0[j]);
      from = std::max(from, b.x1[j]);
    }
    RowSpansAdd(out, from, to);
  }
  return out;
}

RowSpans RowSpansIntersect(const RowSpans& a, const RowSpans& b) {
  RowSpans out;
  int i = 0;
  int j = 0;
  while (i < a.count && j < b.count) {
    RowSpansAdd(out, std::max(a.x0[i], b.x0[j]), std::min(a.x1[i], b.x1[j]));
    if (a.x1[i] < b.x1[j]) {
      ++i;
    } else {
      ++j;
    }
  }
  return out;
}

RowRange VisibleRows(const ShapeRect& shape, const ShapeRect& bounds) {
  RowRange rows{std::max(shape.top, bounds.top), std::min(shape.bottom, bounds.bottom)};
  if (rows.end < rows.first) rows.end = rows.first;
  return rows;
}
