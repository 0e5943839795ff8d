#include "pict/render/pattern.h"

#include <cstddef>

void PatternTileResolve(const PictCanvas* canvas, PixPatTile* tile) {
  const size_t count = size_t{tile->width} * tile->height;
  for (size_t i = 0; i < count; ++i) tile->values[i] = PictCanvasValue(canvas, tile->pixels[i]);
}

void PatternPaintTileSpan(PictCanvas* canvas, int32_t cy, int32_t cx0, int32_t cx1,
                          const PixPatTile* tile) {
  const int64_t py = int64_t{PictPictureY(canvas, cy)} - canvas->frame.top;
  const int64_t ty = ((py % tile->height) + tile->height) % tile->height;
  const uint32_t* line = tile->values + static_cast<size_t>(ty) * tile->width;
  for (int32_t cx = cx0; cx < cx1; ++cx) {
    const int64_t px = int64_t{PictPictureX(canvas, cx)} - canvas->frame.left;
    PictCanvasSet(canvas, cx, cy, line[((px % tile->width) + tile->width) % tile->width]);
  }
}
