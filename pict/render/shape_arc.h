#pragma once
// Arcs and wedges of the oval inscribed in a rectangle. Angles are in
// degrees clockwise from 12 o'clock and are measured on the rectangle as if
// it were square: 45 always points at the top-right corner. A negative arc
// angle runs counter-clockwise; an arc of 360 degrees or more is the whole
// oval, one of 0 degrees draws nothing. A pixel belongs to the wedge when
// the direction from the rectangle's centre to the pixel's centre lies in
// [start, start + arc); the centre pixel of an odd-sized oval always does.
#include "pict/render/shape_span.h"

// Start in [0, 360), extent in [0, 360]; from a picture's angles.
struct ArcAngles {
  int32_t start;
  int32_t extent;
};
ArcAngles ArcAnglesFor(int32_t startAngle, int32_t arcAngle);

// PaintArc: the oval's pixels inside the wedge.
void ShapePaintArc(const ShapeRect& rect, int32_t startAngle, int32_t arcAngle,
                   const ShapeRect& bounds, const SpanSink& sink);
// FrameArc: the framed oval's pixels inside the wedge (the curve only, no
// radii).
void ShapeFrameArc(const ShapeRect& rect, int32_t startAngle, int32_t arcAngle, int32_t penWidth,
                   int32_t penHeight, const ShapeRect& bounds, const SpanSink& sink);
