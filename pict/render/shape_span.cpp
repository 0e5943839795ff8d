#include "pict/render/shape_span.h"

#include <algorithm>

void RowSpansAdd(RowSpans& row, int32_t x0, int32_t x1) {
  if (x1 <= x0) return;
  if (row.count > 0 && x0 <= row.x1[row.count - 1]) {
    row.x1[row.count - 1] = std::max(row.x1[row.count - 1], x1);
    return;
  }
  // A row never holds more spans than its shape can make; the guard keeps a
  // mistake from writing past the record.
  if (row.count == RowSpans::kMax) return;
  row.x0[row.count] = x0;
  row.x1[row.count] = x1;
  ++row.count;
}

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

void RowSpansEmit(const RowSpans& row, int32_t y, int32_t left, int32_t right,
                  const SpanSink& sink) {
  for (int i = 0; i < row.count; ++i) {
    const int32_t x0 = std::max(row.x0[i], left);
    const int32_t x1 = std::min(row.x1[i], right);
    if (x0 < x1) sink.span(sink.context, y, x0, x1);
  }
}

RowRange VisibleRows(const ShapeRect& shape, const ShapeRect& bounds) {
  RowRange rows{std::max(shape.top, bounds.top), std::min(shape.bottom, bounds.bottom)};
  if (rows.end < rows.first) rows.end = rows.first;
  return rows;
}
