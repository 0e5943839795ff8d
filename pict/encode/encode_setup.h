#pragma once
#include <cstdint>

#include "pict/common/codec_block.h"
#include "pict/common/status.h"

// The encoder's record at the start of the block's state buffer. For a
// direct-colour picture one row of `rowBytes` bytes follows it: the work area
// of the in-place conversion of pixel rows to component planes.
struct PictEncodeState {
  uint8_t headerPending;  // 1 from PictEncodeBegin until the first PictEncodeRows
  uint8_t unused;
  PictPhase phase;  // kRunning from a successful PictEncodeBegin to PictEncodeEnd
  // Bytes at the front of the I/O buffer not yet written (PictFlagWholeWrites).
  uint32_t held;
  // Unused; keeps the record the size of the decoder's and `picture` at the
  // same offset in both, so one state size serves either direction.
  uint32_t reserved[2];
  PictPictureDesc picture;
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(PictEncodeState) == 68, "encoder state layout");
#endif

constexpr uint32_t kPictEncodeStateBytes = sizeof(PictEncodeState);

// The scratch row of a direct-colour picture, right after the record.
inline uint8_t* PictEncodeScratchRow(PictCodecBlock* block) {
  return block->stateBuffer + kPictEncodeStateBytes;
}

// Sets the minimum sizes of the four buffers from `rowBytes` and
// `colourClass`; touches no other field.
PictStatus PictEncodeQuerySizes(PictCodecBlock* block);

// Widest and tallest picture the file format holds, and the widest direct-
// colour picture whose rows fit their 16-bit count whatever they hold.
constexpr uint32_t kPictLargestSide = 32767;
constexpr uint32_t kPictLargestDirectWidth = 21675;

// Validates the block, fills the state and turns the palette buffer into
// three planes (unless the caller gives planes). Writes nothing to the file.
// A picture larger than the limits above is refused with kDataFailure.
// Runs once per picture: the palette conversion is not idempotent, and the
// state keeps addresses into the palette buffer until PictEncodeEnd. A block
// refused before the palette leaves the state alone; a refused palette
// leaves it failed, so that PictEncodeRows and PictEncodeEnd refuse too.
PictStatus PictEncodeBegin(PictCodecBlock* block);
