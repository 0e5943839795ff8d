#include "pict/render/shape_rect.h"

void ShapePaintRect(const ShapeRect& rect, const ShapeRect& bounds, const SpanSink& sink) {
  if (ShapeRectEmpty(rect)) return;
  // Every row alike: one block.
  const int32_t x0 = Max32(rect.left, bounds.left);
  const int32_t x1 = Min32(rect.right, bounds.right);
  const RowRange rows = VisibleRows(rect, bounds);
  if (x0 < x1 && rows.first < rows.end) SpanSinkSendBlock(sink, rows.first, rows.end, x0, x1);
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
  // The top band, the sides row by row, the bottom band: in row order.
  const int32_t innerTop = rect.top + penHeight;
  const int32_t innerBottom = rect.bottom - penHeight;
  const int32_t x0 = Max32(rect.left, bounds.left);
  const int32_t x1 = Min32(rect.right, bounds.right);
  const RowRange rows = VisibleRows(rect, bounds);
  if (x0 >= x1 || rows.first >= rows.end) return;
  const int32_t topEnd = Min32(innerTop, rows.end);
  if (rows.first < topEnd) SpanSinkSendBlock(sink, rows.first, topEnd, x0, x1);
  const int32_t leftEnd = Min32(rect.left + penWidth, bounds.right);
  const int32_t rightStart = Max32(rect.right - penWidth, bounds.left);
  const int32_t sidesEnd = Min32(innerBottom, rows.end);
  for (int32_t y = Max32(innerTop, rows.first); y < sidesEnd; ++y) {
    if (x0 < leftEnd) SpanSinkSend(sink, y, x0, leftEnd);
    if (rightStart < x1) SpanSinkSend(sink, y, rightStart, x1);
  }
  const int32_t bottomStart = Max32(innerBottom, rows.first);
  if (bottomStart < rows.end) SpanSinkSendBlock(sink, bottomStart, rows.end, x0, x1);
}
