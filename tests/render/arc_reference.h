#pragma once
// The arc's spans by a plain model of its rules (see arc_reference.cpp).
#include "pict/render/shape_arc.h"

void ReferencePaintArc(const ShapeRect& rect, int32_t startAngle, int32_t arcAngle,
                       const ShapeRect& bounds, const SpanSink& sink);
void ReferenceFrameArc(const ShapeRect& rect, int32_t startAngle, int32_t arcAngle,
                       int32_t penWidth, int32_t penHeight, const ShapeRect& bounds,
                       const SpanSink& sink);
