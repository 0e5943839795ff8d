#pragma once
// Shapes are turned into horizontal spans of pixels, row by row, before
// anything is painted. A shape's spans within one row are disjoint and come
// in increasing x, and rows come top to bottom, so that a pen mode that
// inverts touches every pixel of the shape exactly once.
#include <cstdint>

#include "pict/render/rgb_span.h"

// Pixels left <= x < right, top <= y < bottom, in canvas coordinates. A
// point (h, v) is the grid corner above and to the left of pixel (h, v).
struct ShapeRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

inline bool ShapeRectEmpty(const ShapeRect& r) {
  return r.right <= r.left || r.bottom <= r.top;
}

// Receives the spans [x0, x1) of row y; x0 < x1 always, and every span lies
// inside the bounds the shape was drawn with. With `direct` set the spans
// are painted there inline and `span` is not called: a shape sends a span
// every row or two, so a call and set-up a span would cost as much as the
// pixels.
struct SpanSink {
  void* context = nullptr;
  void (*span)(void* context, int32_t y, int32_t x0, int32_t x1) = nullptr;
  const RgbSpanTarget* direct = nullptr;
};

inline __attribute__((always_inline)) void SpanSinkSend(const SpanSink& sink, int32_t y, int32_t x0,
                                                        int32_t x1) {
  if (sink.direct != nullptr) {
    RgbSpanPaint(*sink.direct, y, x0, x1);
  } else {
    sink.span(sink.context, y, x0, x1);
  }
}

// The span [x0, x1) on each of rows y0 .. y1 - 1, in order.
inline void SpanSinkSendBlock(const SpanSink& sink, int32_t y0, int32_t y1, int32_t x0,
                              int32_t x1) {
  if (sink.direct != nullptr) {
    RgbSpanPaintBlock(*sink.direct, y0, y1, x0, x1);
    return;
  }
  for (int32_t y = y0; y < y1; ++y) sink.span(sink.context, y, x0, x1);
}

// Largest width or height of a shape: QuickDraw coordinates are 16-bit, so
// no rectangle of a picture is wider than this. Larger ones draw nothing;
// the bound keeps the oval arithmetic inside 64 bits.
constexpr int32_t kShapeMaxExtent = 65535;

// Up to kMax disjoint spans of one row, increasing.
struct RowSpans {
  static constexpr int kMax = 8;
  int32_t x0[kMax];
  int32_t x1[kMax];
  int count = 0;
};

inline int32_t Max32(int32_t a, int32_t b) {
  return a > b ? a : b;
}
inline int32_t Min32(int32_t a, int32_t b) {
  return a < b ? a : b;
}

// Sends the row's spans, cut to [left, right), to the sink.
inline void RowSpansEmit(const RowSpans& row, int32_t y, int32_t left, int32_t right,
                         const SpanSink& sink) {
  for (int i = 0; i < row.count; ++i) {
    const int32_t x0 = row.x0[i] > left ? row.x0[i] : left;
    const int32_t x1 = row.x1[i] < right ? row.x1[i] : right;
    if (x0 < x1) SpanSinkSend(sink, y, x0, x1);
  }
}

// The rows of `shape` that lie inside `bounds`: [first, end).
struct RowRange {
  int32_t first;
  int32_t end;
};
RowRange VisibleRows(const ShapeRect& shape, const ShapeRect& bounds);
