#include "plugin/simple_reader.h"

#include <cstring>

#include "pict/common/conversions.h"
#include "pict/decode/decode_open.h"
#include "pict/decode/quicktime_rows.h"
#include "pict/decode/row_loop.h"
#include "plugin/canvas_read.h"
#include "plugin/header_read.h"
#include "plugin/read_report.h"
#include "plugin/read_transfer.h"
#include "plugin/session.h"

namespace {

bool SimpleFileOpen() {
  return pluginSession.simpleFile != PlatInvalidHandle();
}

// Closes the simple reader's view; the decoder forgets its bytes.
void CloseSimpleView() {
  PluginSession& s = pluginSession;
  if (s.simpleView.bytes == nullptr) return;
  if (s.decoderBlock.inputBytes == s.simpleView.bytes) {
    s.decoderBlock.inputBytes = nullptr;
    s.decoderBlock.inputSize = 0;
  }
  PlatCloseFileView(&s.simpleView);
}

// Views the simple reader's file as it is now; without a view it is read.
void ViewSimpleFile() {
  PluginSession& s = pluginSession;
  CloseSimpleView();
  s.simpleFileTooLarge = false;
  if (PlatViewHandle(s.simpleFile, &s.simpleView) && s.simpleView.size > kSimpleViewLargest) {
    PlatCloseFileView(&s.simpleView);
    s.simpleFileTooLarge = true;
  }
}

// The rows of a file too large to keep in view from the information come
// from a view taken for them where the system brings its pages in ahead of
// the rows, while they are unpacked, and lets them go behind: no copy of
// the file's bytes on the way, and a few mebibytes of them in memory at a
// time whatever the picture's size. Where it cannot, they are read.
constexpr uint32_t kRowsAheadBytes = 2u << 20;
constexpr uint32_t kRowsKeptBehind = 0x10000;  // the unpacker's reach back

// Asks for the view's pages from the rows' `offset` on.
bool FetchRowsFrom(uint32_t offset) {
  const PlatFileView& view = pluginSession.simpleView;
  if (view.bytes == nullptr || offset > view.size) return false;
  return PlatFileViewAhead(
      &view, offset, view.size - offset > kRowsAheadBytes ? offset + kRowsAheadBytes : view.size);
}

void SimpleRowsPassed(uint32_t offset, PictCodecBlock* /*block*/) {
  PluginSession& s = pluginSession;
  if (s.simpleView.bytes == nullptr || offset > s.simpleView.size) return;
  FetchRowsFrom(offset);
  if (offset > kRowsKeptBehind && offset - kRowsKeptBehind > s.simplePassedTo) {
    PlatFileViewPassed(&s.simpleView, s.simplePassedTo, offset - kRowsKeptBehind);
    s.simplePassedTo = offset - kRowsKeptBehind;
  }
}

// A view for the rows of a file too large to keep in view.
bool ViewSimpleRows() {
  PluginSession& s = pluginSession;
  if (!s.simpleFileTooLarge || s.simpleView.bytes != nullptr || PlatViewHoldsFile() ||
      !PlatViewHandle(s.simpleFile, &s.simpleView)) {
    return false;
  }
  s.simplePassedTo = 0;
  if (!FetchRowsFrom(0)) {
    PlatCloseFileView(&s.simpleView);
    return false;
  }
  return true;
}

// Rows the decoder gives in one call, as many as fill the I/O buffer's
// 65535 bytes: the decoder moves what it has not used to the front of that
// buffer after every call, and reads as much again, so a call for each row
// would move most of the buffer once a row.
constexpr uint32_t kPortionCallBytes = 0xFFFF;

uint32_t PortionRowsPerCall(uint32_t rowBytes) {
  return rowBytes == 0 || rowBytes >= kPortionCallBytes ? 1 : kPortionCallBytes / rowBytes;
}

// The decoder set-up of the first portion after kelGetImageInfo. A set-up
// that fails holds no row buffer, so later portions fail too until the
// information is read again.
bool BeginPortions() {
  PluginSession& s = pluginSession;
  PictCodecBlock& block = s.decoderBlock;
  if (s.ioHandle == nullptr || s.stateHandle == nullptr || s.rowBufferHandle != nullptr) {
    return false;
  }
  if (s.canvasPicture) {
    const PictReason drawn = DrawCanvasPicture();
    if (drawn == PictReason::kNone) return true;
    s.readReport = MakeReadReport(drawn, true, DecodeState(&block)->container);
    ReleaseBuffer(s.canvasHandle);
    ReleaseBuffer(s.canvasScratchHandle);
    ReleaseBuffer(s.rowBufferHandle);
    return false;
  }
  const uint32_t oneRow = block.rowBufferSize;  // as the header read left it
  const uint32_t rows = PortionRowsPerCall(oneRow);
  if (AllocateRowBuffer(rows * oneRow, 0)) {
    block.readProc = &FileReadProc;
    block.rowBufferSize = rows * oneRow;
    block.rowCount = 1;
    // The planes of a pixel map's direct rows; 16-bit pixels and
    // QuickTime images come interleaved whatever the flags say.
    const PictDecodeState* state = DecodeState(&block);
    s.portionsJoinPlanes = block.colourClass == kPictClassDirect &&
                           state->source == kPictSourcePixels &&
                           state->rows.pixels != PictRowPixels::kPixels16;
    block.flags = s.portionsJoinPlanes ? PictFlagPixelsPlanar : PictFlagPixelsBGR;
    // The same input as the open walked: the rows are unpacked from the
    // view where there is one and the file is still whole under it, else
    // read from the file.
    if (!PlatHandleViewCurrent(s.simpleFile, &s.simpleView)) CloseSimpleView();
    if (state->source == kPictSourcePixels && ViewSimpleRows()) {
      block.inputPassed = &SimpleRowsPassed;
    }
    block.inputBytes = s.simpleView.bytes;
    block.inputSize = s.simpleView.size;
    if (PictDecodeBegin(&block) == PictStatus::kSuccess) return true;
  }
  ReleaseBuffer(s.rowBufferHandle);
  return false;
}

}  // namespace

