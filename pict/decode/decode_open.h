#pragma once
#include <cstdint>

#include "pict/common/codec_block.h"
#include "pict/common/status.h"

// The decoder's memory between calls, at the start of the block's state
// buffer. A direct-colour picture's scratch row of rowBytes follows it.
struct PictDecodeState {
  uint8_t headerPending;    // 1 from PictDecodeBegin until the header is skipped
  uint8_t source;           // kPictSource* (quicktime_rows.h): where the rows come from
  PictPhase phase;          // kOpened by PictDecodeOpen, kRunning from PictDecodeBegin
  uint32_t headerLength;    // bytes before the first pixel byte; the skip counts it down
  uint32_t leftoverBytes;   // unused bytes kept at the start of the I/O buffer
  uint32_t rowsDecoded;     // rows delivered since the header skip
  PictPictureDesc picture;  // filled by PictDecodeOpen
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(PictDecodeState) == 68, "decoder state layout");
#endif

constexpr uint32_t kPictDecodeStateBytes = sizeof(PictDecodeState);
constexpr uint32_t kPictDecodeIoMinimum = 4096;  // the first read of PictDecodeOpen

inline PictDecodeState* DecodeState(PictCodecBlock* block) {
  return reinterpret_cast<PictDecodeState*>(block->stateBuffer);
}
inline uint8_t* DecodeScratchRow(PictCodecBlock* block) {
  return block->stateBuffer + kPictDecodeStateBytes;
}

// Sets the minimum ioBufferSize, stateSize and paletteSize, nothing else.
// The caller then allocates at least those and stores them in the block.
PictStatus PictDecodeQuerySizes(PictCodecBlock* block);

// Reads the picture header through readProc (the input at the picture's
// first byte) and describes the picture in the block: geometry, rowBytes,
// colour class, palette (triples, or planes with PictFlagPalettePlanar).
// May raise ioBufferSize and stateSize: the caller enlarges those buffers,
// keeping the state's bytes and the palette buffer where it is, and puts
// the input back at the picture's first byte before decoding rows. Every
// failure to read or understand the picture is kDataFailure, and leaves the
// state failed: PictDecodeBegin and PictDecodeRows then refuse it.
PictStatus PictDecodeOpen(PictCodecBlock* block);
