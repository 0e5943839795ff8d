#pragma once
// Lines drawn with a rectangular pen: the union of the pen (penWidth x
// penHeight, its top-left corner on the path) placed at every point of the
// line's path from (h1, v1) to (h2, v2). The path steps one pixel at a time
// along the longer axis and rounds the other coordinate to the nearest
// grid line (halves away from the upper end point), so a line covers the
// same pixels whichever end it is drawn from. A zero-length line is one
// pen; a pen with no width or height draws nothing.
#include "pict/render/shape_span.h"

void ShapeLine(int32_t h1, int32_t v1, int32_t h2, int32_t v2, int32_t penWidth, int32_t penHeight,
               const ShapeRect& bounds, const SpanSink& sink);
