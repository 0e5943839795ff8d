#include "pict/decode/row_loop.h"

#include <cstring>

#include "pict/common/conversions.h"
#include "pict/common/opcode_walk.h"
#include "pict/common/row_transfer.h"
#include "pict/decode/decode_open.h"
#include "pict/decode/picture_survey.h"
#include "pict/decode/quicktime_rows.h"
#include "pict/decode/unpack.h"

namespace {

constexpr uint32_t kMaxRowsPerCall = kPictLargestWord;  // rowCount is 16 bits wide

// Reads until the buffer is full or the input ends: a short read need not
// mean the end, so only a read of nothing is taken as one.
void Refill(PictCodecBlock* block, PictDecodeState* state) {
  while (state->leftoverBytes < block->ioBufferSize) {
    const uint32_t want = block->ioBufferSize - state->leftoverBytes;
    const uint32_t got = block->readProc(block->ioBuffer + state->leftoverBytes, want, block);
    if (got == 0 || got > want) return;
    state->leftoverBytes += got;
  }
}

// Reads and drops the header; the input then stands at the first pixel
// byte. The length stays in the state for the next pass over the picture.
bool SkipHeader(PictCodecBlock* block, const PictDecodeState* state) {
  uint32_t remaining = state->headerLength;
  while (remaining != 0) {
    const uint32_t want = remaining < block->ioBufferSize ? remaining : block->ioBufferSize;
    const uint32_t got = block->readProc(block->ioBuffer, want, block);
    if (got == 0 || got > want) return false;
    remaining -= got;
  }
  return true;
}

bool ConvertRows(PictCodecBlock* block, PictDecodeState* state, uint8_t* rows, uint32_t count,
                 uint32_t rowLength) {
  const PictPictureDesc& picture = state->picture;
  if (picture.colourClass != kPictClassDirect || count == 0) return true;
  const auto width = static_cast<uint32_t>(picture.width);
  if ((block->flags & PictFlagPixelsPlanar) == 0) {
    const uint32_t order = block->flags & PictFlagPixelsBGR;
    uint8_t* scratch = DecodeScratchRow(block);
    // Widened 16-bit pixels came interleaved and blue first (DecodeRows).
    if (state->rows.pixels == PictRowPixels::kPixels16) return true;
    return PlanarToInterleaved(rows, rows, scratch, width, rowLength, count, order) != 0;
  }
  if ((block->flags & PictFlagPixelsBGR) != 0) {
    return SwapOuterPlanes(rows, rows, width, rowLength, count) != 0;
  }
  return true;
}

// After a band's last row: walks the opcodes between it and the next band
// (from the bytes kept at the start of the I/O buffer, reading on as
// needed) and takes that band's record, which must continue the stack the
// open surveyed. The kept bytes then start at the band's first row.
PictReason NextBand(PictCodecBlock* block, PictDecodeState* state) {
  PictByteWindow w = state->inMemory != 0
                         ? PictWindowOverBytes(block->inputBytes + state->bufferOffset,
                                               block->inputSize - state->bufferOffset,
                                               state->bufferOffset, block->ioBufferSize)
                         : PictWindowOverInput(block->ioBuffer, block->ioBufferSize,
                                               state->leftoverBytes, state->bufferOffset, block);
  w.block = block;
  PictWalk walk{&w, state->pictureStart, state->frame, state->version};
  PictReason r = PictReason::kNone;
  for (;;) {
    PictOpcode op;
    if ((r = PictWalkNext(&walk, &op)) != PictReason::kNone) return r;
    if (op.info.data == PictOpData::kEnd) return PictReason::kBandsDoNotStack;
    if (op.info.data != PictOpData::kPixels) {
      if ((r = PictWalkSkip(&walk, op)) != PictReason::kNone) return r;
      continue;
    }
    PictPixelOpcode record;
    if ((r = PictParsePixelOpcode(&w, op, state->version, nullptr, &record)) != PictReason::kNone) {
      return r;
    }
    // The survey saw a stack; anything else means the input changed.
    if (!PictMapContinues(state->firstMap, state->nextTop, state->nextDestTop, record) ||
        record.colourChecksum != state->firstMap.colourChecksum) {
      return PictReason::kBandsDoNotStack;
    }
    state->nextTop = record.bounds.bottom;
    state->nextDestTop = record.destination.bottom;
    state->picture.bandRows = PictRectHeight(record.bounds);
    state->picture.bandRowsDone = 0;
    if (state->inMemory != 0) {
      state->bufferOffset = PictWindowOffset(w);
      return PictReason::kNone;
    }
    PictWindowCompact(&w);
    state->leftoverBytes = w.held;
    state->bufferOffset = w.base;
    return PictReason::kNone;
  }
}

// Asks the memory for the input's lines up to two calls' worth of rows
// past where this call starts, each line once: the unpacker's small loads
// then find them in the cache, as it found the copies a read made, rather
// than waiting on the memory for each.
void FetchInputAhead(const PictCodecBlock* block, PictDecodeState* state, uint32_t callBytes) {
#if defined(__GNUC__) || defined(__clang__)
  constexpr uint32_t kLine = 64;
  const uint32_t size = block->inputSize;
  const uint32_t from =
      state->fetchedTo > state->bufferOffset ? state->fetchedTo : state->bufferOffset;
  const uint32_t reach =
      size - state->bufferOffset > 2 * callBytes ? 2 * callBytes : size - state->bufferOffset;
  const uint32_t to = state->bufferOffset + reach;
  for (uint32_t at = from; at < to; at += kLine) __builtin_prefetch(block->inputBytes + at);
  if (to > state->fetchedTo) state->fetchedTo = to;
#else
  (void)block;
  (void)state;
  (void)callBytes;
#endif
}

// The rows of one call from the input in memory, unpacked from where they
// lie: every byte up to the input's end (or the I/O buffer's size) is there
// at once, so a call that makes no row never will.
PictStatus RowsInPlace(PictCodecBlock* block, PictDecodeState* state, uint32_t rowsWanted) {
  const uint32_t rowLength = state->rows.outBytes;
  // No more than the I/O buffer would hold from here: a row too long for
  // it fails in place as it does when read.
  const uint32_t rest = block->inputSize - state->bufferOffset;
  const uint32_t available = rest < block->ioBufferSize ? rest : block->ioBufferSize;
  FetchInputAhead(block, state, rowsWanted * rowLength);
  RowTransfer transfer{block->inputBytes + state->bufferOffset,
                       block->rowBuffer,
                       available,
                       rowsWanted * rowLength,
                       0,
                       0,
                       0};
  if (PictUnpackRows(&transfer, &state->picture, state->rows) != PictStatus::kSuccess) {
    return PictStatus::kDataFailure;
  }
  if (transfer.rows == 0) {
    state->reason = PictReason::kTruncated;
    return PictStatus::kDataFailure;
  }
  const uint32_t passed = state->bufferOffset;
  state->bufferOffset += transfer.consumed < available ? transfer.consumed : available;
  // The rows say every mebibyte how far they have come, as the walk does.
  if (block->inputPassed != nullptr && (passed >> 20) != (state->bufferOffset >> 20)) {
    block->inputPassed(state->bufferOffset, block);
  }
  if (!ConvertRows(block, state, block->rowBuffer, transfer.rows, rowLength)) {
    return PictStatus::kDataFailure;
  }
  block->rowCount = static_cast<uint16_t>(transfer.rows);
  state->rowsDecoded += transfer.rows;
  return PictStatus::kSuccess;
}

// The rows of one call, once the block has passed the checks.
PictStatus DecodeRows(PictCodecBlock* block, PictDecodeState* state) {
  PictPictureDesc& picture = state->picture;
  // Row sizes come from the picture itself, never from fields a caller may
  // have changed since the open.
  const uint32_t rowLength = state->rows.outBytes;
  const bool direct = picture.colourClass == kPictClassDirect;
  if (direct && block->stateSize - kPictDecodeStateBytes < rowLength) {
    return PictStatus::kMissingArgument;
  }

  if (state->headerPending != 0) {
    state->headerPending = 0;
    state->leftoverBytes = 0;
    state->rowsDecoded = 0;
    state->bufferOffset = state->headerLength;
    state->picture.bandRows = PictRectHeight(state->firstMap.bounds);
    state->picture.bandRowsDone = 0;
    state->nextTop = state->firstMap.bounds.bottom;
    state->nextDestTop = state->firstMap.destination.bottom;
    // A pixel map's rows are read where they lie when the whole input is
    // in memory; the header is then passed by its offset alone.
    state->inMemory = block->inputBytes != nullptr && state->source == kPictSourcePixels ? 1 : 0;
    state->fetchedTo = 0;
    if (state->inMemory != 0) {
      if (state->headerLength > block->inputSize) {
        state->reason = PictReason::kTruncated;
        return PictStatus::kDataFailure;
      }
    } else if (!SkipHeader(block, state)) {
      state->reason = PictReason::kTruncated;
      return PictStatus::kDataFailure;
    }
    if (state->source != kPictSourcePixels) {
      const PictStatus begun = PictQuickTimeBegin(block, state);
      if (begun != PictStatus::kSuccess) return begun;
    }
  }
  if (state->source != kPictSourcePixels) return PictQuickTimeRows(block, state);

  block->rowCount = 0;
  const auto height = static_cast<uint32_t>(picture.height);
  if (state->rowsDecoded >= height || rowLength == 0) return PictStatus::kDataFailure;
  // The kept bytes must lie inside the buffer, however the block changed.
  if (state->leftoverBytes > block->ioBufferSize) return PictStatus::kDataFailure;
  uint32_t rowsWanted = block->rowBufferSize / rowLength;
  if (rowsWanted > height - state->rowsDecoded) rowsWanted = height - state->rowsDecoded;
  if (rowsWanted > kMaxRowsPerCall) rowsWanted = kMaxRowsPerCall;
  if (rowsWanted == 0) return PictStatus::kDataFailure;

  // The input in memory must still hold what this pass has passed.
  if (state->inMemory != 0 &&
      (block->inputBytes == nullptr || state->bufferOffset > block->inputSize)) {
    return PictStatus::kDataFailure;
  }
  if (picture.bandRowsDone >= static_cast<uint32_t>(picture.bandRows)) {
    const PictReason next = NextBand(block, state);
    if (next != PictReason::kNone) {
      state->reason = next;
      return PictStatus::kDataFailure;
    }
  }
  // The host takes interleaved 16-bit pixels blue first whatever the order
  // flag says: they are widened so, with no pass over the rows after.
  state->rows.blueFirst =
      state->rows.pixels == PictRowPixels::kPixels16 && (block->flags & PictFlagPixelsPlanar) == 0
          ? 1
          : 0;
  if (state->inMemory != 0) return RowsInPlace(block, state, rowsWanted);
  for (;;) {
    Refill(block, state);
    const uint32_t available = state->leftoverBytes;
    if (available == 0) {
      state->reason = PictReason::kTruncated;
      return PictStatus::kDataFailure;
    }
    RowTransfer transfer{
        block->ioBuffer, block->rowBuffer, available, rowsWanted * rowLength, 0, 0, 0};
    if (PictUnpackRows(&transfer, &picture, state->rows) != PictStatus::kSuccess) {
      return PictStatus::kDataFailure;
    }
    const uint32_t consumed = transfer.consumed < available ? transfer.consumed : available;
    std::memmove(block->ioBuffer, block->ioBuffer + consumed, available - consumed);
    state->leftoverBytes = available - consumed;
    state->bufferOffset += consumed;
    if (transfer.rows != 0) {
      if (!ConvertRows(block, state, block->rowBuffer, transfer.rows, rowLength)) {
        return PictStatus::kDataFailure;
      }
      block->rowCount = static_cast<uint16_t>(transfer.rows);
      state->rowsDecoded += transfer.rows;
      return PictStatus::kSuccess;
    }
    // No row and nothing consumed: the buffer is full or the input has
    // ended, so no row will ever come.
    if (consumed == 0) {
      state->reason = PictReason::kTruncated;
      return PictStatus::kDataFailure;
    }
  }
}

}  // namespace

