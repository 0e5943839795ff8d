#pragma once
#include <cstdint>

#include "pict/common/opcode_walk.h"
#include "pict/render/canvas.h"
#include "pict/render/region.h"

// Drawing one bitmap or pixel map into the canvas, a row at a time, the way
// QuickDraw's copy does: the source rectangle of the map goes to the
// destination rectangle (nearest-neighbour where their sizes differ), only
// inside the frame, the clip region and the mask region.
//
// Source modes: a bitmap (depth 1) draws its 1 bits in the fore colour and
// its 0 bits in the back colour, by the rules of PictPaint in canvas.h.
// A pixel map of colours: copy writes the source colour (the not forms its
// complement); or, bic and xor combine source and destination as QuickDraw
// does on colour: taking black as all bits set, so that or darkens, bic
// lightens and xor with black inverts; transparent leaves the pixels whose
// colour is the back colour; ditherCopy copies. A source of colours with
// alpha (depth 32: a decoded compressed image) is first drawn over the
// canvas by its alpha, then the mode applies to that colour.

struct PictPixmapSource {
  uint8_t
      depth;  // 1 (bitmap bits), 2, 4, 8 (palette entries), 24 (blue, green, red) or 32 (and alpha)
  const uint8_t* palette;  // depths 2-8: 256 red, green, blue triples
  PictRect bounds;         // picture coordinates of the map's pixels
  PictRect source;         // the part of the map drawn, in the bounds' coordinates
  PictRect destination;    // where it is drawn, picture coordinates
  uint16_t mode;           // the opcode's transfer mode
  PictRgb fore;            // fore and back colours in effect
  PictRgb back;
  const PictRegion* mask;  // mask region in picture coordinates, or null
  const PictRegion* clip;  // clip region, or null
};

// Bytes one source row takes: the bounds' width at the depth, 24 as three
// bytes a pixel (blue, green, red, the direct canvas's order).
uint32_t PictPixmapRowBytes(const PictPixmapSource& source);

// Values of scratch a draw of `source` needs.
uint32_t PictPixmapDrawScratch(const PictPixmapSource& source);

struct PictPixmapDraw {
  PictCanvas* canvas;
  PictPixmapSource source;
  int64_t left, right, top, bottom;  // the destination in canvas pixels, not limited
  int32_t sourceWidth, sourceHeight;
  int32_t firstColumn;  // source.left - bounds.left: the row's first pixel drawn
  uint32_t rowBytes;
  uint32_t fore, back;  // canvas values
  uint8_t operation;    // PictOperation
  bool invert;
  bool transparent;
  bool identity;  // indexed canvas of the map's own palette: entries copy unchanged
  PictRegionCursor clipCursor;
  PictRegionCursor maskCursor;
  int32_t* clipSpans;
  int32_t* maskSpans;
  int32_t* spansA;
  int32_t* spansB;
  uint8_t* runRow;  // one canvas row of room, or null: see PictPixmapDrawStart
  uint32_t runRowBytes;
  uint32_t values[256];  // canvas value of each palette entry
};

// Sets up a draw. False when the source is not drawable (depth, palette,
// rectangles) or the scratch is smaller than PictPixmapDrawScratch; an empty
// source or destination is drawable and draws nothing. With `runRow`, room
// for one canvas row (PictCanvasRowBytes of the canvas), bitmaps and scaled
// maps in the copy modes are drawn by runs: each source row is made once
// into a canvas row of its pixels at their columns, and the canvas rows it
// covers take spans of it; without it they are drawn a pixel at a time, to
// the same result.
bool PictPixmapDrawStart(PictPixmapDraw* draw, PictCanvas* canvas, const PictPixmapSource* source,
                         int32_t* scratch, uint32_t scratchCount, uint8_t* runRow = nullptr,
                         uint32_t runRowBytes = 0);

// Draws the map's row at picture y `y` (bounds.top <= y < bounds.bottom),
// `length` bytes at `row`. Rows outside the source rectangle draw nothing.
// A row shorter than PictPixmapRowBytes draws nothing.
void PictPixmapDrawRow(PictPixmapDraw* draw, int32_t y, const uint8_t* row, uint32_t length);
