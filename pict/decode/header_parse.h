#pragma once
#include <cstdint>

#include "pict/common/codec_block.h"
#include "pict/common/format.h"
#include "pict/common/status.h"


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
