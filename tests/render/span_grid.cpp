#include "tests/render/span_grid.h"

#include <cstdio>

SpanGrid::SpanGrid(ShapeRect area)
    : bounds(area), cover(static_cast<size_t>(Width()) * static_cast<size_t>(Height()), 0) {}

namespace {
void Record(void* context, int32_t y, int32_t x0, int32_t x1) {
  SpanGrid& grid = *static_cast<SpanGrid*>(context);
  char text[96];
  if (x0 >= x1 || y < grid.bounds.top || y >= grid.bounds.bottom || x0 < grid.bounds.left ||
      x1 > grid.bounds.right) {
    std::snprintf(text, sizeof text, "span y %d [%d, %d) empty or out of bounds", y, x0, x1);
    grid.faults.push_back(text);
    return;
  }
  if (y < grid.lastY || (y == grid.lastY && x0 < grid.lastX1)) {
    std::snprintf(text, sizeof text, "span y %d [%d, %d) out of order or overlapping", y, x0, x1);
    grid.faults.push_back(text);
  }
  grid.lastY = y;
  grid.lastX1 = x1;
  for (int32_t x = x0; x < x1; ++x) {
    ++grid.cover[static_cast<size_t>(y - grid.bounds.top) * grid.Width() + (x - grid.bounds.left)];
  }
}
}  // namespace

SpanSink SpanGrid::Sink() {
  return SpanSink{this, Record};
}

int SpanGrid::At(int32_t x, int32_t y) const {
  if (x < bounds.left || x >= bounds.right || y < bounds.top || y >= bounds.bottom) return 0;
  return cover[static_cast<size_t>(y - bounds.top) * Width() + (x - bounds.left)];
}

long SpanGrid::Covered() const {
  long n = 0;
  for (int c : cover) n += c > 0;
  return n;
}

std::string SpanGrid::Picture() const {
  std::string out;
  for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
    for (int32_t x = bounds.left; x < bounds.right; ++x) {
      const int c = At(x, y);
      out += c == 0 ? '.' : c == 1 ? '#' : static_cast<char>('0' + (c > 9 ? 9 : c));
    }
    out += '\n';
  }
  return out;
}
