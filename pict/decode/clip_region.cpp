#include "pict/decode/clip_region.h"

#include "pict/common/big_endian.h"
#include "pict/common/format.h"

bool PictRegionCovers(const uint8_t* region, uint32_t size, const PictRect& rect) {
  if (size < kMinRegionBytes) return false;
  const PictRect box = PictReadRect(region + 2);
  if (box.top > rect.top || box.left > rect.left || box.bottom < rect.bottom ||
      box.right < rect.right) {
    return false;
  }
  if (size == kMinRegionBytes) return true;  // the rectangle itself
  // Scan lines: y, then x values where the region's inside flips, ended by
  // 0x7FFF; 0x7FFF ends the region. The x values in force between two
  // lines are the xor of all lines so far: pairs of them give the spans.
  constexpr uint32_t kMostFlips = 64;
  constexpr int32_t kEnd = 0x7FFF;
  int32_t flips[kMostFlips];
  uint32_t count = 0;
  uint32_t p = kMinRegionBytes;
  int32_t y = INT32_MIN;  // rows before the first line are outside
  const auto word = [&](int32_t* value) {
    if (p + 2 > size) return false;
    *value = static_cast<int16_t>(ReadBE16(region + p));
    p += 2;
    return true;
  };
  // Every row of rect in [from, to) must be covered by the spans in force.
  const auto spansCover = [&](int32_t from, int32_t to) {
    const int32_t top = from > rect.top ? from : rect.top;
    const int32_t bottom = to < rect.bottom ? to : rect.bottom;
    if (top >= bottom) return true;
    for (uint32_t i = 0; i + 1 < count; i += 2) {
      if (flips[i] <= rect.left && flips[i + 1] >= rect.right) return true;
    }
    return false;
  };
  for (;;) {
    int32_t lineY = 0;
    if (!word(&lineY)) return false;
    if (lineY == kEnd) return spansCover(y, INT32_MAX);
    if (lineY < y) return false;  // lines go down
    if (!spansCover(y, lineY)) return false;
    y = lineY;
    for (;;) {
      int32_t x = 0;
      if (!word(&x)) return false;
      if (x == kEnd) break;
      // Flip x: remove it if present, else insert it in order.
      uint32_t i = 0;
      while (i < count && flips[i] < x) ++i;
      if (i < count && flips[i] == x) {
        for (uint32_t k = i; k + 1 < count; ++k) flips[k] = flips[k + 1];
        --count;
      } else {
        if (count == kMostFlips) return false;
        for (uint32_t k = count; k > i; --k) flips[k] = flips[k - 1];
        flips[i] = x;
        ++count;
      }
    }
  }
}

bool PictClipHidesFrame(PictByteWindow* w, const PictOpcode& op, const PictRect& frame) {
  if (frame.top >= frame.bottom || frame.left >= frame.right) return false;
  if (op.dataBytes > w->capacity || !PictWindowEnsure(w, op.dataBytes)) return true;
  return !PictRegionCovers(PictWindowHere(*w), op.dataBytes, frame);
}
