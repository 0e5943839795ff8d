#include "plugin/read_transfer.h"

#include <cstring>

#include "pict/decode/row_loop.h"
#include "plugin/header_read.h"
#include "plugin/progress.h"
#include "plugin/session.h"

namespace {

constexpr uint32_t kChunkLimit = 0xFFFF;  // bytes of rows one decoder call fills
constexpr uint16_t kBufferIsHandle = 1;
constexpr uint32_t kStorageMemory = 0;
constexpr uint32_t kStorageMapping = 1;
constexpr uintptr_t kEscapeCharacter = 27;
constexpr intptr_t kKeyDataRepeatOnce = 1;

int32_t Refuse() {
  ReleaseSessionBuffers();
  return 0;
}

// The storage must hold bitsOffset + hostStride x imageHeight bytes at
// offsets of 32 bits (mapping and file offsets have no high part); a picture
// that would need more is refused before any row is stored.
bool RowOffsetsFit() {
  const PluginSession& s = pluginSession;
  if (s.bitsOffset < 0) return false;
  const uint64_t end =
      static_cast<uint64_t>(s.bitsOffset) + static_cast<uint64_t>(s.hostStride) * s.imageHeight;
  return end <= static_cast<uint64_t>(INT32_MAX);
}

uint32_t RowOffset() {
  const PluginSession& s = pluginSession;
  return static_cast<uint32_t>(s.bitsOffset) + s.hostStride * (s.imageHeight - 1 - s.rowsDone);
}

bool StoreThroughView(const TransferDesc& transfer, uint32_t offset, const uint8_t* row) {
  const uint32_t granularity = transfer.granularity;
  if (granularity == 0) return false;
  const uint32_t into = offset % granularity;
  auto* view = static_cast<uint8_t*>(
      PlatMapView(transfer.storageHandle, offset - into, into + pluginSession.hostStride));
  if (view == nullptr) return false;
  std::memcpy(view + into, row, pluginSession.hostStride);
  return PlatUnmapView(view);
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
    return Refuse();
  }
  s.readHandle = file;
  s.readsSimpleFile = false;
  s.activeTransfer = transfer;
  // A negative offset would put the bottom row before the storage.
  if (!RowOffsetsFit()) return Refuse();

  if (transfer->bufferKind == kBufferIsHandle) {
    s.hostBase = static_cast<uint8_t*>(PlatMemLock(transfer->buffer));
    if (s.hostBase == nullptr) return Refuse();
    s.lockedHostHandle = transfer->buffer;
  } else {
    s.hostBase = static_cast<uint8_t*>(transfer->buffer);
    if (s.hostBase == nullptr) return Refuse();
  }

  TransferProgressBegin(*transfer);

  const uint32_t rowSize = block.rowBufferSize;  // one row, as the header read left it
  const uint32_t rowsPerChunk = rowSize <= kChunkLimit ? kChunkLimit / rowSize : 1;
  const uint32_t chunkSize = rowsPerChunk * rowSize;
  if (!AllocateRowBuffer(chunkSize, block.ioBufferSize)) return Refuse();
  block.readProc = &FileReadProc;
  block.rowBufferSize = chunkSize;
  block.rowCount = static_cast<uint16_t>(rowsPerChunk);
  block.flags = PictFlagPixelsBGR;
  if (PictDecodeBegin(&block) != PictStatus::kSuccess) return Refuse();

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

// Only the low 16 bits of the offset count, as a signed value: 40 with any
// high bits is 40, 0xFFFF is -1 (and refused).
int32_t KELPCT_CALL kelReadDIBImg(KelFile file, TransferDesc* transfer, int32_t bitsOffset) {
  pluginSession.bitsOffset = static_cast<int16_t>(static_cast<uint32_t>(bitsOffset) & 0xFFFFu);
  return ReadImageRows(file, transfer);
}
