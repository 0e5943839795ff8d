#pragma once
// Assembles small version-2 pictures opcode by opcode for the decoder tests.
#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

// PackBits: runs of three or more equal bytes as run packets, the rest as
// literals of up to 128 bytes.
Bytes PackBits(const Bytes& row);
// The same over 16-bit pixels, each stored big-endian.
Bytes PackBits16(const std::vector<uint16_t>& pixels);

struct PictureBuilder {
  Bytes bytes;

  // The 512-byte preamble, picture size and frame, version opcode.
  PictureBuilder();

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
  // Pixel map fields from bounds to reserved (44 bytes, after row bytes).
  PictureBuilder& PixMap(int height, int width, int pixelType, int pixelSize, int componentCount,
                         int componentSize, int dpi = 72);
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
