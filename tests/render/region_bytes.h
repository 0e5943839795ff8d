#pragma once
// Region records for tests, written from their bounds and scan lines.
#include <cstdint>
#include <utility>
#include <vector>

#include "pict/common/opcode_walk.h"

struct RegionLine {
  int16_t y;
  std::vector<int16_t> points;
};

// The record in the file's form: size word, bounds, lines, end marks. A
// rectangle when `lines` is empty.
std::vector<uint8_t> RegionBytes(const PictRect& bounds, const std::vector<RegionLine>& lines);

// The region's inside by its definition: the bounds, and an odd number of
// points at or left of x summed over every line at or above y.
bool RegionContains(const PictRect& bounds, const std::vector<RegionLine>& lines, int32_t x,
                    int32_t y);
