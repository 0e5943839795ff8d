#include "pict/encode/row_loop.h"

#include <cstring>

#include "pict/common/big_endian.h"
#include "pict/common/conversions.h"
#include "pict/common/row_transfer.h"
#include "pict/encode/encode_setup.h"
#include "pict/encode/header_writer.h"
#include "pict/encode/pack.h"

namespace {

constexpr uint8_t kOpEndOfPicture[] = {0x00, 0x00, 0xFF};  // pad byte, then 00 FF

bool WriteAll(PictCodecBlock* block, const uint8_t* bytes, uint32_t count) {
  return block->writeProc(bytes, count, block) == count;
}

// Rows per piece of the I/O buffer. Packed pieces are sized by the packer's
// own room rule so that it takes every row of a piece and each piece leaves
// in one write; a buffer too small for even one row by that rule still gets
// pieces of one row (see WriteOversizeRow).
uint32_t RowsPerPiece(const PictCodecBlock& block, const PictPictureDesc& picture) {
  if (block.rowBytes > picture.storedRowBytes) return 1;  // rows not contiguous for the packer
  const uint64_t perRow = picture.packed != 0 ? PictPackRoomPerRow(picture.storedRowBytes)
                                              : PictRowMinimum(block.rowBytes);
  const uint64_t rows = block.ioBufferSize / perRow;
  if (rows == 0) return 1;
  return rows > 0xFFFF ? 0xFFFF : static_cast<uint32_t>(rows);
}

// A packed row in an I/O buffer that holds its worst case but not that with
// the packer's margin and count field. The buffer always holds the packets
// (at most PictRowMinimum(storedRowBytes) <= PictRowMinimum(rowBytes) bytes);
// the count goes in front when it fits too, else in a write of its own.
PictStatus WriteOversizeRow(PictCodecBlock* block, PictPictureDesc& picture, const uint8_t* row) {
  const uint32_t rowLength = picture.storedRowBytes;
  const uint32_t countWidth = PictCountWidth(rowLength);
  uint8_t* io = block->ioBuffer;
  const uint32_t n = static_cast<uint32_t>(PackBitsRow(row, io, rowLength) - io);
  uint8_t count[2];
  if (countWidth == 1) {
    count[0] = static_cast<uint8_t>(n);
  } else {
    WriteBE16(n, count);
  }
  if (block->ioBufferSize - n >= countWidth) {
    std::memmove(io + countWidth, io, n);
    std::memcpy(io, count, countWidth);
    if (!WriteAll(block, io, countWidth + n)) return PictStatus::kDataFailure;
  } else if (!WriteAll(block, count, countWidth) || !WriteAll(block, io, n)) {
    return PictStatus::kDataFailure;
  }
  picture.pictureBytes += countWidth + n;
  return PictStatus::kSuccess;
}

bool Gathers(const PictCodecBlock& block) {
  return (block.flags & PictFlagWholeWrites) != 0;
}

// Writes what the I/O buffer holds: with gathered writes only its whole
// pieces, when it holds one or more, the rest moved to the front.
bool WriteHeld(PictCodecBlock* block, PictEncodeState& state, bool all) {
  uint32_t out = state.held;
  if (!all && out >= kPictWriteBlock) out -= out % kPictWriteBlock;
  if (out == 0) return true;
  if (!WriteAll(block, block->ioBuffer, out)) return false;
  std::memmove(block->ioBuffer, block->ioBuffer + out, state.held - out);
  state.held -= out;
  return true;
}

// Packs the rows of one piece and writes them. The piece is normally taken
// whole; should the packer stop early, the rows it left are packed and
// written next, so every row reaches the file and in order. Gathered rows
// are packed after the bytes held and written when the buffer has no room
// for another row.
PictStatus PackAndWrite(PictCodecBlock* block, PictEncodeState& state, const uint8_t* rows,
                        uint32_t rowCount) {
  PictPictureDesc& picture = state.picture;
  const uint32_t rowLength = picture.storedRowBytes;
  const bool gather = Gathers(*block);
  uint32_t done = 0;
  while (done < rowCount) {
    RowTransfer transfer{};
    transfer.source = rows + static_cast<size_t>(done) * rowLength;
    transfer.destination = block->ioBuffer + state.held;
    transfer.sourceLength = (rowCount - done) * rowLength;
    transfer.destinationCapacity = block->ioBufferSize - state.held;
    if (PictPackRows(&transfer, &picture) != PictStatus::kSuccess) return PictStatus::kDataFailure;
    if (transfer.rows == 0 && state.held != 0) {
      // No room behind the bytes held: out with them (whole pieces where
      // there are any), and the rows again.
      if (!WriteHeld(block, state, state.held < kPictWriteBlock)) return PictStatus::kDataFailure;
      continue;
    }
    if (transfer.rows == 0) {
      // Plain rows always fit a buffer at the row minimum; only a packed row
      // can miss the packer's margin.
      if (picture.packed == 0) return PictStatus::kDataFailure;
      const PictStatus status = WriteOversizeRow(block, picture, transfer.source);
      if (status != PictStatus::kSuccess) return status;
      done += 1;
      continue;
    }
    state.held += transfer.produced;
    if (!gather && !WriteHeld(block, state, true)) return PictStatus::kDataFailure;
    done += transfer.rows;
  }
  return PictStatus::kSuccess;
}

// A bilevel row bit of 1 is black in the file. The palette says which of the
// caller's two colours is darker; rows are inverted when colour 0 is.
bool BitmapNeedsInversion(const PictPictureDesc& picture) {
  const int sum0 = picture.redPlane[0] + picture.greenPlane[0] + picture.bluePlane[0];
  const int sum1 = picture.redPlane[1] + picture.greenPlane[1] + picture.bluePlane[1];
  return sum0 < sum1;
}

// The header on the first call, then the rows of this call piece by piece.
PictStatus EncodeRows(PictCodecBlock* block, PictEncodeState& state) {
  PictPictureDesc& picture = state.picture;
  // Bytes held from a call with gathered writes go first, before the buffer
  // is used otherwise or could hold less than them.
  if (state.held > block->ioBufferSize) return PictStatus::kDataFailure;
  if (!Gathers(*block) && !WriteHeld(block, state, true)) return PictStatus::kDataFailure;
  if (state.headerPending != 0) {
    state.headerPending = 0;
    uint32_t headerBytes = 0;
    if (PictWriteHeader(block->ioBuffer, block->ioBufferSize, &picture, &headerBytes) !=
            PictStatus::kSuccess ||
        headerBytes == 0) {
      return PictStatus::kDataFailure;
    }
    state.held = headerBytes;
    if (!Gathers(*block) && !WriteHeld(block, state, true)) return PictStatus::kDataFailure;
  }

  if (block->rowBytes < picture.storedRowBytes || picture.storedRowBytes == 0) {
    return PictStatus::kDataFailure;
  }
  if (block->rowCount == 0) return PictStatus::kSuccess;

  const uint32_t rowsPerPiece = RowsPerPiece(*block, picture);
  const bool toPlanes =
      block->colourClass == kPictClassDirect && (block->flags & PictFlagPixelsPlanar) == 0;
  const bool swapPlanes = !toPlanes && block->colourClass == kPictClassDirect &&
                          (block->flags & PictFlagPixelsBGR) != 0;
  const bool invert = block->colourClass == kPictClassBilevel && BitmapNeedsInversion(picture);
  if (toPlanes && block->stateSize - kPictEncodeStateBytes < block->rowBytes) {
    return PictStatus::kDataFailure;  // no room for the conversion's scratch row
  }
  const uint32_t width = static_cast<uint32_t>(picture.width);

  uint8_t* piece = block->rowBuffer;
  uint32_t done = 0;
  while (done < block->rowCount) {
    const uint32_t left = block->rowCount - done;
    const uint32_t rows = left < rowsPerPiece ? left : rowsPerPiece;
    if (toPlanes &&
        InterleavedToPlanar(piece, piece, PictEncodeScratchRow(block), width, block->rowBytes, rows,
                            block->flags & PictFlagPixelsBGR) == 0) {
      return PictStatus::kDataFailure;
    }
    if (swapPlanes && SwapOuterPlanes(piece, piece, width, block->rowBytes, rows) == 0) {
      return PictStatus::kDataFailure;
    }
    if (invert) InvertBytes(piece, rows * block->rowBytes);
    const PictStatus status = PackAndWrite(block, state, piece, rows);
    if (status != PictStatus::kSuccess) return status;
    piece += static_cast<size_t>(rows) * block->rowBytes;
    done += rows;
  }
  return PictStatus::kSuccess;
}

}  // namespace

