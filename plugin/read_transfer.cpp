#include "plugin/read_transfer.h"

#include <cstring>

#include "pict/decode/row_loop.h"
#include "plugin/header_read.h"
#include "plugin/progress.h"
#include "plugin/session.h"
#include "plugin/transfer_storage.h"

namespace {

constexpr uintptr_t kEscapeCharacter = 27;
constexpr intptr_t kKeyDataRepeatOnce = 1;

bool StoreThroughView(const TransferDesc& transfer, uint32_t offset, const uint8_t* row) {
  RowView view{};
  if (!MapRowView(transfer, offset, pluginSession.hostStride, view)) return false;
  std::memcpy(view.row, row, pluginSession.hostStride);
  return PlatUnmapView(view.view);
}

bool StoreInFile(const TransferDesc& transfer, uint32_t offset, const uint8_t* row) {
  const uint32_t length = pluginSession.hostStride;
  if (!PlatSeekFromStart(transfer.storageHandle, static_cast<int32_t>(offset))) return false;
  return PlatWriteHandle(transfer.storageHandle, row, length) == static_cast<int32_t>(length);
}

}  // namespace

int32_t ExpandRow2To4(const uint8_t* source, uint8_t* destination, int32_t pixels) {
  if (source == nullptr || destination == nullptr) return 0;
  for (int32_t i = 0; i < pixels; ++i) {
    const auto shift = static_cast<uint32_t>(6 - 2 * (i % 4));
    const auto index = static_cast<uint8_t>((source[i / 4] >> shift) & 3u);
    uint8_t& out = destination[i / 2];
    out = (i % 2 == 0) ? static_cast<uint8_t>((out & 0x0F) | (index << 4))
                       : static_cast<uint8_t>((out & 0xF0) | index);
  }
  return 1;
}

bool AllocateRowBuffer(uint32_t rowBytes, uint32_t minimum) {
  PluginSession& s = pluginSession;
  uint32_t size = rowBytes + s.hostStride;
  if (size < minimum) size = minimum;
  s.rowBufferHandle = PlatMemAlloc(size);
  if (s.rowBufferHandle == nullptr) return false;
  s.decoderBlock.rowBuffer = static_cast<uint8_t*>(PlatMemLock(s.rowBufferHandle));
  return s.decoderBlock.rowBuffer != nullptr;
}

const uint8_t* HostRow(const uint8_t* decoded) {
  const PluginSession& s = pluginSession;
  const PictCodecBlock& block = s.decoderBlock;
  const bool widen = block.colourClass == kPictClassIndexed && block.bitsPerPixel == 2;
  uint8_t* staging = block.rowBuffer + block.rowBufferSize;
  if (widen) {
    std::memset(staging, 0, s.hostStride);
    ExpandRow2To4(decoded, staging, static_cast<int32_t>(s.imageWidth));
    return staging;
  }
  uint32_t pixelBytes = HostPixelBytes(s.imageWidth, static_cast<uint32_t>(s.hostBitsPerPixel));
  if (pixelBytes > s.codecRowBytes) pixelBytes = s.codecRowBytes;
  if (pixelBytes == s.hostStride) return decoded;
  std::memcpy(staging, decoded, pixelBytes);
  std::memset(staging + pixelBytes, 0, s.hostStride - pixelBytes);
  return staging;
}

DeliverResult DeliverRows(const uint8_t* firstRow, uint16_t count) {
  PluginSession& s = pluginSession;
  const TransferDesc& transfer = *s.activeTransfer;
  for (uint32_t i = 0; i < count; ++i) {
    if (s.rowsDone >= s.imageHeight) return DeliverResult::kGoOn;
    if (!TransferProgressBeforeRow()) return DeliverResult::kStop;
    const uint8_t* row = HostRow(firstRow + static_cast<size_t>(i) * s.codecRowBytes);
    const uint32_t offset = RowOffset();
    if (transfer.storageKind == kStorageMemory) {
      std::memcpy(s.hostBase + offset, row, s.hostStride);
    } else if (transfer.storageKind == kStorageMapping) {
      if (!StoreThroughView(transfer, offset, row)) {
        ProgressEnd();
        return DeliverResult::kFailure;
      }
    } else if (!StoreInFile(transfer, offset, row)) {
      return DeliverResult::kFailure;
    }
    ++s.rowsDone;
  }
  return DeliverResult::kGoOn;
}

int32_t ReadImageRows(KelFile file, const TransferDesc* transfer) {
  PluginSession& s = pluginSession;
  PictCodecBlock& block = s.decoderBlock;
  s.rowsDone = 0;
  if (file == kPlatNoFile) return 0;
  // Only the state a successful kelReadHeader leaves can be read from.
  if (transfer == nullptr || s.ioHandle == nullptr || s.stateHandle == nullptr ||
      s.rowBufferHandle != nullptr || block.rowBufferSize == 0 || s.imageHeight == 0) {
    return ReleaseAndFail();
  }
  s.readHandle = file;
  s.readsSimpleFile = false;
  s.activeTransfer = transfer;
  if (!RowOffsetsFit()) return ReleaseAndFail();
  s.hostBase = static_cast<uint8_t*>(ReachHostStorage(*transfer));
  if (s.hostBase == nullptr) return ReleaseAndFail();

  TransferProgressBegin(*transfer);

  const uint32_t rowSize = block.rowBufferSize;  // one row, as the header read left it
  const uint32_t rowsPerChunk = RowsPerChunk(rowSize);
  const uint32_t chunkSize = rowsPerChunk * rowSize;
  // Failures from here to the row loop make no further progress call.
  if (!AllocateRowBuffer(chunkSize, block.ioBufferSize)) return ReleaseAndFail();
  block.readProc = &FileReadProc;
  block.rowBufferSize = chunkSize;
  block.rowCount = static_cast<uint16_t>(rowsPerChunk);
  block.flags = PictFlagPixelsBGR;
  if (PictDecodeBegin(&block) != PictStatus::kSuccess) return ReleaseAndFail();

  int32_t result = 1;
  while (s.rowsDone < s.imageHeight) {
    if (PictDecodeRows(&block) != PictStatus::kSuccess || block.rowCount == 0) {
      result = 0;
      break;
    }
    const DeliverResult delivered = DeliverRows(block.rowBuffer, block.rowCount);
    if (delivered == DeliverResult::kStop) {
      PlatPostMessage(PlatActiveWindow(), kPlatMessageChar, kEscapeCharacter, kKeyDataRepeatOnce);
    }
    if (delivered != DeliverResult::kGoOn) {
      result = 0;
      break;
    }
  }
  if (PictDecodeEnd(&block) != PictStatus::kSuccess) result = 0;
  ReleaseSessionBuffers();
  TransferProgressEnd();
  return result;
}

int32_t KELPCT_CALL kelReadImg(KelFile file, TransferDesc* transfer) {
  pluginSession.bitsOffset = 0;
  return ReadImageRows(file, transfer);
}

// A negative offset (low 16 bits 0x8000 and above) is refused.
int32_t KELPCT_CALL kelReadDIBImg(KelFile file, TransferDesc* transfer, int32_t bitsOffset) {
  pluginSession.bitsOffset = DibBitsOffset(bitsOffset);
  return ReadImageRows(file, transfer);
}
