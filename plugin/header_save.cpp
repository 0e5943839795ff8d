#include "plugin/header_save.h"

#include <cstring>

#include "kelpct32.h"
#include "pict/encode/encode_setup.h"
#include "pict/encode/pack.h"
#include "plugin/session.h"
#include "plugin/transfer_storage.h"

namespace {

// Where the host asks for whole pieces, the encoder's output leaves in
// writes of whole 64 KiB pieces gathered to a quarter of a megabyte: each
// write goes straight into the host's file (and a failure stops the save at
// once), and the file system takes large aligned writes at about twice the
// speed of rows written as packed. The buffer stays small enough that it,
// the rows and the block they are read in all stay in a core's own cache,
// from which the system copies each write (a megabyte's buffer made the
// system's copies a fifth slower). A smaller picture gets room for all of
// it packed at its worst, so that a small save touches no more memory than
// it needs, and never less than a chunk of rows packed at its worst. Otherwise each
// chunk's rows are written as they are packed, through a buffer of 65535
// bytes or what the encoder asks for.
constexpr uint32_t kIoBufferGathering = 4 * kPictWriteBlock + kPictWriteBlock;
constexpr uint32_t kIoBufferMinimum = 0xFFFF;
constexpr uint32_t kHeaderAndEndRoom = 0x1000 + 4;

uint32_t SaveIoBufferSize(uint32_t queried, uint32_t rowBytes, uint32_t height, bool pieces) {
  if (!pieces) return queried > kIoBufferMinimum ? queried : kIoBufferMinimum;
  const uint64_t whole = kHeaderAndEndRoom + uint64_t{height} * PictPackRoomPerRow(rowBytes);
  uint64_t size = whole < kIoBufferGathering ? whole : kIoBufferGathering;
  if (size < kIoBufferMinimum) size = kIoBufferMinimum;
  return queried > size ? queried : static_cast<uint32_t>(size);
}
constexpr uint32_t kLargestPaletteEntries = 256;

struct SaveType {
  int32_t saveKind;  // the host's type code
  int16_t colourClass;
};

bool SaveTypeOf(int16_t bitsPerPixel, SaveType& type) {
  switch (bitsPerPixel) {
    case 1:
      type = {0, kPictClassBilevel};
      return true;
    case 4:
      type = {2, kPictClassIndexed};
      return true;
    case 8:
      type = {3, kPictClassIndexed};
      return true;
    case 24:
      type = {1, kPictClassDirect};
      return true;
    default:
      return false;
  }
}

// What the file holds: rectangles are signed 16-bit, and a direct-colour
// row wider than kPictLargestDirectWidth may not fit its 16-bit count. A
// side beyond that would be cut to 16 bits in the block, so the encoder
// would see another picture than the host's.
bool PictureFits(int32_t width, int32_t height, int16_t bitsPerPixel) {
  if (width <= 0 || height <= 0) return false;
  if (static_cast<uint32_t>(width) > kPictLargestSide) return false;
  if (static_cast<uint32_t>(height) > kPictLargestSide) return false;
  return bitsPerPixel != 24 || static_cast<uint32_t>(width) <= kPictLargestDirectWidth;
}

// The host's colours as red, green, blue triples from index 0, at most 256
// of them. The buffer is cleared first: colours the host does not give are
// black rather than whatever the memory held.
bool CopyHostPalette(KelPalette palette, uint8_t* triples) {
  std::memset(triples, 0, kPictPaletteBytes);
  if (palette == nullptr) return true;
  uint32_t entries = PlatPaletteEntryCount(palette);
  if (entries == 0) return false;
  if (entries > kLargestPaletteEntries) entries = kLargestPaletteEntries;
  PlatMemory temporary = nullptr;
  PlatPaletteEntry* record = LockPaletteEntries(temporary, entries);
  if (record == nullptr) return false;
  uint32_t copied = PlatGetPaletteEntries(palette, 0, entries, record);
  if (copied > entries) copied = entries;
  for (uint32_t j = 0; j < copied; ++j) {
    triples[3 * j] = record[j].red;
    triples[3 * j + 1] = record[j].green;
    triples[3 * j + 2] = record[j].blue;
  }
  FreePaletteEntries(temporary);
  return true;
}

}  // namespace

