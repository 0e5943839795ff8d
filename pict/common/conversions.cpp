#include "pict/common/conversions.h"

#include <cstring>

#include "pict/common/codec_block.h"

namespace {

bool RowGeometryValid(const uint8_t* source, const uint8_t* destination, uint32_t count,
                      uint32_t step, uint32_t rows) {
  return source != nullptr && destination != nullptr && count != 0 && step != 0 && rows != 0;
}

// A row must hold its three planes: anything less would read and write past
// the row.
bool StepHoldsPixels(uint32_t count, uint32_t step) { return count <= step / 3; }

// Picks the bytes a row is read from: the source itself, or a copy of it
// when converting in place. Returns null when an in-place row cannot be
// copied anywhere.
const uint8_t* RowSource(const uint8_t* source, uint8_t* destination, uint8_t* scratch,
                         uint8_t* workArea, uint32_t step) {
  if (source != destination) return source;
  uint8_t* copy = scratch != nullptr ? scratch : workArea;
  std::memcpy(copy, source, step);
  return copy;
}

}  // namespace

int InterleavedToPlanar(const uint8_t* source, uint8_t* destination, uint8_t* scratch,
                        uint32_t count, uint32_t step, uint32_t rows, uint32_t order) {
  if (!RowGeometryValid(source, destination, count, step, rows)) return 0;
  const bool inPlace = source == destination;
  if (inPlace && scratch == nullptr && step > kConversionWorkArea) return 0;
  if (!StepHoldsPixels(count, step)) return 0;
  uint8_t workArea[kConversionWorkArea];
  const uint32_t first = order != 0 ? 2 : 0;
  const uint32_t last = 2 - first;
  for (uint32_t row = 0; row < rows; ++row) {
    const uint8_t* in = RowSource(source, destination, scratch, workArea, step);
    uint8_t* plane0 = destination;
    uint8_t* plane1 = destination + count;
    uint8_t* plane2 = destination + 2 * count;
    for (uint32_t j = 0; j < count; ++j) {
      const uint8_t* triple = in + 3 * j;
      plane0[j] = triple[first];
      plane1[j] = triple[1];
      plane2[j] = triple[last];
    }
    source += step;
    destination += step;
  }
  return 1;
}

int PlanarToInterleaved(const uint8_t* source, uint8_t* destination, uint8_t* scratch,
                        uint32_t count, uint32_t step, uint32_t rows, uint32_t order) {
  if (!RowGeometryValid(source, destination, count, step, rows)) return 0;
  const bool inPlace = source == destination;
  if (inPlace && scratch == nullptr && step > kConversionWorkArea) return 0;
  if (sixteenBitPixels != 0) {
    // Widened 16-bit pixels are already interleaved, red first; the host
    // takes them blue first whatever the order flag says.
    uint8_t* pixel = destination;
    const uint64_t pixels = static_cast<uint64_t>(rows) * count;
    for (uint64_t i = 0; i < pixels; ++i, pixel += 3) {
      const uint8_t red = pixel[0];
      pixel[0] = pixel[2];
      pixel[2] = red;
    }
    return 1;
  }
  if (!StepHoldsPixels(count, step)) return 0;
  uint8_t workArea[kConversionWorkArea];
  const uint32_t first = order != 0 ? 2 : 0;
  const uint32_t last = 2 - first;
  for (uint32_t row = 0; row < rows; ++row) {
    const uint8_t* in = RowSource(source, destination, scratch, workArea, step);
    const uint8_t* plane0 = in;
    const uint8_t* plane1 = in + count;
    const uint8_t* plane2 = in + 2 * count;
    for (uint32_t j = 0; j < count; ++j) {
      uint8_t* triple = destination + 3 * j;
      triple[first] = plane0[j];
      triple[1] = plane1[j];
      triple[last] = plane2[j];
    }
    source += step;
    destination += step;
  }
  return 1;
}

int SwapOuterPlanes(const uint8_t* source, uint8_t* destination, uint32_t count, uint32_t step,
                    uint32_t rows) {
  if (!RowGeometryValid(source, destination, count, step, rows)) return 0;
  if (!StepHoldsPixels(count, step)) return 0;
  for (uint32_t row = 0; row < rows; ++row) {
    if (source == destination) {
      uint8_t* plane0 = destination;
      uint8_t* plane2 = destination + 2 * count;
      for (uint32_t j = 0; j < count; ++j) {
        const uint8_t first = plane0[j];
        plane0[j] = plane2[j];
        plane2[j] = first;
      }
    } else {
      std::memcpy(destination, source + 2 * count, count);
      std::memcpy(destination + count, source + count, count);
      std::memcpy(destination + 2 * count, source, count);
    }
    source += step;
    destination += step;
  }
  return 1;
}

int InvertBytes(uint8_t* area, uint32_t length) {
  const uint32_t words = length / 4;
  for (uint32_t i = 0; i < words; ++i) {
    uint32_t word;
    std::memcpy(&word, area + 4 * i, 4);
    word = ~word;
    std::memcpy(area + 4 * i, &word, 4);
  }
  for (uint32_t i = words * 4; i < length; ++i) {
    area[i] = static_cast<uint8_t>(~area[i]);
  }
  return 1;
}