void StorePortionRow(uint8_t* portion, const HostRowForm& form, const uint8_t* decoded,
                     uint32_t slot) {
  std::memcpy(portion + static_cast<size_t>(slot) * form.stride, HostRow(form, decoded),
              form.stride);
}

bool JoinPortionRow(uint8_t* portion, const HostRowForm& form, const uint8_t* planes,
                    uint32_t slot) {
  uint8_t* row = portion + static_cast<size_t>(slot) * form.stride;
  const uint32_t pixelBytes = 3 * form.width;
  if (pixelBytes > form.stride) return false;
  // Red, green and blue planes into blue-first triples.
  if (PlanarToInterleaved(planes, row, nullptr, form.width, pixelBytes, 1, 1) == 0) return false;
  std::memset(row + pixelBytes, 0, form.stride - pixelBytes);
  return true;
}

int32_t ReadPortion(void* destination, int32_t rows) {
  PluginSession& s = pluginSession;
  if (!SimpleFileOpen()) return 0;
  s.readsSimpleFile = true;
  if (s.infoPending != 0) {
    s.infoPending = 0;
    if (!BeginPortions()) return 0;
  }
  if (rows <= 0) return 1;
  // The decoder's buffers must still be the ones the set-up made, not
  // those of a save header step that came in between.
  if (s.rowBufferHandle == nullptr || s.ioHandle == nullptr || s.stateHandle == nullptr ||
      s.encoderReady || destination == nullptr) {
    return 0;
  }
  if (s.hostStride != 0 && static_cast<uint64_t>(rows) * s.hostStride > SIZE_MAX) return 0;
  const auto count = static_cast<uint32_t>(rows);
  if (s.canvasPicture) {
    if (s.canvasHandle == nullptr || count > s.imageHeight - s.canvasRowsRead) return 0;
    for (uint32_t i = 0; i < count; ++i) {
      std::memcpy(
          static_cast<uint8_t*>(destination) + static_cast<size_t>(count - 1 - i) * s.hostStride,
          CanvasHostRow(s.canvasRowsRead++), s.hostStride);
    }
    return 1;
  }
  PictCodecBlock& block = s.decoderBlock;
  const uint32_t oneRow = block.rowBytes;
  const uint32_t rowsHeld = oneRow == 0 ? 0 : block.rowBufferSize / oneRow;
  if (rowsHeld == 0) return 0;
  // A file cut short under its view would fault on the bytes it lost, and
  // one changed in length is no longer the picture the open walked.
  if (block.inputBytes != nullptr && !PlatHandleViewCurrent(s.simpleFile, &s.simpleView)) {
    CloseSimpleView();
    s.readReport = DecoderReport(block, PictReason::kTruncated);
    return 0;
  }
  // The staging row lies past all the rows the buffer holds.
  const HostRowForm form = ReadRowForm(s);
  uint32_t stored = 0;
  while (stored < count) {
    // Never more rows than the portion still needs: the next portion
    // starts at the row after its last.
    const uint32_t wanted = count - stored < rowsHeld ? count - stored : rowsHeld;
    block.rowBufferSize = wanted * oneRow;
    const PictStatus decoded = PictDecodeRows(&block);
    block.rowBufferSize = rowsHeld * oneRow;
    if (decoded != PictStatus::kSuccess || block.rowCount == 0 || block.rowCount > wanted) {
      s.readReport = DecoderReport(block, PictReason::kDamagedRows);
      return 0;
    }
    for (uint32_t j = 0; j < block.rowCount; ++j) {
      const uint8_t* row = block.rowBuffer + static_cast<size_t>(j) * oneRow;
      const uint32_t slot = count - 1 - stored;
      if (!s.portionsJoinPlanes) {
        StorePortionRow(static_cast<uint8_t*>(destination), form, row, slot);
      } else if (!JoinPortionRow(static_cast<uint8_t*>(destination), form, row, slot)) {
        s.readReport = DecoderReport(block, PictReason::kDamagedRows);
        return 0;
      }
      ++stored;
    }
  }
  return 1;
}

