#pragma once
// Writes PICT pictures for tests and measurements, independent of the
// encoder: opcode by opcode (PictureBuilder), whole from a description and
// rows given in the host's terms (BuildPicture: indexed and bilevel rows
// stored plain, direct rows PackBits-packed), or drawing opcodes alone
// (DrawingPicture).
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

using Bytes = std::vector<uint8_t>;

// PackBits: runs of three or more equal bytes as run packets, the rest as
// literals of up to 128 bytes.
Bytes PackBits(const Bytes& row);
// The same over 16-bit pixels, each stored big-endian.
Bytes PackBits16(const std::vector<uint16_t>& pixels);

// Big-endian fields appended to bytes: words and longs (their low 16 and 32
// bits) and rectangles, top, left, bottom, right.
void PutWord(Bytes& out, uint32_t value);
void PutLong(Bytes& out, uint32_t value);
void PutRect(Bytes& out, int top, int left, int bottom, int right);

struct PictureBuilder {
  Bytes bytes;

  // The 512-byte preamble, picture size and frame (all zero), version opcode.
  PictureBuilder();

  // Sets the frame after the picture size.
  PictureBuilder& Frame(int top, int left, int bottom, int right);

  PictureBuilder& Word(uint32_t value);
  PictureBuilder& Long(uint32_t value);  // big-endian 32-bit
  PictureBuilder& Append(const Bytes& data);
  PictureBuilder& Rect(int top, int left, int bottom, int right);
  // Extended header opcode 0x0C00: resolution in whole dots per inch and
  // the source rectangle.
  PictureBuilder& Header(int dpi, int top, int left, int bottom, int right);
  PictureBuilder& ClipRegion(int height, int width);
  // Long comment 0x00A1 with `length` data bytes, padded to an even offset.
  PictureBuilder& LongComment(uint32_t length);
  // Pixel map fields from bounds to reserved (44 bytes, after row bytes),
  // bounds 0, 0, height, width and pack type 4 for direct pixels.
  PictureBuilder& PixMap(int height, int width, int pixelType, int pixelSize, int componentCount,
                         int componentSize, int dpi = 72);
  // The same with any bounds and pack type.
  PictureBuilder& PixMapAt(int top, int left, int bottom, int right, int packType, int pixelType,
                           int pixelSize, int componentCount, int componentSize, int dpi);
  // Colour table of the given 16-bit components, one entry per triple.
  PictureBuilder& ColourTable(const std::vector<uint16_t>& rgb16);
  PictureBuilder& SourceDestMode(int height, int width);
  // One packed row: the count (1 or 2 bytes) and the packets.
  PictureBuilder& PackedRow(const Bytes& packets, bool twoByteCount);
  // Pads to an even offset and writes the end-of-picture opcode.
  PictureBuilder& End();

  uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }
};

// Synthetic images: deterministic pixel values for a row and column.
uint8_t TestIndex(uint32_t x, uint32_t y, uint32_t colours);
uint8_t TestComponent(uint32_t x, uint32_t y, uint32_t component);

// A whole 8-bit indexed picture (PackBitsRect, colour table of `colours`
// grey entries) whose rows hold TestIndex. Comments of `commentBytes`
// each go before the pixel opcode.
Bytes Indexed8Picture(uint32_t width, uint32_t height, uint32_t colours = 16,
                      const std::vector<uint32_t>& commentBytes = {});
// A whole 32-bit direct picture (DirectBitsRect, or DirectBitsRgn with a
// mask region of `regionBytes`) whose pixels hold TestComponent.
Bytes Direct32Picture(uint32_t width, uint32_t height,
                      const std::vector<uint32_t>& commentBytes = {}, uint32_t regionBytes = 0);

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