PictStatus PictDecodeBegin(PictCodecBlock* block) {
  const PictStatus checked = PictCheckRowPass(block, kPictDecodeStateBytes);
  if (checked != PictStatus::kSuccess) return checked;
  if (block->colourClass < kPictClassBilevel || block->colourClass > kPictClassDirect) {
    return PictStatus::kBadColourClass;
  }
  PictDecodeState* state = DecodeState(block);
  if (state->phase != PictPhase::kOpened && state->phase != PictPhase::kRunning) {
    return PictRefuseOutOfOrder(state->phase);
  }
  state->headerPending = 1;
  state->phase = PictPhase::kRunning;
  return PictStatus::kSuccess;
}

PictStatus PictDecodeRows(PictCodecBlock* block) {
  if (block == nullptr || block->stateBuffer == nullptr || block->readProc == nullptr ||
      block->ioBuffer == nullptr || block->rowBuffer == nullptr) {
    return PictStatus::kMissingArgument;
  }
  if (block->ioBufferSize < PictRowMinimum(block->rowBytes)) return PictStatus::kIoBufferTooSmall;
  if (block->stateSize < kPictDecodeStateBytes) return PictStatus::kMissingArgument;
  PictDecodeState* state = DecodeState(block);
  if (state->phase != PictPhase::kRunning) {
    block->rowCount = 0;
    return PictRefuseOutOfOrder(state->phase);
  }
  // A call after the last row of a whole pass reads nothing: the open stays
  // good for another pass.
  const bool pastTheEnd = state->headerPending == 0 && state->picture.height > 0 &&
                          state->rowsDecoded >= static_cast<uint32_t>(state->picture.height);
  const PictStatus status = DecodeRows(block, state);
  // A failed call may have consumed input: no later call can find the rows.
  if (status == PictStatus::kDataFailure && !pastTheEnd) state->phase = PictPhase::kFailed;
  return status;
}

PictStatus PictDecodeEnd(PictCodecBlock* /*block*/) {
  return PictStatus::kSuccess;
}
