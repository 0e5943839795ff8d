#pragma once
// Windows BMP files: the headers pctconv writes for a decoded picture and
// the layout it reads from a BMP to encode: 1, 4, 8 or 24 bits per pixel,
// uncompressed (bottom-up or top-down) or run-length encoded (RLE4, RLE8).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

constexpr uint32_t kBmpFileHeaderBytes = 14;
constexpr uint32_t kBmpInfoHeaderBytes = 40;      // the header pctconv writes
constexpr uint32_t kBmpLargestFile = 0x7FFFFFFF;  // the plug-in's offsets are signed 32-bit

enum class BmpCompression { kNone, kRle8, kRle4 };

// Bytes per row of a BMP: whole 32-bit words.
uint64_t BmpRowStride(uint64_t width, uint32_t bitsPerPixel);

// Pixels per metre for a resolution in dots per inch, and back (rounded).
int32_t PixelsPerMetre(uint32_t dotsPerInch);
uint32_t DotsPerInch(int32_t pixelsPerMetre);

// The file header, a 40-byte info header and the colour table for a
// bottom-up picture. The colour table has 2^bits entries for 1, 4 and 8 bits
// (missing colours black) and none for 24 bits.
std::vector<uint8_t> BmpHeaderBytes(uint32_t width, uint32_t height, uint32_t bitsPerPixel,
                                    uint32_t xDpi, uint32_t yDpi,
                                    const std::vector<PlatPaletteEntry>& palette);

// What encode needs of a BMP file.
struct BmpLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  bool topDown = false;                                // rows stored top row first
  uint32_t bitsPerPixel = 0;                           // 1, 4, 8 or 24
  BmpCompression compression = BmpCompression::kNone;  // RLE8 at 8 bits, RLE4 at 4, bottom-up
  uint32_t bitsOffset = 0;                             // file offset of the first row
  uint32_t stride = 0;                                 // bytes per row as the rows are handed on
  uint32_t dataBytes = 0;  // bytes of pixel data from bitsOffset (compressed: to the file's end)
  uint32_t xDpi = 0;       // 0: the file gives none
  uint32_t yDpi = 0;
  std::vector<PlatPaletteEntry> palette;  // the colour table as stored
};

// Parses the headers at the start of a file of `fileSize` bytes; `head` holds
// its first bytes (at least the headers and colour table, when the file has
// them). On failure `error` describes the problem for the user.
bool ParseBmp(const std::vector<uint8_t>& head, uint64_t fileSize, BmpLayout& layout,
              std::string& error);

// Bytes ParseBmp may need from the start of the file.
constexpr uint32_t kBmpHeadBytes = kBmpFileHeaderBytes + 124 + 256 * 4;
