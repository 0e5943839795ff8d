#pragma once
// Writes version-2 pictures of several opcodes for the renderer's tests:
// bitmaps and pixel maps placed anywhere, with clip and mask regions,
// colours and origin. Rows are stored plain (BitsRect, BitsRgn, and
// DirectBitsRect with pack type 1), so every row is as the test gives it.
#include <cstdint>
#include <vector>

#include "pict/common/opcode_walk.h"
#include "pict/render/canvas.h"
#include "tests/support/pict_builder.h"

struct PictureWriter {
  // Preamble, size, frame, version and a header at 72 dpi.
  explicit PictureWriter(PictRect frame);
  // An extended header at `res` dots per inch over `pixels`, in place of
  // the first one.
  void ExtendedHeader(uint16_t res, PictRect pixels);

  void Clip(const std::vector<uint8_t>& region);
  void Fore(PictRgb colour);
  void Back(PictRgb colour);
  void Origin(int16_t dh, int16_t dv);

  // `rows`: height rows of `rowBytes` (at least 8) bytes. A mask makes it
  // BitsRgn.
  void Bitmap(PictRect bounds, uint16_t rowBytes, const std::vector<uint8_t>& rows, PictRect source,
              PictRect destination, uint16_t mode, const std::vector<uint8_t>& mask = {});
  // Indexed pixel map of `depth` bits and the colour table `colours`
  // (triples).
  void Indexed(uint16_t depth, const std::vector<uint8_t>& colours, PictRect bounds,
               uint16_t rowBytes, const std::vector<uint8_t>& rows, PictRect source,
               PictRect destination, uint16_t mode, const std::vector<uint8_t>& mask = {});
  // Direct pixel map: `rgb` holds red, green, blue triples, row after row.
  void Direct(PictRect bounds, const std::vector<uint8_t>& rgb, PictRect source,
              PictRect destination, uint16_t mode, const std::vector<uint8_t>& mask = {});
  // Any opcode and its data as given.
  void Raw(uint16_t opcode, const std::vector<uint8_t>& data);

  // The end of the picture; returns the file.
  std::vector<uint8_t> End();

 private:
  PictureBuilder out;
  size_t headerAt = 0;
  void Align();
  void Put(PictRect r);
};
