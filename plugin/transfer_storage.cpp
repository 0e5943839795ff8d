#include "plugin/transfer_storage.h"

#include "plugin/session.h"

namespace {

constexpr uint32_t kChunkLimit = 0xFFFF;  // bytes of rows one codec call moves

}  // namespace

int32_t DibBitsOffset(int32_t argument) {
  return static_cast<int16_t>(static_cast<uint32_t>(argument) & 0xFFFFu);
}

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

uint32_t RowsPerChunk(uint32_t rowBytes) {
  return rowBytes <= kChunkLimit ? kChunkLimit / rowBytes : 1;
}

void* ReachHostStorage(const TransferDesc& transfer) {
  if (transfer.bufferKind != kBufferIsHandle) return transfer.buffer;
  void* address = PlatMemLock(transfer.buffer);
  if (address != nullptr) pluginSession.lockedHostHandle = transfer.buffer;
  return address;
}

bool MapRowView(const TransferDesc& transfer, uint32_t offset, uint32_t length, RowView& out) {
  const uint32_t granularity = transfer.granularity;
  if (granularity == 0) return false;
  const uint32_t into = offset % granularity;
  out.view = PlatMapView(transfer.storageHandle, offset - into, into + length);
  if (out.view == nullptr) return false;
  out.row = static_cast<uint8_t*>(out.view) + into;
  return true;
}