PictStatus PictEncodeRows(PictCodecBlock* block) {
  if (block == nullptr) return PictStatus::kMissingArgument;
  if (block->stateBuffer == nullptr) return PictStatus::kMissingArgument;
  if (block->stateSize < kPictEncodeStateBytes) return PictStatus::kMissingArgument;
  if (block->writeProc == nullptr) return PictStatus::kMissingArgument;
  if (block->ioBuffer == nullptr) return PictStatus::kMissingArgument;
  if (block->rowBuffer == nullptr) return PictStatus::kMissingArgument;
  if (block->ioBufferSize < PictRowMinimum(block->rowBytes)) return PictStatus::kIoBufferTooSmall;
  // The rows to encode must lie inside the row buffer.
  if (uint64_t{block->rowCount} * block->rowBytes > block->rowBufferSize) {
    return PictStatus::kMissingArgument;
  }

  auto* state = reinterpret_cast<PictEncodeState*>(block->stateBuffer);
  if (state->phase != PictPhase::kRunning) return PictRefuseOutOfOrder(state->phase);
  // Whatever fails from here has written part of the picture, or nothing of
  // a picture that can no longer be whole: the pass is over.
  const PictStatus status = EncodeRows(block, *state);
  if (status != PictStatus::kSuccess) state->phase = PictPhase::kFailed;
  return status;
}

