#pragma once
#include <cstdint>

#include "pict/common/codec_block.h"
#include "pict/common/status.h"

// Opcodes of a version-2 picture that the header walk knows, with their
// byte form in the file.
enum : uint16_t {
  kOpClipRegion = 0x0001,      // region follows; its first word counts the region
  kOpVersion = 0x0011,         // 00 11 02 FF: version 2
  kOpForeColour = 0x001A,      // 6 bytes of RGB colour
  kOpBackColour = 0x001B,      // 6 bytes of RGB colour
  kOpDefHilite = 0x001E,       // no data
  kOpBitsRect = 0x0090,        // bitmap or pixel map, rows stored plain
  kOpPackBitsRect = 0x0098,    // bitmap or pixel map, rows PackBits-packed
  kOpDirectBitsRect = 0x009A,  // direct pixel map, rows PackBits-packed
  kOpDirectBitsRgn = 0x009B,   // as 0x009A, followed by a mask region
  kOpShortComment = 0x00A0,    // 2-byte kind
  kOpLongComment = 0x00A1,     // 2-byte kind, 2-byte length, data
  kOpEndPicture = 0x00FF,
  kOpHeader = 0x0C00,                 // 24 bytes: version, resolution, source rectangle
  kOpVersion1 = 0x1101,               // first word of a version-1 picture
  kOpCompressedQuickTime = 0x8200,    // 4-byte length, then an image codec's data
  kOpUncompressedQuickTime = 0x8201,  // 4-byte length, then an image codec's data
};

constexpr uint32_t kPictVersionOpOffset = 522;  // after preamble, size and frame
constexpr uint32_t kPictMinimumHeader = 524;

// Where the header walk takes its bytes from: `held` bytes at the start of
// `buffer`, and, when `block` is set, whatever more its readProc gives, read
// into the same buffer of `capacity` bytes. Bytes the walk has passed are
// dropped from the front to make room; the input is never repositioned.
struct PictHeaderSource {
  uint8_t* buffer;
  uint32_t capacity;
  uint32_t held;
  PictCodecBlock* block;  // null: nothing beyond the bytes held
};

// Walks a picture from its first byte to its first pixel data byte: fills
// the description and the palette planes (whose addresses must be set),
// sets sixteenBitPixels and stores in *headerLength the file offset of the
// first pixel data byte. kNotVersion2 for anything but a version-2 picture;
// kDataFailure for a picture that is short, damaged or not supported.
PictStatus PictParseHeaderFrom(PictHeaderSource* source, PictPictureDesc* picture,
                               uint32_t* headerLength);

// The same walk over `count` bytes held in one buffer, reading nothing more.
PictStatus PictParseHeader(const uint8_t* buffer, uint32_t count, PictPictureDesc* picture,
                           uint32_t* headerLength);
