#include "pict/render/region.h"

#include <climits>

#include "pict/common/big_endian.h"

namespace {

int32_t Signed16(const uint8_t* p) {
  return static_cast<int16_t>(ReadBE16(p));
}

bool Rectangular(const PictRegion& region) {
  return region.bytes == nullptr || region.size <= kPictRegionHeaderBytes;
}

// Finds the scan line at `offset`: its y, or INT32_MAX at the end.
int32_t LineY(const PictRegion& region, uint32_t offset) {
  if (offset + 2 > region.size) return INT32_MAX;
  const int32_t y = Signed16(region.bytes + offset);
  return y == kPictRegionEnd ? INT32_MAX : y;
}

void Restart(PictRegionCursor* cursor) {
  cursor->next = kPictRegionHeaderBytes;
  cursor->nextY = LineY(*cursor->region, cursor->next);
  cursor->stateY = INT32_MIN;
  cursor->count = 0;
}

// XORs the line at cursor->next into the state: the symmetric difference of
// two increasing lists, which the parse bounded by maxPoints.
void ApplyLine(PictRegionCursor* cursor) {
  const PictRegion& region = *cursor->region;
  uint32_t pos = cursor->next + 2;
  const int32_t* state = cursor->points;
  int32_t* out = cursor->spare;
  uint32_t i = 0;
  uint32_t n = 0;
  for (;;) {
    const int32_t x = Signed16(region.bytes + pos);
    if (x == kPictRegionEnd) break;
    pos += 2;
    while (i < cursor->count && state[i] < x) out[n++] = state[i++];
    if (i < cursor->count && state[i] == x) {
      ++i;  // a point inverted twice cancels
    } else {
      out[n++] = x;
    }
  }
  while (i < cursor->count) out[n++] = state[i++];
  cursor->spare = cursor->points;
  cursor->points = out;
  cursor->count = n;
  cursor->stateY = cursor->nextY;
  cursor->next = pos + 2;
  cursor->nextY = LineY(region, cursor->next);
}

}  // namespace

bool PictRegionParse(const uint8_t* bytes, uint32_t available, PictRegion* region) {
  if (bytes == nullptr || available < kPictRegionHeaderBytes) return false;
  const uint32_t size = ReadBE16(bytes);
  if (size < kPictRegionHeaderBytes || size > available) return false;
  const PictRect bounds = PictReadRect(bytes + 2);
  if (bounds.top > bounds.bottom || bounds.left > bounds.right) return false;
  if (size == kPictRegionHeaderBytes) {
    *region = PictRegion{bytes, size, bounds, 2};
    return true;
  }
  // Every field is a word, and the lines end with the end mark.
  if ((size & 1u) != 0) return false;
  uint32_t total = 0;
  uint32_t pos = kPictRegionHeaderBytes;
  int32_t previousY = INT32_MIN;
  bool ended = false;
  while (pos + 2 <= size) {
    const int32_t y = Signed16(bytes + pos);
    pos += 2;
    if (y == kPictRegionEnd) {
      ended = true;
      break;
    }
    if (y <= previousY) return false;
    previousY = y;
    uint32_t points = 0;
    int32_t previousX = INT32_MIN;
    for (;;) {
      if (pos + 2 > size) return false;
      const int32_t x = Signed16(bytes + pos);
      pos += 2;
      if (x == kPictRegionEnd) break;
      if (x <= previousX) return false;
      previousX = x;
      ++points;
    }
    if ((points & 1u) != 0) return false;
    total += points;
  }
  if (!ended) return false;
  *region = PictRegion{bytes, size, bounds, total < 2 ? 2u : total};
  return true;
}

PictRegion PictRegionFromRect(const PictRect& rect) {
  PictRegion region{nullptr, 0, rect, 2};
  if (rect.bottom <= rect.top || rect.right <= rect.left) region.bounds = PictRect{0, 0, 0, 0};
  return region;
}

bool PictRegionCursorStart(PictRegionCursor* cursor, const PictRegion* region, int32_t* scratch,
                           uint32_t scratchCount) {
  *cursor = PictRegionCursor{region, 0, INT32_MAX, INT32_MIN, scratch, 0, nullptr, 0};
  if (Rectangular(*region)) return true;
  if (scratch == nullptr || scratchCount < PictRegionCursorScratch(*region)) return false;
  cursor->capacity = scratchCount / 2;
  cursor->spare = scratch + cursor->capacity;
  Restart(cursor);
  return true;
}

uint32_t PictRegionRow(PictRegionCursor* cursor, int32_t y, int32_t* spans) {
  const PictRegion& region = *cursor->region;
  const PictRect& b = region.bounds;
  if (y < b.top || y >= b.bottom || b.left >= b.right) return 0;
  if (Rectangular(region)) {
    spans[0] = b.left;
    spans[1] = b.right;
    return 2;
  }
  if (cursor->points == nullptr) return 0;  // never started
  if (y < cursor->stateY) Restart(cursor);
  while (cursor->nextY <= y) ApplyLine(cursor);
  uint32_t n = 0;
  for (uint32_t i = 0; i + 1 < cursor->count; i += 2) {
    int32_t x0 = cursor->points[i];
    int32_t x1 = cursor->points[i + 1];
    if (x0 < b.left) x0 = b.left;
    if (x1 > b.right) x1 = b.right;
    if (x0 >= x1) continue;
    spans[n++] = x0;
    spans[n++] = x1;
  }
  return n;
}

uint32_t PictIntersectSpans(const int32_t* a, uint32_t na, const int32_t* b, uint32_t nb,
                            int32_t* out) {
  uint32_t i = 0;
  uint32_t j = 0;
  uint32_t n = 0;
  while (i + 1 < na && j + 1 < nb) {
    const int32_t x0 = a[i] > b[j] ? a[i] : b[j];
    const int32_t x1 = a[i + 1] < b[j + 1] ? a[i + 1] : b[j + 1];
    if (x0 < x1) {
      out[n++] = x0;
      out[n++] = x1;
    }
    if (a[i + 1] < b[j + 1]) {
      i += 2;
    } else {
      j += 2;
    }
  }
  return n;
}

uint32_t PictClampSpans(int32_t* spans, uint32_t count, int32_t left, int32_t right) {
  uint32_t n = 0;
  for (uint32_t i = 0; i + 1 < count; i += 2) {
    const int32_t x0 = spans[i] < left ? left : spans[i];
    const int32_t x1 = spans[i + 1] > right ? right : spans[i + 1];
    if (x0 >= x1) continue;
    spans[n++] = x0;
    spans[n++] = x1;
  }
  return n;
}
