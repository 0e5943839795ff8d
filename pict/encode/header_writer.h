#pragma once
#include <cstdint>

#include "pict/common/codec_block.h"
#include "pict/common/format.h"
#include "pict/common/status.h"

// Every header the encoder writes fits in this many bytes; a shorter output
// buffer is refused with kHeaderBufferTooSmall.
constexpr uint32_t kPictHeaderBufferMinimum = kPictFirstReadBytes;

// Lays out everything before the first pixel row: the zero preamble, the
// frame, the version-2 opcodes, the clip region and the one pixel opcode with
// its bitmap or pixel map, colour table and rectangles. Sets `packed` and
// `pictureBytes` of the description and the header length in `headerBytes`.
// Never calls the write procedure itself.
PictStatus PictWriteHeader(uint8_t* out, uint32_t length, PictPictureDesc* picture,
                           uint32_t* headerBytes);