uint32_t SaveRowBytes(int16_t bitsPerPixel, uint32_t width) {
  switch (bitsPerPixel) {
    case 1:
      return (width + 7) / 8;
    case 4:
      return ((4 * width + 7) / 8 + 1) / 2 * 2;
    case 8:
      return width;
    case 24:
      return 3 * width;
    default:
      return 0;
  }
}

uint32_t FileWriteProc(const void* buffer, uint32_t count, PictCodecBlock* /*block*/) {
  if (buffer == nullptr || pluginSession.progress.cancelled) return 0;
  const int32_t written = PlatFileWrite(pluginSession.writeHandle, buffer, count);
  return written < 0 ? 0 : static_cast<uint32_t>(written);
}

int32_t KELPCT_CALL kelSaveHeader(KelFile file, ImageHeader* header, int32_t usePalette,
                                  int32_t /*unused*/) {
  if (file == kPlatNoFile || header == nullptr) return 0;
  PluginSession& s = pluginSession;
  // Whatever an earlier header step still holds goes first, and a refused
  // header leaves nothing held, so no save can run on stale geometry.
  ReleaseSessionBuffers();

  s.writeHandle = file;
  s.imageWidth = static_cast<uint32_t>(header->width);
  s.imageHeight = static_cast<uint32_t>(header->height);
  s.hostBitsPerPixel = header->bitsPerPixel;
  s.hostStride = static_cast<uint32_t>(header->rowStride);
  s.saveKind = header->typeCode;
  SaveType type{};
  if (!SaveTypeOf(header->bitsPerPixel, type)) return 0;
  s.saveKind = type.saveKind;
  if (!PictureFits(header->width, header->height, header->bitsPerPixel)) return 0;
  s.codecRowBytes = SaveRowBytes(header->bitsPerPixel, s.imageWidth);
  // Each host row must hold the bytes taken from it, or the top row (the
  // storage's last) would be read past the storage's end.
  if (header->rowStride < 0 || s.hostStride < s.codecRowBytes) return 0;

  PlatFileRewind(file);

  PictCodecBlock& block = s.encoderBlock;
  block = PictCodecBlock{};
  block.rowBytes = s.codecRowBytes;
  block.width = static_cast<uint16_t>(s.imageWidth);
  block.height = static_cast<uint16_t>(s.imageHeight);
  block.xRes = static_cast<uint16_t>(header->xResolution & 0xFFFFu);
  block.yRes = static_cast<uint16_t>(header->yResolution & 0xFFFFu);
  block.colourClass = type.colourClass;
  block.bitsPerPixel = s.hostBitsPerPixel;
  block.writeProc = &FileWriteProc;
  // Host direct-colour pixels are blue, green, red; its palette arrives as
  // red, green, blue triples, which the encoder turns into planes.
  const bool pieces = PlatSaveInWholePieces();
  block.flags = static_cast<uint16_t>(PictFlagPixelsBGR | (pieces ? PictFlagWholeWrites : 0));
  if (PictEncodeQuerySizes(&block) != PictStatus::kSuccess) return ReleaseAndFail();
  block.ioBufferSize = SaveIoBufferSize(block.ioBufferSize, block.rowBytes, s.imageHeight, pieces);

  const uint32_t oneRow = block.rowBufferSize;
  const uint32_t rowsPerChunk = RowsPerChunk(oneRow);
  const uint32_t chunkSize = rowsPerChunk * oneRow;
  if (!AllocateLocked(s.ioHandle, block.ioBufferSize, block.ioBuffer)) return ReleaseAndFail();
  if (!AllocateLocked(s.rowBufferHandle, chunkSize, block.rowBuffer)) return ReleaseAndFail();
  if (!AllocateLocked(s.stateHandle, block.stateSize, block.stateBuffer)) return ReleaseAndFail();
  if (!AllocateLocked(s.paletteHandle, block.paletteSize, block.paletteBuffer))
    return ReleaseAndFail();
  block.rowBufferSize = chunkSize;
  block.rowCount = static_cast<uint16_t>(rowsPerChunk);

  if (!CopyHostPalette(usePalette != 0 ? header->palette : nullptr, block.paletteBuffer)) {
    return ReleaseAndFail();
  }
  if (PictEncodeBegin(&block) != PictStatus::kSuccess) return ReleaseAndFail();
  s.encoderReady = true;
  return 1;
}
