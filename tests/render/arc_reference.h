#pragma once
// The arc's spans by a plain model of its rules (see arc_reference.cpp).
#include <cstdint>
#include <vector>

#include "pict/render/shape_arc.h"

// Spans as a shape sends them, in order: what an arc and its model are
// compared by.
struct SpanLog {
  std::vector<int32_t> values;
  SpanSink Sink() {
    return SpanSink{this, [](void* c, int32_t y, int32_t x0, int32_t x1) {
                      auto& v = static_cast<SpanLog*>(c)->values;
                      v.insert(v.end(), {y, x0, x1});
                    }};
  }
};

void ReferencePaintArc(const ShapeRect& rect, int32_t startAngle, int32_t arcAngle,
                       const ShapeRect& bounds, const SpanSink& sink);
void ReferenceFrameArc(const ShapeRect& rect, int32_t startAngle, int32_t arcAngle,
                       int32_t penWidth, int32_t penHeight, const ShapeRect& bounds,
                       const SpanSink& sink);
