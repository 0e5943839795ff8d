#include "pict/render/shape_rect.h"

void ShapePaintRect(const ShapeRect& rect, const ShapeRect& bounds, const SpanSink& sink) {
  if (ShapeRectEmpty(rect)) return;
  RowSpans row;
  RowSpansAdd(row, rect.left, rect.right);
  const RowRange rows = VisibleRows(rect, bounds);
  for (int32_t y = rows.first; y < rows.end; ++y) {
    RowSpansEmit(row, y, bounds.left, bounds.right, sink);
  }
}

void ShapeFrameRect(const ShapeRect& rect, int32_t penWidth, int32_t penHeight,
                    const ShapeRect& bounds, const SpanSink& sink) {
  if (ShapeRectEmpty(rect) || penWidth <= 0 || penHeight <= 0) return;
  const int64_t width = int64_t{rect.right} - rect.left;
  const int64_t height = int64_t{rect.bottom} - rect.top;
  if (2 * int64_t{penWidth} >= width || 2 * int64_t{penHeight} >= height) {
    ShapePaintRect(rect, bounds, sink);
    return;
  }
  RowSpans full;
  RowSpansAdd(full, rect.left, rect.right);
  RowSpans sides;
  RowSpansAdd(sides, rect.left, rect.left + penWidth);
  RowSpansAdd(sides, rect.right - penWidth, rect.right);
  const RowRange rows = VisibleRows(rect, bounds);
  for (int32_t y = rows.first; y < rows.end; ++y) {
    const bool band = y < rect.top + penHeight || y >= rect.bottom - penHeight;
    RowSpansEmit(band ? full : sides, y, bounds.left, bounds.right, sink);
  }
}
