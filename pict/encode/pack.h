#pragma once
#include <cstdint>

#include "pict/common/codec_block.h"
#include "pict/common/format.h"
#include "pict/common/row_transfer.h"
#include "pict/common/status.h"
#include "pict/common/vector_paths.h"

// Bytes of the count field in front of each packed row: 1 or 2.
constexpr uint32_t PictCountWidth(uint32_t storedRowBytes) {
  return storedRowBytes > kPictOneByteCountLimit ? 2 : 1;
}

// Room the packer wants free in the destination before it packs one more
// row: the count field plus a literal-only row with a flag byte per started
// 127 bytes. Never less than what the row actually takes.
constexpr uint64_t PictPackRoomPerRow(uint32_t storedRowBytes) {
  return uint64_t{PictCountWidth(storedRowBytes)} + storedRowBytes +
         (uint64_t{storedRowBytes} + 126) / 127;
}

// Packs one row of `length` bytes as PackBits packets at `out`; returns the
// position after the last packet. Reads exactly `length` bytes of `row` and
// writes at most PictRowMinimum(length) bytes. A run is begun only where
// three equal bytes stand; the last one or two bytes after a packet form a
// literal of their own. `paths`: the vector paths it may take.
uint8_t* PackBitsRow(const uint8_t* row, uint8_t* out, uint32_t length,
                     PictVectorPaths paths = PictProcessorVectorPaths());

// Packs as many whole rows (`storedRowBytes` apart in the source) as the
// source holds and the destination has room for; plain pictures copy rows
// unchanged. Sets consumed, produced and rows, adds produced to the
// picture's `pictureBytes`. Never writes past destinationCapacity.
PictStatus PictPackRows(RowTransfer* transfer, PictPictureDesc* picture);
