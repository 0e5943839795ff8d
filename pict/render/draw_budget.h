#pragma once
// The work a picture's drawing costs, counted while the renderer plans it.
//
// Drawing costs what it covers, and a short file can cover a great deal:
// a "paint the same rectangle" opcode is two bytes, a pen may be as large
// as the frame. So the plan adds up, opcode by opcode, the pixels each
// line, shape and text may touch (the shape's bounds cut to the frame and
// the clip, a line's swept pen) and the per-row work of polygons and
// regions, and a picture whose drawing would cost more than
// DrawBudgetLimit is refused before anything is drawn.
//
// The count follows the drawing opcodes' own state (origin, pen, clip
// bounds, the last shape of each family) without rasterising anything;
// where it cannot know (data the window does not hold) it takes the
// whole drawable area.
#include <cstdint>

#include "pict/common/opcode_walk.h"
#include "pict/render/shape_span.h"

struct DrawBudget {
  uint64_t work;  // pixels (at one pixel a point) and rows, saturating
  int32_t originH, originV;
  int32_t penH, penV;
  int32_t penWidth, penHeight;
  int32_t textSize;
  bool hasClip;
  ShapeRect clip;       // the clip region's bounds
  uint32_t clipPoints;  // of a clip of more than its bounds: most points a row
  uint64_t clipWalk;    // and the work of walking it from its top
  // The last shape of each family, for the "same" opcodes: rectangles,
  // rounded rectangles, ovals and arcs by their rectangle; a polygon by
  // its points' bounds and the sums that price it; a region by its bounds
  // and its most points a row.
  ShapeRect lastRect[4];
  bool polyValid;
  ShapeRect polyBounds;    // of its points, right and bottom included
  uint32_t polyEdges;      // edges, closing one included
  uint64_t polyEdgeRows;   // sum of the edges' heights
  uint64_t polyEdgeSpanH;  // sum of |dh| over the edges
  uint64_t polyEdgeSpanV;  // sum of |dv|
  bool regionValid;
  ShapeRect regionBounds;
  uint32_t regionPoints;
  uint64_t regionWalk;
};

void DrawBudgetReset(DrawBudget* budget);

// Counts drawing opcode `op` (or follows the state it sets). `data` holds
// `held` bytes of its data: all of it, or fewer when the window could not
// hold them. `frame` is the picture frame in picture coordinates.
void DrawBudgetOpcode(DrawBudget* budget, const PictOpcode& op, const uint8_t* data, uint32_t held,
                      const PictRect& frame);

// The most work a picture's drawing may take on a canvas of `pixels`.
uint64_t DrawBudgetLimit(uint64_t pixels);

// The work counted, on a canvas of xNum / xDen columns and yNum / yDen
// rows a point.
uint64_t DrawBudgetWork(const DrawBudget& budget, uint32_t xNum, uint32_t xDen, uint32_t yNum,
                        uint32_t yDen);
