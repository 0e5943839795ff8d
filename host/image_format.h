#pragma once
// The file formats pctconv reads and writes besides PICT, how a file name or
// a -f word names one, and the picture as the plug-in exchanges it: rows of
// a device-independent bitmap (1, 4 or 8 bits of palette indices, first
// pixel in the high bits, or blue, green, red bytes), each a whole number of
// 32-bit words.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

enum class ImageFormat {
  kNone,
  kPict,
  kBmp,
  kPng,
  kPnm,  // netpbm, the kind chosen by the picture: PBM, PGM or PPM
  kPbm,
  kPgm,
  kPpm,
  kPam,
};

// The -f word and the usual extension (".bmp"); kPict's is ".pct".
const char* FormatName(ImageFormat format);
const char* FormatExtension(ImageFormat format);
// kNone for a word or extension that names no format.
ImageFormat FormatNamed(const std::string& word);
ImageFormat FormatOfPath(const std::string& path);
// The format a file's first bytes show, kNone when none.
ImageFormat FormatOfContent(const uint8_t* bytes, size_t count);
// Whether this build reads and writes the format (PNG needs a library that
// the Windows build lacks).
bool FormatAvailable(ImageFormat format);

struct RasterLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bits = 0;    // 1, 4 or 8: indexed; 24: blue, green, red
  uint32_t stride = 0;  // bytes per row, whole 32-bit words
  uint32_t xDpi = 0;    // 0: not known
  uint32_t yDpi = 0;
  std::vector<PlatPaletteEntry> palette;  // indexed pictures: at most 2^bits colours
};

// Bytes per row of a device-independent bitmap.
uint64_t DibRowStride(uint64_t width, uint32_t bitsPerPixel);

// Colours that a palette index or a pixel stands for.
bool PaletteIsGrey(const std::vector<PlatPaletteEntry>& palette);
// Only black and white.
bool PaletteIsBlackAndWhite(const std::vector<PlatPaletteEntry>& palette);
// The grey level (Rec. 601 weights) of a colour.
uint8_t GreyOf(uint8_t red, uint8_t green, uint8_t blue);

// Pixel `x` of an indexed row.
inline uint32_t IndexAt(const uint8_t* row, uint32_t bits, uint32_t x) {
  switch (bits) {
    case 1:
      return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4:
      return (x & 1) != 0 ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4;
    default:
      return row[x];
  }
}
