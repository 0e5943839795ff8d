#pragma once
// A span sink that counts how often each pixel of a small area is covered
// and records every breach of the span contract (a span out of the bounds,
// empty, out of order or overlapping an earlier one of its row).
#include <cstdint>
#include <string>
#include <vector>

#include "pict/render/shape_span.h"

struct SpanGrid {
  ShapeRect bounds;
  std::vector<int> cover;  // row-major over bounds
  std::vector<std::string> faults;
  int32_t lastY = INT32_MIN;
  int32_t lastX1 = INT32_MIN;

  explicit SpanGrid(ShapeRect area);
  SpanSink Sink();
  int At(int32_t x, int32_t y) const;
  int32_t Width() const { return bounds.right - bounds.left; }
  int32_t Height() const { return bounds.bottom - bounds.top; }
  long Covered() const;  // pixels covered at least once
  // Rows of '#' (covered once), '2'.. (more often) and '.', one line each.
  std::string Picture() const;
};

// The picture of a grid the size of `area` where `inside(x, y)` holds.
template <typename Inside>
std::string PictureOf(ShapeRect area, Inside inside) {
  std::string out;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    for (int32_t x = area.left; x < area.right; ++x) out += inside(x, y) ? '#' : '.';
    out += '\n';
  }
  return out;
}
