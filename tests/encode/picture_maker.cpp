#include "tests/encode/picture_maker.h"

#include <algorithm>

namespace {

// Host bytes of one row: every row different, shaped by the content.
std::vector<uint8_t> RowBytes(Content content, uint32_t length, uint32_t seed) {
  switch (content) {
    case Content::kFlat: {
      std::vector<uint8_t> row(length, static_cast<uint8_t>(seed * 37));
      if (length > 5) row[length / 2] = static_cast<uint8_t>(seed * 37 + 1);
      return row;
    }
    case Content::kShortRuns: {
      // Runs of one to four bytes: literals broken by runs of three.
      const std::vector<uint8_t> noise = NoiseBytes(length, seed);
      std::vector<uint8_t> row(length);
      for (uint32_t i = 0, run = 1; i < length; run = run % 4 + 1) {
        const uint8_t value = noise[i];
        for (uint32_t k = 0; k < run && i < length; ++k) row[i++] = value;
      }
      return row;
    }
    case Content::kNoise:
      break;
  }
  return NoiseBytes(length, seed);
}

}  // namespace

std::string ContentName(Content content) {
  switch (content) {
    case Content::kFlat:
      return "flat";
    case Content::kShortRuns:
      return "short runs";
    case Content::kNoise:
      return "noise";
  }
  return "?";
}

TestPicture MakePicture(int16_t colourClass, int16_t bitsPerPixel, uint16_t width, uint16_t height,
                        Content content, uint32_t seed, bool blackFirst) {
  TestPicture p;
  p.spec = PluginSpec(colourClass, bitsPerPixel, width, height);
  const uint32_t rowBytes = p.spec.rowBytes;
  p.rows.assign(static_cast<size_t>(rowBytes) * height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    const std::vector<uint8_t> row = RowBytes(content, rowBytes, seed * 1000 + y);
    std::copy(row.begin(), row.end(), p.rows.begin() + static_cast<ptrdiff_t>(y) * rowBytes);
  }
  if (colourClass == kPictClassBilevel) {
    p.palette = blackFirst ? std::vector<uint8_t>{0, 0, 0, 255, 255, 255}
                           : std::vector<uint8_t>{255, 255, 255, 0, 0, 0};
  } else if (colourClass == kPictClassIndexed) {
    p.palette = NoiseBytes(768, seed + 7);
  }
  p.image.width = width;
  p.image.height = height;
  p.image.pixels.resize(static_cast<size_t>(width) * height * 3);
  const uint32_t bits = colourClass == kPictClassBilevel   ? 1
                        : colourClass == kPictClassIndexed ? static_cast<uint32_t>(bitsPerPixel)
                                                           : 24;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = p.rows.data() + static_cast<size_t>(y) * rowBytes;
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* out = &p.image.pixels[(static_cast<size_t>(y) * width + x) * 3];
      if (bits == 24) {  // host pixels blue, green, red
        out[0] = row[3 * x + 2];
        out[1] = row[3 * x + 1];
        out[2] = row[3 * x];
        continue;
      }
      const uint32_t bit = x * bits;
      const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      std::copy(p.palette.begin() + 3 * index, p.palette.begin() + 3 * index + 3, out);
    }
  }
  return p;
}
