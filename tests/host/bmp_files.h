#pragma once
// BMP files for the end-to-end tests: a writer of every layout encode takes,
// and a strict reader of what decode writes. Kept apart from pctconv's own
// BMP code, so that a fault there is not mirrored here.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

struct TestColour {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

// A picture of 1, 4 or 8 bits (palette and one index a pixel) or 24 bits
// (pixels as RGB), rows top first.
struct TestBitmap {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bits = 0;
  std::vector<TestColour> palette;
  std::vector<uint8_t> indexes;
  std::vector<uint8_t> rgb;
};

// A pattern with every colour of a palette of `colours` entries (2^bits when
// 0) used, or a colour gradient with noise for 24 bits.
TestBitmap PatternBitmap(uint32_t width, uint32_t height, uint32_t bits, uint32_t colours = 0);
RgbImage BitmapPixels(const TestBitmap& bitmap);

struct BmpLayoutOptions {
  uint32_t infoHeaderBytes = 40;  // 12, 40, 52, 56, 64, 108 or 124
  bool topDown = false;
  uint32_t gapBytes = 0;        // between the colour table and the rows
  bool declareColours = false;  // write the palette's size as colours used
};

std::vector<uint8_t> MakeBmp(const TestBitmap& bitmap, const BmpLayoutOptions& options = {});

// Reads a BMP as decode must write it: 40-byte info header, bottom-up,
// uncompressed, a full colour table for 1, 4 and 8 bits, sizes in the
// headers that agree with the file. False with `why` set otherwise.
bool ReadDecodedBmp(const std::vector<uint8_t>& file, RgbImage& image, uint32_t& bits,
                    std::string& why);

// The resolution a decoded BMP gives, in pixels per metre.
int32_t BmpPixelsPerMetre(const std::vector<uint8_t>& file);
