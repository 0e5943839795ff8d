#pragma once
#include <cstdint>

#include "pict/common/codec_block.h"
#include "pict/common/reason.h"
#include "pict/common/status.h"
#include "pict/decode/container.h"
#include "pict/decode/picture_survey.h"
#include "pict/decode/pixel_opcode.h"
#include "pict/decode/row_format.h"

// The decoder's memory between calls, at the start of the block's state
// buffer. A direct-colour picture's scratch row of rowBytes follows it.
struct PictDecodeState {
  uint8_t headerPending;    // 1 from PictDecodeBegin until the header is skipped
  uint8_t source;           // kPictSource* (quicktime_rows.h): where the rows come from
  PictPhase phase;          // kOpened by PictDecodeOpen, kRunning from PictDecodeBegin
  uint32_t headerLength;    // bytes before the first pixel byte, skipped by every pass
  uint32_t leftoverBytes;   // unused bytes kept at the start of the I/O buffer
  uint32_t rowsDecoded;     // rows delivered since the header skip
  PictPictureDesc picture;  // filled by PictDecodeOpen
  // Set by PictDecodeOpen: where the picture is and how its rows come.
  PictReason reason;        // why the open or the last row call failed; kNone else
  PictContainer container;  // where the picture was found
  PictLayout layout;        // what the survey found
  uint8_t version;          // 1 or 2
  uint8_t found;            // 1 once a picture was found in the file; container is valid
  uint8_t inMemory;         // 1: this pass reads the block's inputBytes in place
  uint32_t pictureStart;    // file offset of the picture size word
  PictRect frame;
  PictRowFormat rows;        // every band's rows
  PictPixelOpcode firstMap;  // the first band's record, which later bands must continue
  // Set by the row loop.
  uint32_t bufferOffset;  // file offset of the I/O buffer's first byte (in memory: of the next)
  uint32_t fetchedTo;     // in memory: offset up to which the input was asked for ahead
  int32_t nextTop;        // bounds row at which the next band must start
  int32_t nextDestTop;    // destination row at which the next band must be drawn
  // Set with reason kQuickTimeCodec: the refused image's four-character code.
  uint32_t refusedCodec;
};

constexpr uint32_t kPictDecodeStateBytes = sizeof(PictDecodeState);
constexpr uint32_t kPictDecodeIoMinimum = kPictFirstReadBytes;  // the first read of PictDecodeOpen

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
// the input back at the file's first byte before decoding rows. Every
// failure to read or understand the picture is kDataFailure, and leaves the
// state failed: PictDecodeBegin and PictDecodeRows then refuse it.
//
// The open walks the whole picture (opcodes, records and row counts; see
// picture_survey.h): a picture that does not stream (a stack of bands or
// one map filling the frame) fails here, with the state's `reason` (and
// PictDecodeReason) saying why, as does one that is cut short or damaged
// anywhere in its opcodes.
PictStatus PictDecodeOpen(PictCodecBlock* block);

// Why the last open or row call on this state failed (kNone after a
// success), for messages; kNone for a block without a state.
PictReason PictDecodeReason(const PictCodecBlock* block);

// The four-character code of the QuickTime image whose codec the last open
// refused (reason kQuickTimeCodec), first character in the top byte; 0 for
// any other outcome.
uint32_t PictDecodeRefusedCodec(const PictCodecBlock* block);
