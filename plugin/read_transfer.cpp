#include "plugin/read_transfer.h"

#include <cstring>

#include "pict/decode/decode_open.h"
#include "pict/decode/row_loop.h"
#include "plugin/canvas_read.h"
#include "plugin/header_read.h"
#include "plugin/progress.h"
#include "plugin/read_report.h"
#include "plugin/session.h"
#include "plugin/transfer_storage.h"

namespace {

constexpr uintptr_t kEscapeCharacter = 27;
constexpr intptr_t kKeyDataRepeatOnce = 1;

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

HostRowForm ReadRowForm(const PluginSession& session) {
  const PictCodecBlock& block = session.decoderBlock;
  HostRowForm form{};
  form.width = session.imageWidth;
  form.stride = session.hostStride;
  form.widen = block.colourClass == kPictClassIndexed && block.bitsPerPixel == 2;
  form.pixelBytes =
      HostPixelBytes(session.imageWidth, static_cast<uint32_t>(session.hostBitsPerPixel));
  if (form.pixelBytes > session.codecRowBytes) form.pixelBytes = session.codecRowBytes;
  form.staging = block.rowBuffer + block.rowBufferSize;
  return form;
}

const uint8_t* HostRow(const HostRowForm& form, const uint8_t* decoded) {
  if (form.widen) {
    std::memset(form.staging, 0, form.stride);
    ExpandRow2To4(decoded, form.staging, static_cast<int32_t>(form.width));
    return form.staging;
  }
  if (form.pixelBytes == form.stride) return decoded;
  std::memcpy(form.staging, decoded, form.pixelBytes);
  std::memset(form.staging + form.pixelBytes, 0, form.stride - form.pixelBytes);
  return form.staging;
}

namespace {

// A call's rows into a mapping through one view of all of them, rather than
// a view (a map and an unmap) for each row. The rows lie bottom-up: the
// call's last row lowest. Rows written count once the view is unmapped,
// those before a stop included.
RowsResult DeliverRowsThroughView(HostTransfer& t, const HostRowForm& form, const uint8_t* firstRow,
                                  uint32_t count, uint32_t rowBytes) {
  const uint32_t low = RowOffset(t.places, t.rowsDone + count - 1);
  const uint32_t length = RowOffset(t.places, t.rowsDone) - low + form.stride;
  RowView view{};
  if (!MapRowView(*t.desc, low, length, view)) {
    ProgressEnd(*t.progress);
    return RowsResult::kFailure;
  }
  RowsResult result = RowsResult::kGoOn;
  for (uint32_t i = 0; i < count; ++i) {
    if (!TransferProgressBeforeRow(*t.progress, t.rowsDone)) {
      result = RowsResult::kStop;
      break;
    }
    const uint8_t* row = HostRow(form, firstRow + static_cast<size_t>(i) * rowBytes);
    std::memcpy(view.row + (RowOffset(t.places, t.rowsDone) - low), row, form.stride);
    ++t.rowsDone;
  }
  if (!PlatUnmapView(view.view)) {
    ProgressEnd(*t.progress);
    return RowsResult::kFailure;
  }
  return result;
}

}  // namespace

RowsResult DeliverRows(HostTransfer& transfer, const HostRowForm& form, const uint8_t* firstRow,
                       uint16_t count, uint32_t rowBytes) {
  if (transfer.desc->storageKind == kStorageMapping && count > 1) {
    if (transfer.rowsDone >= transfer.places.height) return RowsResult::kGoOn;
    const uint32_t left = transfer.places.height - transfer.rowsDone;
    return DeliverRowsThroughView(transfer, form, firstRow, count < left ? count : left, rowBytes);
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (transfer.rowsDone >= transfer.places.height) return RowsResult::kGoOn;
    const uint8_t* row = HostRow(form, firstRow + static_cast<size_t>(i) * rowBytes);
    const RowsResult stored = StoreNextRow(transfer, row, form.stride);
    if (stored != RowsResult::kGoOn) return stored;
  }
  return RowsResult::kGoOn;
}

namespace {

// The rows of a picture drawn on a canvas. Where the host's rows lie in
// memory in the canvas's own form, the picture is drawn straight into them
// (no canvas of the picture's size, no copy of its rows); a picture that
// cannot be drawn then fails the read with the rows drawn so far in the
// host's storage, as a stream that breaks off does. Otherwise the whole
// picture is drawn on a canvas of its own before the first row goes to
// the host, and one that cannot be drawn leaves the host's storage
// untouched.
int32_t ReadCanvasRows(HostTransfer& host) {
  PluginSession& s = pluginSession;
  const bool inPlace = host.desc->storageKind == kStorageMemory && CanvasDrawsIntoHostRows();
  uint8_t* hostRows = inPlace ? host.base + host.places.bitsOffset : nullptr;
  const PictReason drawn = DrawCanvasPicture(hostRows);
  if (drawn != PictReason::kNone) {
    s.readReport = MakeReadReport(drawn, true, DecodeState(&s.decoderBlock)->container);
    return ReleaseAndFail();
  }
  int32_t result = 1;
  while (host.rowsDone < s.imageHeight) {
    RowsResult stored = RowsResult::kGoOn;
    if (inPlace) {
      // The row is in place already: only the host's progress and its stop.
      if (TransferProgressBeforeRow(*host.progress, host.rowsDone)) {
        ++host.rowsDone;
      } else {
        stored = RowsResult::kStop;
      }
    } else {
      stored = StoreNextRow(host, CanvasHostRow(host.rowsDone), s.hostStride);
    }
    if (stored == RowsResult::kStop) {
      PlatPostMessage(PlatActiveWindow(), kPlatMessageChar, kEscapeCharacter, kKeyDataRepeatOnce);
    }
    if (stored != RowsResult::kGoOn) {
      result = 0;
      break;
    }
  }
  ReleaseSessionBuffers();
  TransferProgressEnd(s.progress, s.imageHeight);
  return result;
}

}  // namespace

int32_t ReadImageRows(KelFile file, const TransferDesc* transfer, int32_t bitsOffset) {
  PluginSession& s = pluginSession;
  PictCodecBlock& block = s.decoderBlock;
  if (file == kPlatNoFile) return 0;
  // Only the state a successful kelReadHeader leaves can be read from.
  if (transfer == nullptr || s.ioHandle == nullptr || s.stateHandle == nullptr ||
      s.rowBufferHandle != nullptr || block.rowBufferSize == 0 || s.imageHeight == 0) {
    return ReleaseAndFail();
  }
  s.readHandle = file;
  s.readsSimpleFile = false;
  // The header's view serves only the file it was taken of, whole as it was.
  if (file != s.viewedFile || !PlatFileViewCurrent(file, &s.readView)) CloseReadView();
  HostTransfer host{transfer,    nullptr, {bitsOffset, s.hostStride, s.imageHeight}, 0, &s.progress,
                    FileBlock{}, false};
  if (!RowOffsetsFit(host.places)) return ReleaseAndFail();
  host.base = static_cast<uint8_t*>(ReachHostStorage(*transfer, s.lockedHostHandle));
  if (host.base == nullptr) return ReleaseAndFail();

  TransferProgressBegin(s.progress, *transfer, s.imageHeight);
  if (s.canvasPicture) return ReadCanvasRows(host);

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

  const HostRowForm form = ReadRowForm(s);
  host.streamRows = transfer->storageKind == kStorageMemory && StreamsRowsIntoMemory(host.places);
  int32_t result = 1;
  while (host.rowsDone < s.imageHeight) {
    if (PictDecodeRows(&block) != PictStatus::kSuccess || block.rowCount == 0) {
      s.readReport = DecoderReport(block, PictReason::kDamagedRows);
      result = 0;
      break;
    }
    const RowsResult delivered =
        DeliverRows(host, form, block.rowBuffer, block.rowCount, s.codecRowBytes);
    if (delivered == RowsResult::kStop) {
      PlatPostMessage(PlatActiveWindow(), kPlatMessageChar, kEscapeCharacter, kKeyDataRepeatOnce);
    }
    if (delivered != RowsResult::kGoOn) {
      result = 0;
      break;
    }
  }
  EndStreamedRows(host);
  if (PictDecodeEnd(&block) != PictStatus::kSuccess) result = 0;
  ReleaseSessionBuffers();
  TransferProgressEnd(s.progress, s.imageHeight);
  return result;
}

// The report says why rows stopped coming; where the transfer stopped for
// other reasons (the host's storage, the host's stop) it says nothing.
int32_t ReportedRows(KelFile file, const TransferDesc* transfer, int32_t bitsOffset) {
  pluginSession.readReport = 0;
  const int32_t read = ReadImageRows(file, transfer, bitsOffset);
  LeaveReadReport();
  return read;
}

int32_t KELPCT_CALL kelReadImg(KelFile file, TransferDesc* transfer) {
  return ReportedRows(file, transfer, 0);
}

// A negative offset (low 16 bits 0x8000 and above) is refused.
int32_t KELPCT_CALL kelReadDIBImg(KelFile file, TransferDesc* transfer, int32_t bitsOffset) {
  return ReportedRows(file, transfer, DibBitsOffset(bitsOffset));
}
