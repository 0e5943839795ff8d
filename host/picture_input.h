#pragma once
// A picture to encode, read from a BMP, PNG or netpbm file row by row into
// the rows the plug-in takes (see RasterLayout): palette indices of 1, 4 or
// 8 bits, or blue, green, red. Only the rows being converted are held.
#include <cstdint>
#include <string>
#include <vector>

#include "host/bmp_format.h"
#include "host/file_io.h"
#include "host/image_format.h"
#include "host/output_file.h"

struct PictureInput {
  ImageFormat format = ImageFormat::kNone;
  int fd = kNoDescriptor;
  InputStream stream;
  RasterLayout layout;    // what the plug-in is given
  bool bottomUp = false;  // rows come bottom row first
  uint32_t rowsRead = 0;
  bool composited = false;  // an alpha channel or transparency was put on white
  std::string error;        // what is wrong with the file, for the user

  // netpbm
  char netpbmKind = 0;  // '1' to '7'
  uint32_t maxval = 0;
  uint32_t depth = 0;       // samples a pixel
  bool alpha = false;       // the last sample is opacity
  bool whiteIsOne = false;  // PAM BLACKANDWHITE
  // BMP
  BmpLayout bmp;
  std::vector<uint8_t> indices;  // RLE: the row being built, one index a pixel
  uint32_t rleX = 0;
  uint32_t rleBlankRows = 0;  // rows a move skipped, still to hand on
  bool rleEnded = false;      // the end-of-bitmap code was read
  // PNG
  void* png = nullptr;
  int pngFormat = 0;
  uint32_t pngBits = 0;
  uint32_t pngColourType = 0;

  std::vector<uint8_t> raw;  // one row as the file holds it
};

// Opens the file, tells its format by its first bytes and reads its headers.
// False with `error` set when it is no picture pctconv can encode.
bool OpenPictureInput(const std::string& path, PictureInput& input);
// The next row, in the file's order (see bottomUp), into `row` of
// layout.stride bytes (the padding is zeroed).
bool ReadPictureRow(PictureInput& input, uint8_t* row);
void ClosePictureInput(PictureInput& input);

// The sides a PICT picture can have: its bounds are signed 16-bit.
constexpr uint32_t kLargestPictSide = 0x7FFF;

// Reads for each format.
bool OpenNetpbmInput(PictureInput& input);
bool ReadNetpbmRow(PictureInput& input, uint8_t* row);
bool OpenBmpInput(PictureInput& input, const std::vector<uint8_t>& head, uint64_t fileSize);
bool ReadBmpRow(PictureInput& input, uint8_t* row);
bool OpenPngInput(PictureInput& input);
bool ReadPngRow(PictureInput& input, uint8_t* row);
void ClosePngInput(PictureInput& input);

// Puts an opaque colour over white by its opacity, in 16-bit samples.
inline uint16_t OnWhite(uint32_t sample, uint32_t opacity, uint32_t largest) {
  return static_cast<uint16_t>((sample * opacity + largest * (largest - opacity) + largest / 2) /
                               largest);
}
// A sample of 0..largest as 8 bits, rounded.
inline uint8_t ToEightBits(uint32_t sample, uint32_t largest) {
  return static_cast<uint8_t>((sample * 255u + largest / 2) / largest);
}
