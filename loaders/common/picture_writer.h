#pragma once
// Writing a PICT file for a desktop framework's saver, through the
// plug-in's save entries.
#include <cstddef>
#include <cstdint>

#include "loaders/common/loader_error.h"

struct RgbColour {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

// An image to save, top row first, `stride` bytes from one row to the next.
// Direct colour: `paletteCount` 0 and `pixelBytes` 3 or 4 per pixel, red,
// green, blue first (a fourth byte, alpha, is not stored). Indexed:
// `paletteCount` 1 to 256 colours and one index byte per pixel
// (`pixelBytes` 1); up to 16 colours are written as 4-bit pixels.
struct SaveImage {
  uint32_t width;
  uint32_t height;
  const uint8_t* pixels;
  size_t stride;
  uint32_t pixelBytes;
  const RgbColour* palette;
  uint32_t paletteCount;
  uint32_t dotsPerInch;  // 0: 72
};

// Writes the picture into the file `file` (a descriptor open for writing,
// positioned at its start), front to back. On failure the file holds
// nothing usable and the caller removes it.
LoaderError WritePictureFile(int file, const SaveImage& image);
