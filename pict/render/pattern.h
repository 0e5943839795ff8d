#pragma once
// Patterns: an 8 x 8 one-bit pattern (bit 7 - (x mod 8) of byte y mod 8,
// 1 painting the fore colour) or a pixel pattern's tile of colours of its
// own. Both are aligned to the top-left corner of the frame in the current
// coordinates, so a scaled canvas shows them at their size in points.
#include <cstdint>

#include "pict/render/canvas.h"

struct Pattern8 {
  uint8_t rows[8];
};
constexpr Pattern8 kPatternBlack = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
constexpr Pattern8 kPatternWhite = {{0, 0, 0, 0, 0, 0, 0, 0}};

// A pixel pattern's colours, width x height (1 .. kPixPatMaxSide each),
// rows top down; `values` the same as canvas pixel values once
// PatternTileResolve has run for the canvas drawn on.
constexpr int32_t kPixPatMaxSide = 64;
struct PixPatTile {
  uint16_t width;
  uint16_t height;
  PictRgb pixels[kPixPatMaxSide * kPixPatMaxSide];
  uint32_t values[kPixPatMaxSide * kPixPatMaxSide];
};

void PatternTileResolve(const PictCanvas* canvas, PixPatTile* tile);

// Copies the tile onto canvas row cy, columns [cx0, cx1) (inside the
// canvas), whatever the pen mode: pixel patterns are drawn in patCopy.
void PatternPaintTileSpan(PictCanvas* canvas, int32_t cy, int32_t cx0, int32_t cx1,
                          const PixPatTile* tile);
