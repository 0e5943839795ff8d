#pragma once
// How the rows of one pixel opcode are stored, and the unpacking of one
// row into a caller's buffer.
//
//   PictRowFormat format = PictRowFormatOf(record, width, shortRowsPacked);
//   // per row, with the row's bytes (count included) at `in`:
//   uint32_t used = PictUnpackRow(format, in, available, rowBuffer);
//   // used == 0: the row is not all there yet; else rowBuffer holds
//   // format.outBytes bytes: bilevel or indexed pixels as stored, or red,
//   // green, blue planes of `width` bytes each (16-bit pixels: triples).
#include <cstdint>

#include "pict/decode/pixel_opcode.h"

enum class PictRowPixels : uint8_t {
  kBytes,        // as stored: bitmap or indexed pixels, or the planes of direct pixels
  kAlphaPlanes,  // four planes, alpha first, which is dropped
  kPixels16,     // big-endian x RRRRR GGGGG BBBBB pixels, widened to red, green, blue
  kPixels32,     // plain whole x R G B pixels, split into three planes
  kPixels24,     // plain R G B pixels (pack type 2), split into three planes
};

struct PictRowFormat {
  uint8_t packed;      // 1: a count and PackBits packets per row; 0: plain rows
  uint8_t countBytes;  // packed rows: 1, or 2 for rows of more than 250 bytes
  PictRowPixels pixels;
  uint8_t blueFirst;    // 16-bit pixels: widened blue, green, red rather than red first
  uint32_t plainBytes;  // plain rows: bytes of one row in the file
  uint32_t units;       // packed rows: bytes (16-bit pixels: pixels) a row unpacks to, kept
  uint32_t skipUnits;   // packed rows: leading units dropped (an alpha plane)
  uint32_t outBytes;    // bytes of one delivered row
  uint32_t width;       // pixels of a row
};

// The format of `record`'s rows, delivered `width` pixels wide in rows of
// `storedRowBytes` (the picture description's); `sixteen` for 16-bit
// direct pixels (the header parse's indicator). `shortRowsPacked` says how
// rows of fewer than 8 bytes under a packing opcode are stored: the format
// says plain, some writers pack them anyway; the caller decides from the
// data (picture_survey.h).
PictRowFormat PictRowFormatOf(const PictPixelOpcode& record, uint32_t width,
                              uint32_t storedRowBytes, bool sixteen, bool shortRowsPacked);

// Whether rows of `format` can be delivered: plain rows hold the pixels
// they are split or widened from, delivered rows hold what is unpacked.
bool PictRowFormatUsable(const PictRowFormat& format);

// Whether rows of `record` may be stored either way (fewer than 8 bytes
// under a packing opcode), so that the data must decide.
bool PictRowFormIsAmbiguous(const PictPixelOpcode& record);

// The most file bytes one row of `format` takes, its count included.
uint32_t PictLongestStoredRow(const PictRowFormat& format);

// Unpacks the row at `in` (`length` bytes available) into `out`, which has
// room for format.outBytes bytes. Answers the bytes of the row in the file,
// or 0 when not all of them are there. A packed row whose packets end early
// keeps what they gave and is black after that.
uint32_t PictUnpackRow(const PictRowFormat& format, const uint8_t* in, uint32_t length,
                       uint8_t* out);

// Whether the packed row at `in` is exactly a row of `format`: its count
// fits `length` and its packets give exactly the row's units, no more, no
// fewer. *rowBytes is then the bytes the row takes.
bool PictPackedRowExact(const PictRowFormat& format, const uint8_t* in, uint32_t length,
                        uint32_t* rowBytes);
