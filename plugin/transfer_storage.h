#pragma once
// The host's storage of a pixel transfer as the read and the save both see
// it: the bits offset the DIB entries take, where each row lies, the chunks
// of rows one codec call moves, and the view of a file mapping that reaches
// one row.
#include <cstdint>

#include "kelpct32.h"

constexpr uint16_t kBufferIsHandle = 1;  // TransferDesc.buffer is a movable block
constexpr uint32_t kStorageMemory = 0;   // storageKind: rows at the buffer's address
constexpr uint32_t kStorageMapping = 1;  // storageKind: rows through views of a mapping
// Any other storageKind: rows in the file storageHandle.

// The DIB entries' bits offset: only its low 16 bits count, as a signed
// value, so 40 with any high bits is 40 and 0xFFFF is -1.
int32_t DibBitsOffset(int32_t argument);

// The rows of the running transfer lie in bitsOffset + hostStride x
// imageHeight bytes at offsets of 32 bits (mapping and file offsets have no
// high part); a negative bitsOffset would put the bottom row before the
// storage. False: the transfer must not touch the storage.
bool RowOffsetsFit();
// Offset of picture row rowsDone (0: the top row, the storage's last).
uint32_t RowOffset();

// Whole rows of `rowBytes` bytes (above 0) that one codec call moves: as
// many as fit in 65535 bytes, at least one.
uint32_t RowsPerChunk(uint32_t rowBytes);

// Locks the host's block for bufferKind 1 (recording it in
// lockedHostHandle), else takes `buffer` as the address. Null when the block
// cannot be locked or the address is null.
void* ReachHostStorage(const TransferDesc& transfer);

// A view of the transfer's mapping from the aligned offset below `offset`,
// just long enough to reach `length` bytes past it; `row` is where those
// bytes start. False when the granularity is 0 or no view can be mapped.
// The caller unmaps `view` at once.
struct RowView {
  void* view;
  uint8_t* row;
};
bool MapRowView(const TransferDesc& transfer, uint32_t offset, uint32_t length, RowView& out);
