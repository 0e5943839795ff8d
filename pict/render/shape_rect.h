#pragma once
// Rectangles: painted, they cover exactly their pixels; framed, a border
// of the pen's width at the sides and its height at the top and bottom,
// inside the rectangle.
#include "pict/render/shape_span.h"

void ShapePaintRect(const ShapeRect& rect, const ShapeRect& bounds, const SpanSink& sink);
// A pen with no width or height draws nothing.
void ShapeFrameRect(const ShapeRect& rect, int32_t penWidth, int32_t penHeight,
                    const ShapeRect& bounds, const SpanSink& sink);
