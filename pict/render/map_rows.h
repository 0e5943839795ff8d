#pragma once
// The rows of one bitmap or pixel map opcode, read one at a time from the
// byte window and handed over in the form the drawing takes
// (draw_pixmap.h): indices or bits as stored, direct colour as blue, green,
// red triples.
//
// How a row is stored follows from the record:
//   - rows of fewer than 8 bytes, BitsRect and BitsRgn: plain, row bytes each
//   - pack type 1: plain pixels; pack type 2 (32-bit): plain red, green, blue
//   - 16-bit pixels (pack type 0 or 3): PackBits over 16-bit words
//   - 32-bit pixels (pack type 0 or 4): PackBits over the component planes,
//     alpha first when there are four
//   - bitmaps and indexed maps otherwise: PackBits over bytes
// Each packed row starts with its length: one byte, two where the row is
// longer than 250 bytes (and where the first byte is 0, which only a
// 2-byte length can start with).
#include <cstdint>

#include "pict/common/byte_window.h"
#include "pict/common/opcode_table.h"
#include "pict/common/reason.h"
#include "pict/decode/pixel_opcode.h"

enum PictRowForm : uint8_t {
  kPictRowsIndexed = 1,   // bits or indices, stored form
  kPictRowsXrgb = 2,      // plain 32-bit pixels: pad, red, green, blue
  kPictRowsRgb = 3,       // plain red, green, blue
  kPictRowsPlanes = 4,    // packed planes
  kPictRowsPixels16 = 5,  // 16-bit pixels
};

struct PictMapRows {
  uint8_t form;           // PictRowForm
  bool packed;            // rows carry a length and PackBits packets
  bool twoByteCounts;     // the length is two bytes
  uint8_t depth;          // the row handed over: 1, 2, 4, 8, or 24 for triples
  uint8_t planes;         // kPictRowsPlanes: 3, or 4 with alpha first
  uint32_t width;         // pixels
  uint32_t storedBytes;   // plain: bytes of a stored row; packed: of an unpacked row
  uint32_t outBytes;      // bytes of the row handed over
  uint32_t scratchBytes;  // working room PictMapRowRead needs
};

// How the rows of `record` are stored, rows of fewer than 8 bytes taken as
// plain. kUnsupportedDepth for pixel layouts
// that cannot be drawn, kBadGeometry for bounds or row bytes that cannot
// hold the pixels.
PictReason PictMapRowsSetUp(const PictPixelOpcode& record, PictMapRows* rows);
// The same with the choice made by the caller.
PictReason PictMapRowsSetUpAs(const PictPixelOpcode& record, bool plainBySize, PictMapRows* rows);

// As PictMapRowsSetUp, with the window standing at the first row: rows of
// fewer than 8 bytes that some writers pack anyway are taken as packed when
// every row in view reads as one packed row, each ending exactly where its
// length says, and an opcode follows the last.
PictReason PictMapRowsSetUpAt(const PictPixelOpcode& record, PictByteWindow* window,
                              uint8_t version, PictMapRows* rows);

// Reads the next row from the window (standing at it) and leaves the
// window after it; *row then points into `scratch` (rows->scratchBytes
// bytes) at rows->outBytes bytes of the row. kTruncated when the data
// ends, kDamagedRows when a packed row does not unpack to its length.
PictReason PictMapRowRead(const PictMapRows& rows, PictByteWindow* window, uint8_t* scratch,
                          const uint8_t** row);

// Steps over the next row without unpacking it.
PictReason PictMapRowSkip(const PictMapRows& rows, PictByteWindow* window);
