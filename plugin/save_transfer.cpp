#include "plugin/save_transfer.h"

#include <cstring>

#include "pict/encode/row_loop.h"
#include "plugin/progress.h"
#include "plugin/session.h"
#include "plugin/transfer_storage.h"

namespace {

bool FetchThroughView(const TransferDesc& transfer, uint32_t offset, uint8_t* row) {
  RowView view{};
  if (!MapRowView(transfer, offset, pluginSession.codecRowBytes, view)) return false;
  std::memcpy(row, view.row, pluginSession.codecRowBytes);
  PlatUnmapView(view.view);
  return true;
}

// A seek or read that fails would leave whatever the row buffer held in
// the picture: the save fails instead.
bool FetchFromFile(const TransferDesc& transfer, uint32_t offset, uint8_t* row) {
  const uint32_t length = pluginSession.codecRowBytes;
  if (!PlatSeekFromStart(transfer.storageHandle, static_cast<int32_t>(offset))) return false;
  return PlatReadHandle(transfer.storageHandle, row, length) == static_cast<int32_t>(length);
}

}  // namespace

FetchResult FetchRows(uint8_t* destination, const PlatRect& chunk) {
  PluginSession& s = pluginSession;
  const TransferDesc& transfer = *s.activeTransfer;
  uint8_t* row = destination;
  for (int32_t position = chunk.top; position < chunk.bottom; ++position) {
    if (s.rowsDone >= s.imageHeight) return FetchResult::kGoOn;
    if (!TransferProgressBeforeRow()) return FetchResult::kStop;
    const uint32_t offset = RowOffset();
    if (transfer.storageKind == kStorageMemory) {
      std::memcpy(row, s.saveBase + offset, s.codecRowBytes);
    } else if (transfer.storageKind == kStorageMapping) {
      if (!FetchThroughView(transfer, offset, row)) {
        ProgressEnd();
        return FetchResult::kFailure;
      }
    } else if (!FetchFromFile(transfer, offset, row)) {
      return FetchResult::kFailure;
    }
    ++s.rowsDone;
    row += s.codecRowBytes;
  }
  return FetchResult::kGoOn;
}

int32_t SaveImageRows(KelFile file, const TransferDesc* transfer) {
  PluginSession& s = pluginSession;
  PictCodecBlock& block = s.encoderBlock;
  if (s.saveKind < 0 || s.saveKind > 3) return 0;
  if (file == kPlatNoFile) return 0;
  // Only what a successful kelSaveHeader left can be saved; a refusal here
  // keeps its buffers held, for a later transfer or header step to release.
  if (transfer == nullptr || s.ioHandle == nullptr || s.stateHandle == nullptr || !s.encoderReady) {
    return 0;
  }
  s.activeTransfer = transfer;
  if (!RowOffsetsFit()) return 0;
  // Rows from a mapping or a file need no address.
  s.saveBase = static_cast<const uint8_t*>(ReachHostStorage(*transfer));
  if (s.saveBase == nullptr &&
      (transfer->bufferKind == kBufferIsHandle || transfer->storageKind == kStorageMemory)) {
    return 0;
  }

  PlatRect chunk{};
  PlatSetRect(&chunk, 0, 0, static_cast<int32_t>(s.imageWidth), 0);
  s.rowsDone = 0;
  TransferProgressBegin(*transfer);

  const auto height = static_cast<int32_t>(s.imageHeight);
  const int32_t rowsPerChunk = block.rowCount;  // as kelSaveHeader left it
  int32_t result = 1;
  while (s.rowsDone < s.imageHeight) {
    chunk.bottom = chunk.top + rowsPerChunk < height ? chunk.top + rowsPerChunk : height;
    if (FetchRows(block.rowBuffer, chunk) != FetchResult::kGoOn) {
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
  ReleaseSessionBuffers();
  TransferProgressEnd();
  return result;
}

int32_t KELPCT_CALL kelSaveImg(KelFile file, TransferDesc* transfer) {
  pluginSession.bitsOffset = 0;
  return SaveImageRows(file, transfer);
}

// A negative offset (low 16 bits 0x8000 and above) is refused.
int32_t KELPCT_CALL kelSaveDIBImg(KelFile file, TransferDesc* transfer, int32_t bitsOffset) {
  pluginSession.bitsOffset = DibBitsOffset(bitsOffset);
  return SaveImageRows(file, transfer);
}
