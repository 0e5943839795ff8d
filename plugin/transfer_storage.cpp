#include "plugin/transfer_storage.h"

#include <cstring>

#include "pict/common/conversions.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// From this size of image on, rows go to memory past the caches.
constexpr uint64_t kStreamedImageBytes = 8u << 20;

// `length` bytes to `out` with stores that do not keep the lines in the
// caches: the head up to 16-byte alignment and the tail copied as usual.
void CopyPastCaches(uint8_t* out, const uint8_t* in, uint32_t length) {
#if defined(__SSE2__)
  const auto misaligned = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(out) & 15u);
  uint32_t head = misaligned == 0 ? 0 : 16 - misaligned;
  if (head > length) head = length;
  std::memcpy(out, in, head);
  uint32_t done = head;
  for (; length - done >= 16; done += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + done), bytes);
  }
  std::memcpy(out + done, in + done, length - done);
#else
  std::memcpy(out, in, length);
#endif
}

constexpr uint32_t kChunkLimit = 0xFFFF;  // bytes of rows one codec call moves

enum class Direction { kIntoHost, kOutOfHost };

// A row out of the host's storage, as it lies or as planes, red first: the
// host's pixels are blue, green, red, so the first byte of each goes to the
// last plane.
bool CopyRowOut(const HostTransfer& t, uint8_t* row, const uint8_t* stored, uint32_t length) {
  if (t.splitPlanes)
    return InterleavedToPlanar(stored, row, nullptr, length / 3, length, 1, 1) != 0;
  std::memcpy(row, stored, length);
  return true;
}

// A row through a view of the mapping. Rows written into a view count only
// once it is unmapped; one read from it is already copied.
bool MoveThroughView(const HostTransfer& t, uint32_t offset, uint8_t* row, uint32_t length,
                     Direction direction) {
  RowView view{};
  if (!MapRowView(*t.desc, offset, length, view)) return false;
  if (direction == Direction::kIntoHost) {
    std::memcpy(view.row, row, length);
    return PlatUnmapView(view.view);
  }
  const bool copied = CopyRowOut(t, row, view.row, length);
  PlatUnmapView(view.view);
  return copied;
}

// A seek, read or write that fails would leave the row out of the file or
// whatever the row buffer held in the picture: the transfer fails instead.
bool MoveInFile(const TransferDesc& transfer, uint32_t offset, uint8_t* row, uint32_t length,
                Direction direction) {
  if (!PlatSeekFromStart(transfer.storageHandle, static_cast<int32_t>(offset))) return false;
  const int32_t moved = direction == Direction::kIntoHost
                            ? PlatWriteHandle(transfer.storageHandle, row, length)
                            : PlatReadHandle(transfer.storageHandle, row, length);
  return moved == static_cast<int32_t>(length);
}

// A row fetched from a file through the block: where the row is not held,
// the block is read afresh, ending at the row's end and reaching down over
// the rows that come next (those below it in the file, down to the
// bottom row). A read that falls short leaves the row out: it fails.
bool FetchThroughBlock(HostTransfer& t, uint32_t offset, uint8_t* row, uint32_t length) {
  FileBlock& b = t.block;
  const bool held = offset >= b.start && length <= b.held && offset - b.start <= b.held - length;
  if (!held) {
    const uint32_t end = offset + length;
    uint32_t start = end > b.capacity ? end - b.capacity : 0;
    const auto lowest = static_cast<uint32_t>(t.places.bitsOffset);
    if (start < lowest) start = lowest;
    b.held = 0;
    if (!PlatSeekFromStart(t.desc->storageHandle, static_cast<int32_t>(start))) return false;
    const int32_t got = PlatReadHandle(t.desc->storageHandle, b.bytes, end - start);
    if (got != static_cast<int32_t>(end - start)) return false;
    b.start = start;
    b.held = end - start;
  }
  return CopyRowOut(t, row, b.bytes + (offset - b.start), length);
}

RowsResult MoveNextRow(HostTransfer& t, uint8_t* row, uint32_t length, Direction direction) {
  if (!TransferProgressBeforeRow(*t.progress, t.rowsDone)) return RowsResult::kStop;
  const TransferDesc& transfer = *t.desc;
  const uint32_t offset = RowOffset(t.places, t.rowsDone);
  if (transfer.storageKind == kStorageMemory) {
    if (direction == Direction::kIntoHost && t.streamRows) {
      CopyPastCaches(t.base + offset, row, length);
    } else if (direction == Direction::kIntoHost) {
      std::memcpy(t.base + offset, row, length);
    } else if (!CopyRowOut(t, row, t.base + offset, length)) {
      return RowsResult::kFailure;
    }
  } else if (transfer.storageKind == kStorageMapping) {
    if (!MoveThroughView(t, offset, row, length, direction)) {
      ProgressEnd(*t.progress);
      return RowsResult::kFailure;
    }
  } else if (direction == Direction::kOutOfHost && t.block.bytes != nullptr &&
             length <= t.block.capacity) {
    if (!FetchThroughBlock(t, offset, row, length)) return RowsResult::kFailure;
  } else if ((direction == Direction::kOutOfHost && t.splitPlanes) ||
             !MoveInFile(transfer, offset, row, length, direction)) {
    return RowsResult::kFailure;
  }
  ++t.rowsDone;
  return RowsResult::kGoOn;
}

}  // namespace

int32_t DibBitsOffset(int32_t argument) {
  return static_cast<int16_t>(static_cast<uint32_t>(argument) & 0xFFFFu);
}

bool RowOffsetsFit(const HostRowPlaces& places) {
  if (places.bitsOffset < 0) return false;
  const uint64_t end = static_cast<uint64_t>(places.bitsOffset) +
                       static_cast<uint64_t>(places.stride) * places.height;
  return end <= static_cast<uint64_t>(INT32_MAX);
}

uint32_t RowOffset(const HostRowPlaces& places, uint32_t row) {
  return static_cast<uint32_t>(places.bitsOffset) + places.stride * (places.height - 1 - row);
}

bool StreamsRowsIntoMemory(const HostRowPlaces& places) {
  return static_cast<uint64_t>(places.stride) * places.height >= kStreamedImageBytes;
}

void EndStreamedRows(const HostTransfer& transfer) {
#if defined(__SSE2__)
  if (transfer.streamRows) _mm_sfence();
#else
  (void)transfer;
#endif
}

uint32_t RowsPerChunk(uint32_t rowBytes) {
  return rowBytes <= kChunkLimit ? kChunkLimit / rowBytes : 1;
}

void* ReachHostStorage(const TransferDesc& transfer, PlatMemory& lockedHandle) {
  if (transfer.bufferKind != kBufferIsHandle) return transfer.buffer;
  void* address = PlatMemLock(transfer.buffer);
  if (address != nullptr) lockedHandle = transfer.buffer;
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

RowsResult StoreNextRow(HostTransfer& transfer, const uint8_t* row, uint32_t length) {
  // Only read from: the direction decides which side is written.
  return MoveNextRow(transfer, const_cast<uint8_t*>(row), length, Direction::kIntoHost);
}

RowsResult FetchNextRow(HostTransfer& transfer, uint8_t* row, uint32_t length) {
  return MoveNextRow(transfer, row, length, Direction::kOutOfHost);
}

bool SplitsFetchedRows(const HostTransfer& transfer, uint32_t length) {
  const uint32_t kind = transfer.desc->storageKind;
  return kind == kStorageMemory || kind == kStorageMapping ||
         (transfer.block.bytes != nullptr && length <= transfer.block.capacity);
}
