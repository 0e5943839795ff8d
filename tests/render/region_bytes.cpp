#include "tests/render/region_bytes.h"

namespace {
void Put16(std::vector<uint8_t>& out, int32_t v) {
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  out.push_back(static_cast<uint8_t>(v & 0xFF));
}
}  // namespace

std::vector<uint8_t> RegionBytes(const PictRect& bounds, const std::vector<RegionLine>& lines) {
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, bounds.top);
  Put16(out, bounds.left);
  Put16(out, bounds.bottom);
  Put16(out, bounds.right);
  if (!lines.empty()) {
    for (const RegionLine& line : lines) {
      Put16(out, line.y);
      for (int16_t x : line.points) Put16(out, x);
      Put16(out, 0x7FFF);
    }
    Put16(out, 0x7FFF);
  }
  out[0] = static_cast<uint8_t>(out.size() >> 8);
  out[1] = static_cast<uint8_t>(out.size());
  return out;
}

bool RegionContains(const PictRect& bounds, const std::vector<RegionLine>& lines, int32_t x,
                    int32_t y) {
  if (x < bounds.left || x >= bounds.right || y < bounds.top || y >= bounds.bottom) return false;
  if (lines.empty()) return true;
  bool inside = false;
  for (const RegionLine& line : lines) {
    if (line.y > y) continue;
    int odd = 0;
    for (int16_t p : line.points) odd ^= p <= x ? 1 : 0;
    inside = inside != (odd != 0);
  }
  return inside;
}
