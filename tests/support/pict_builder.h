#pragma once
// Writes small version-2 PICT pictures for tests and measurements, from
// rows given in the host's terms. Independent of the encoder: indexed and
// bilevel rows are stored plain, direct rows PackBits-packed as literals.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct PictureSpec {
  enum Kind { kBitmap, kIndexed, kDirect32 } kind = kIndexed;
  uint16_t width = 1;
  uint16_t height = 1;
  uint16_t depth = 8;     // indexed: 1, 2, 4 or 8 bits per pixel
  uint16_t rowBytes = 0;  // stored row length; 0: the fewest bytes the width needs
  uint16_t resolution = 72;
  // Long comments before the pixel opcode, each of this many data bytes
  // (at most 32767).
  std::vector<uint16_t> comments;
  // Colour table of an indexed picture: red, green, blue triples.
  std::vector<uint8_t> colours;
  // Direct pictures: nonzero makes the opcode DirectBitsRgn with a mask
  // region of this many bytes (at least 10; odd sizes put the pixel data at
  // an odd offset).
  uint16_t regionBytes = 0;
};

// The stored row length of the described picture (rowBytes, or the fewest bytes the width
// needs; for direct pictures the three planes).
uint32_t StoredRowBytes(const PictureSpec& spec);

// `rows` holds height rows of StoredRowBytes each, top row first: packed
// pixels for bitmaps and indexed pictures (bit 1 of a bitmap is black),
// red, green and blue planes for direct pictures.
std::vector<uint8_t> BuildPicture(const PictureSpec& spec, const std::vector<uint8_t>& rows);

// Offset of the first pixel byte in what BuildPicture makes of `spec`.
uint32_t PixelDataOffset(const PictureSpec& spec);

// Sets the described picture's comments so that the pixel data starts at `offset`; false
// when no comments can (too close, or of the wrong parity).
bool PlacePixelDataAt(PictureSpec& spec, uint32_t offset);

// Deterministic bytes for rows and colour tables.
std::vector<uint8_t> PatternBytes(size_t count, uint32_t seed);

// Rows for `spec`: every pixel an index its colour table has (any value for
// bitmaps and direct pictures); the bytes of a stored row past its pixels
// are not zero, as a writer may leave them.
std::vector<uint8_t> PatternRows(const PictureSpec& spec, uint32_t seed);

// Drawing-only pictures written opcode by opcode: a 512-byte preamble, the
// frame, version 1 or version 2 (with the extended header at 72 dpi), a
// Clip of the frame when asked for, then what the caller adds, then the
// end. Version 2 opcodes start at even offsets: DrawOp pads before them.
struct DrawingPicture {
  uint8_t version = 2;
  std::vector<uint8_t> bytes;
};
DrawingPicture BeginDrawing(uint8_t version, int16_t left, int16_t top, int16_t right,
                            int16_t bottom, bool clipToFrame = true);
void DrawOp(DrawingPicture& picture, uint16_t opcode);  // one byte in version 1
void DrawByte(DrawingPicture& picture, uint32_t value);
void DrawWord(DrawingPicture& picture, int32_t value);
void DrawLong(DrawingPicture& picture, uint32_t value);
void DrawRect(DrawingPicture& picture, int16_t left, int16_t top, int16_t right, int16_t bottom);
void DrawPoint(DrawingPicture& picture, int16_t h, int16_t v);  // stored v first
void DrawBytes(DrawingPicture& picture, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> EndDrawing(DrawingPicture& picture);

// A polygon record of points (h, v) with its bounding box.
std::vector<uint8_t> PolygonBytes(const std::vector<std::pair<int16_t, int16_t>>& points);
