#pragma once
// The host's storage of a pixel transfer as the read and the save both see
// it: the bits offset the DIB entries take, where each row lies, the chunks
// of rows one codec call moves, and the moving of one row by address,
// through a view of a file mapping or in a file, in either direction.
#include <cstdint>

#include "kelpct32.h"
#include "platform/platform.h"
#include "plugin/progress.h"

constexpr uint16_t kBufferIsHandle = 1;  // TransferDesc.buffer is a movable block
constexpr uint32_t kStorageMemory = 0;   // storageKind: rows at the buffer's address
constexpr uint32_t kStorageMapping = 1;  // storageKind: rows through views of a mapping
// Any other storageKind: rows in the file storageHandle.

// The DIB entries' bits offset: only its low 16 bits count, as a signed
// value, so 40 with any high bits is 40 and 0xFFFF is -1.
int32_t DibBitsOffset(int32_t argument);

// Where a transfer's rows lie: bottom-up, `stride` bytes apart, the bottom
// row (the picture's last) `bitsOffset` bytes into the storage.
struct HostRowPlaces {
  int32_t bitsOffset;
  uint32_t stride;
  uint32_t height;  // rows of the picture, above 0
};

// The rows lie in bitsOffset + stride x height bytes at offsets of 32 bits
// (mapping and file offsets have no high part); a negative bitsOffset would
// put the bottom row before the storage. False: the transfer must not touch
// the storage.
bool RowOffsetsFit(const HostRowPlaces& places);
// Offset of picture row `row` (0: the top row, the storage's last).
uint32_t RowOffset(const HostRowPlaces& places, uint32_t row);

// Whole rows of `rowBytes` bytes (above 0) that one codec call moves: as
// many as fit in 65535 bytes, at least one.
uint32_t RowsPerChunk(uint32_t rowBytes);

// Locks the host's block for bufferKind 1 (recording it in `lockedHandle`,
// for the release to unlock), else takes `buffer` as the address. Null when
// the block cannot be locked or the address is null.
void* ReachHostStorage(const TransferDesc& transfer, PlatMemory& lockedHandle);

// A view of the transfer's mapping from the aligned offset below `offset`,
// just long enough to reach `length` bytes past it; `row` is where those
// bytes start. False when the granularity is 0 or no view can be mapped.
// The caller unmaps `view` at once.
struct RowView {
  void* view;
  uint8_t* row;
};
bool MapRowView(const TransferDesc& transfer, uint32_t offset, uint32_t length, RowView& out);

// Bytes of a file's rows read at once by a transfer out of a file: rows
// come top row first, each below the one before in the file, and one read
// and one seek for each would cost more than the copying itself. A quarter
// of a megabyte reads as fast as a whole one, and the save's fresh memory,
// every page of which the system must clear and map at its first touch,
// is then three quarters of a megabyte less.
constexpr uint32_t kFileBlockBytes = 256 * 1024;

// A run of the storage file's bytes read ahead, [start, start + held).
struct FileBlock {
  uint8_t* bytes;  // null: every row read on its own
  uint32_t capacity;
  uint32_t start;
  uint32_t held;
};

// The host's side of a running transfer: filled by its entry from the
// session and the entry's arguments.
struct HostTransfer {
  const TransferDesc* desc;
  uint8_t* base;  // the storage's address: where rows of memory storage lie
  HostRowPlaces places;
  uint32_t rowsDone;  // picture rows moved so far, from the top
  TransferProgress* progress;
  FileBlock block;  // rows fetched from a file; zero: none
  // Rows stored into memory bypass the caches (see StreamsRowsIntoMemory).
  bool streamRows;
  // Rows fetched are 24-bit blue, green, red pixels and arrive as three
  // planes, red first (see FetchNextRow).
  bool splitPlanes = false;
};

// Whether rows stored into memory storage of `places` go past the caches:
// for an image larger than the caches hold, storing each row through them
// first reads the lines it overwrites from memory, half again the traffic.
bool StreamsRowsIntoMemory(const HostRowPlaces& places);
// After the last row stored with streamRows: the rows are in memory for
// whoever reads them next.
void EndStreamedRows(const HostTransfer& transfer);

// How a run of rows between the codec and the host's storage ended.
enum class RowsResult {
  kGoOn,
  kStop,     // the host asked to stop; the row was not moved
  kFailure,  // a row could not be moved
};

// Moves picture row rowsDone, `length` bytes, into the host's storage
// (Store) or out of it (Fetch) once progress lets it, and counts it. A view
// that cannot be had ends progress at once; a file that cannot be sought,
// read or written just fails. With splitPlanes a fetched row's pixels are
// split into planes as they are copied out of the storage, one pass over
// the row rather than a copy and a conversion after it; a row read straight
// from a file (no block, see SplitsFetchedRows) cannot be.
RowsResult StoreNextRow(HostTransfer& transfer, const uint8_t* row, uint32_t length);
RowsResult FetchNextRow(HostTransfer& transfer, uint8_t* row, uint32_t length);

// Whether rows of `length` bytes fetched from the transfer's storage can be
// split into planes as they are copied: from memory, through a view, or
// from a file through its block.
bool SplitsFetchedRows(const HostTransfer& transfer, uint32_t length);