PictStatus PictEncodeEnd(PictCodecBlock* block) {
  if (block == nullptr) return PictStatus::kMissingArgument;
  if (block->stateBuffer == nullptr) return PictStatus::kMissingArgument;
  if (block->ioBuffer == nullptr) return PictStatus::kMissingArgument;
  if (block->writeProc == nullptr) return PictStatus::kMissingArgument;
  if (block->stateSize < kPictEncodeStateBytes) return PictStatus::kMissingArgument;

  auto* state = reinterpret_cast<PictEncodeState*>(block->stateBuffer);
  if (state->phase != PictPhase::kRunning) return PictRefuseOutOfOrder(state->phase);
  if (state->headerPending != 0) return PictStatus::kDataFailure;
  const bool odd = (state->picture.pictureBytes & 1u) != 0;
  const uint32_t count = odd ? 3 : 2;
  if (block->ioBufferSize < count) return PictStatus::kIoBufferTooSmall;
  if (state->held > block->ioBufferSize) {
    state->phase = PictPhase::kFailed;
    return PictStatus::kDataFailure;
  }
  // The picture is closed either way: a second end or more rows would only
  // add bytes after it. The bytes held and the end leave together where
  // the buffer has room for both.
  bool written = true;
  if (block->ioBufferSize - state->held < count) written = WriteHeld(block, *state, true);
  if (written) {
    std::memcpy(block->ioBuffer + state->held, kOpEndOfPicture + (odd ? 0 : 1), count);
    written = WriteAll(block, block->ioBuffer, state->held + count);
  }
  state->held = 0;
  state->phase = written ? PictPhase::kNotBegun : PictPhase::kFailed;
  return written ? PictStatus::kSuccess : PictStatus::kDataFailure;
}