int32_t KELPCT_CALL kelOpenFile(const char* fileName) {
  // A file still open stays open: the host closes it before the next. Its
  // view is the old file's.
  CloseSimpleView();
  pluginSession.simpleFile = PlatOpenForReading(fileName);
  return SimpleFileOpen() ? 1 : 0;
}

// Reads the header afresh on every call, so the next portion starts at the
// first row again; a bilevel or indexed picture gets a new palette, the
// host's to delete.
int32_t KELPCT_CALL kelGetImageInfo(ImageInfo* info) {
  if (!SimpleFileOpen() || info == nullptr) return 0;
  pluginSession.readsSimpleFile = true;
  ViewSimpleFile();
  ImageHeader header{};
  const int32_t read = ReadPictureHeader(&header, 1);
  LeaveReadReport();
  if (read == 0) {
    CloseSimpleView();
    return 0;
  }
  info->typeCode = header.typeCode;
  info->width = static_cast<uint32_t>(header.width);
  info->height = static_cast<uint32_t>(header.height);
  info->bitsPerPixel = header.bitsPerPixel;
  info->alwaysOne = 1;
  info->alwaysZero = 0;
  info->palette = header.palette;
  pluginSession.infoPending = 1;
  PlatSetReadDetail(MakeResolutionDetail(header.xResolution, header.yResolution));
  return 1;
}

int32_t KELPCT_CALL kelGetImagePortailData(void* destination, int32_t rows) {
  pluginSession.readReport = 0;
  const int32_t read = ReadPortion(destination, rows);
  LeaveReadReport();
  return read;
}

// The buffers of the reading stay held until the next header read, or
// until a close with no file open releases them.
int32_t KELPCT_CALL kelCloseFile(void) {
  PluginSession& s = pluginSession;
  CloseSimpleView();
  if (!SimpleFileOpen()) {
    ReleaseSessionBuffers();
    PictDecodeEnd(&s.decoderBlock);
    return 0;
  }
  const int32_t closed = PlatCloseHandle(s.simpleFile);
  s.simpleFile = PlatInvalidHandle();
  return closed;
}
