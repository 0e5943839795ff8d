#include "plugin/save_transfer.h"

#include "pict/encode/row_loop.h"
#include "plugin/progress.h"
#include "plugin/session.h"

RowsResult FetchRows(HostTransfer& transfer, uint8_t* destination, const PlatRect& chunk,
                     uint32_t rowBytes) {
  uint8_t* row = destination;
  for (int32_t position = chunk.top; position < chunk.bottom; ++position) {
    if (transfer.rowsDone >= transfer.places.height) return RowsResult::kGoOn;
    const RowsResult fetched = FetchNextRow(transfer, row, rowBytes);
    if (fetched != RowsResult::kGoOn) return fetched;
    row += rowBytes;
  }
  return RowsResult::kGoOn;
}

int32_t SaveImageRows(KelFile file, const TransferDesc* transfer, int32_t bitsOffset) {
  PluginSession& s = pluginSession;
  PictCodecBlock& block = s.encoderBlock;
  if (s.saveKind < 0 || s.saveKind > 3) return 0;
  if (file == kPlatNoFile) return 0;
  // Only what a successful kelSaveHeader left can be saved; a refusal here
  // keeps its buffers held, for a later transfer or header step to release.
  if (transfer == nullptr || s.ioHandle == nullptr || s.stateHandle == nullptr || !s.encoderReady) {
    return 0;
  }
  HostTransfer host{transfer,    nullptr, {bitsOffset, s.hostStride, s.imageHeight}, 0, &s.progress,
                    FileBlock{}, false};
  if (!RowOffsetsFit(host.places)) return 0;
  // Rows from a mapping or a file need no address.
  host.base = static_cast<uint8_t*>(ReachHostStorage(*transfer, s.lockedHostHandle));
  if (host.base == nullptr &&
      (transfer->bufferKind == kBufferIsHandle || transfer->storageKind == kStorageMemory)) {
    return 0;
  }

  // Rows from a file come in large reads where the memory can be had, else
  // each on its own; a block no larger than the rows.
  PlatMemory blockHandle = nullptr;
  const uint64_t rowSpan = uint64_t{s.hostStride} * s.imageHeight;
  const uint32_t blockBytes =
      rowSpan < kFileBlockBytes ? static_cast<uint32_t>(rowSpan) : kFileBlockBytes;
  if (transfer->storageKind != kStorageMemory && transfer->storageKind != kStorageMapping &&
      AllocateLocked(blockHandle, blockBytes, host.block.bytes)) {
    host.block.capacity = blockBytes;
  } else {
    host.block.bytes = nullptr;
  }

  // Direct-colour rows are split into the encoder's planes as they are
  // copied out of the host's storage, so the encoder converts nothing.
  if (block.colourClass == kPictClassDirect && SplitsFetchedRows(host, s.codecRowBytes)) {
    host.splitPlanes = true;
    block.flags = static_cast<uint16_t>((block.flags & ~PictFlagPixelsBGR) | PictFlagPixelsPlanar);
  }

  PlatRect chunk{};
  PlatSetRect(&chunk, 0, 0, static_cast<int32_t>(s.imageWidth), 0);
  TransferProgressBegin(s.progress, *transfer, s.imageHeight);

  const auto height = static_cast<int32_t>(s.imageHeight);
  const int32_t rowsPerChunk = block.rowCount;  // as kelSaveHeader left it
  int32_t result = 1;
  while (host.rowsDone < s.imageHeight) {
    chunk.bottom = chunk.top + rowsPerChunk < height ? chunk.top + rowsPerChunk : height;
    if (FetchRows(host, block.rowBuffer, chunk, s.codecRowBytes) != RowsResult::kGoOn) {
      result = 0;
      break;
    }
    block.rowCount = static_cast<uint16_t>(chunk.bottom - chunk.top);
    if (PictEncodeRows(&block) != PictStatus::kSuccess) {
      result = 0;
      break;
    }
    chunk.top = chunk.bottom;
  }
  // Attempted whatever the loop's outcome; after a stop nothing reaches the
  // file, since the write procedure moves nothing while `cancelled` is set.
  if (PictEncodeEnd(&block) != PictStatus::kSuccess) result = 0;
  ReleaseBuffer(blockHandle);
  ReleaseSessionBuffers();
  TransferProgressEnd(s.progress, s.imageHeight);
  return result;
}

int32_t KELPCT_CALL kelSaveImg(KelFile file, TransferDesc* transfer) {
  return SaveImageRows(file, transfer, 0);
}

// A negative offset (low 16 bits 0x8000 and above) is refused.
int32_t KELPCT_CALL kelSaveDIBImg(KelFile file, TransferDesc* transfer, int32_t bitsOffset) {
  return SaveImageRows(file, transfer, DibBitsOffset(bitsOffset));
}
