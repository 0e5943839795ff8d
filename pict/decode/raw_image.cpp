#include "pict/decode/raw_image.h"

#include <cstring>
#include <initializer_list>

namespace {

uint32_t RoundUp(uint32_t value, uint32_t unit) {
  return (value + unit - 1) / unit * unit;
}

// Expands a 5-bit field the way the codec's 16-bit pixel maps are.
uint8_t Five(uint32_t pixel, uint32_t shift) {
  return static_cast<uint8_t>(((pixel >> shift) & 0x1Fu) << 3);
}

void Put(uint8_t* out, uint8_t red, uint8_t green, uint8_t blue, int32_t bgr) {
  out[0] = bgr != 0 ? blue : red;
  out[1] = green;
  out[2] = bgr != 0 ? red : blue;
}

}  // namespace

bool PictRawRowBytes(uint16_t depth, uint32_t width, uint32_t height, uint32_t dataLength,
                     uint32_t* rowBytes, const char** reason) {
  *rowBytes = 0;
  if (depth != 8 && depth != 16 && depth != 24 && depth != 32) {
    *reason = "'raw ' image of a depth other than 8, 16, 24 or 32 bits: not supported";
    return false;
  }
  if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) {
    *reason = "'raw ' image of no pixels";
    return false;
  }
  const uint32_t packed = width * (depth / 8u);  // at most 65535 * 4
  if (dataLength / height < packed) {
    *reason = "'raw ' image data shorter than its rows";
    return false;
  }
  const uint32_t stored = dataLength / height;
  for (const uint32_t padded : {RoundUp(packed, 4), RoundUp(packed, 2)}) {
    if (stored == padded && dataLength % height == 0) {
      *rowBytes = padded;
      return true;
    }
  }
  *rowBytes = packed;
  return true;
}

void PictRawConvertRow(const uint8_t* source, uint32_t width, uint16_t depth,
                       const uint8_t* palette, int32_t bgr, uint8_t* destination) {
  const uint8_t* in = source;
  uint8_t* out = destination;
  switch (depth) {
    case 8:
      for (uint32_t x = 0; x < width; ++x, ++in, out += 3) {
        const uint8_t* colour = palette + 3u * *in;
        Put(out, colour[0], colour[1], colour[2], bgr);
      }
      break;
    case 16:
      for (uint32_t x = 0; x < width; ++x, in += 2, out += 3) {
        const uint32_t pixel = (static_cast<uint32_t>(in[0]) << 8) | in[1];
        Put(out, Five(pixel, 10), Five(pixel, 5), Five(pixel, 0), bgr);
      }
      break;
    case 24:
      if (bgr == 0) {
        std::memcpy(out, in, 3u * width);
        break;
      }
      for (uint32_t x = 0; x < width; ++x, in += 3, out += 3) Put(out, in[0], in[1], in[2], bgr);
      break;
    case 32:
      for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) Put(out, in[1], in[2], in[3], bgr);
      break;
    default:
      break;
  }
}

void PictRawStandardPalette(uint8_t* triples) {
  static const uint8_t kRamp[10] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
  std::memset(triples, 0, kPictRawPaletteBytes);
  uint8_t* out = triples;
  for (uint32_t i = 0; i < 215; ++i, out += 3) {
    out[0] = static_cast<uint8_t>(0x33 * (5 - i / 36));
    out[1] = static_cast<uint8_t>(0x33 * (5 - i / 6 % 6));
    out[2] = static_cast<uint8_t>(0x33 * (5 - i % 6));
  }
  // Ramps of red, green, blue, then grey; entry 255 stays black.
  for (uint32_t ramp = 0; ramp < 4; ++ramp) {
    for (const uint8_t level : kRamp) {
      out[0] = ramp == 0 || ramp == 3 ? level : 0;
      out[1] = ramp == 1 || ramp == 3 ? level : 0;
      out[2] = ramp == 2 || ramp == 3 ? level : 0;
      out += 3;
    }
  }
}

void PictRawPaletteFromTable(const uint8_t* table, uint32_t entries, uint8_t* triples) {
  std::memset(triples, 0, kPictRawPaletteBytes);
  for (uint32_t i = 0; i < entries && i < 256; ++i) {
    const uint8_t* entry = table + 8u * i;
    const uint32_t value = (static_cast<uint32_t>(entry[0]) << 8) | entry[1];
    // Tables of device colours number their entries in order instead.
    const uint32_t slot = value <= 255 ? value : i;
    // 16-bit components: the high byte is the 8-bit colour.
    triples[3 * slot] = entry[2];
    triples[3 * slot + 1] = entry[4];
    triples[3 * slot + 2] = entry[6];
  }
}
