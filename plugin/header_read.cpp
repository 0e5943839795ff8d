#include "plugin/header_read.h"

#include "pict/decode/decode_open.h"
#include "plugin/canvas_read.h"
#include "plugin/image_decoding.h"
#include "plugin/read_report.h"
#include "plugin/session.h"

namespace {

constexpr uint32_t kIoBufferMinimum = 0xFFFF;  // the row loop reads this much at a time
constexpr uint16_t kReaderTag = 6;
// Files up to this size keep their view for the pixel read. A larger one's
// rows are read from the file: faulting in a view of tens of megabytes
// cost more here than the copies a read makes, and a 32-bit host keeps
// its address space for its own storage of the rows.
constexpr uint32_t kKeptViewBytes = 16u << 20;

// Grows a held buffer, keeping its content. On failure the old handle stays
// recorded (the system keeps the block) for the release to free.
bool GrowLocked(PlatMemory& handle, uint32_t size, uint8_t*& address) {
  PlatMemUnlock(handle);
  PlatMemory grown = PlatMemReAlloc(handle, size);
  if (grown == nullptr) return false;
  handle = grown;
  address = static_cast<uint8_t*>(PlatMemLock(handle));
  return address != nullptr;
}

}  // namespace

bool RewindReadFile() {
  if (pluginSession.readsSimpleFile) return PlatSeekFromStart(pluginSession.simpleFile, 0);
  return PlatFileRewind(pluginSession.readHandle) == 0;
}

void ReadViewPassed(uint32_t offset, PictCodecBlock* /*block*/) {
  PluginSession& s = pluginSession;
  // The walk may look back over as much as an I/O buffer holds.
  constexpr uint32_t kKeptBehind = 0x10000;
  constexpr uint32_t kStep = 1u << 20;
  if (s.readView.bytes == nullptr || offset <= kKeptBehind) return;
  const uint32_t to = offset - kKeptBehind;
  if (to <= s.viewPassedTo || to - s.viewPassedTo < kStep) return;
  PlatFileViewPassed(&s.readView, s.viewPassedTo, to);
  s.viewPassedTo = to;
}

void ViewReadFile() {
  PictCodecBlock& block = pluginSession.decoderBlock;
  block.inputBytes = nullptr;
  block.inputSize = 0;
  // The simple reader's file has a view of its own, held with the file.
  if (pluginSession.readsSimpleFile) {
    block.inputBytes = pluginSession.simpleView.bytes;
    block.inputSize = pluginSession.simpleView.size;
    return;
  }
  PlatFileView& view = pluginSession.readView;
  if (!PlatViewFile(pluginSession.readHandle, &view)) return;
  block.inputBytes = view.bytes;
  block.inputSize = view.size;
  pluginSession.viewedFile = pluginSession.readHandle;
  pluginSession.viewPassedTo = 0;
  // A file read by its rows afterwards is walked in view a little at a
  // time; a kept one's pages stay for the rows' pass.
  if (view.size > kKeptViewBytes) block.inputPassed = &ReadViewPassed;
}

namespace {

struct HostType {
  int16_t typeCode;
  int16_t bitsPerPixel;  // 0: the picture has no host type
};

HostType HostTypeOf(const PictCodecBlock& block) {
  switch (block.colourClass) {
    case kPictClassDirect:
      return {1, 24};
    case kPictClassBilevel:
      return {0, 1};
    case kPictClassIndexed:
      if (block.bitsPerPixel == 8) return {3, 8};
      // 2-bit rows are widened to 4 bits on their way to the host.
      if (block.bitsPerPixel == 4 || block.bitsPerPixel == 2) return {2, 4};
      return {0, 0};
    default:
      return {0, 0};
  }
}

// The palette buffer holds the picture's colours as red, green, blue
// triples in index order.
bool CreateHostPalette(const uint8_t* triples, uint32_t entries, KelPalette* palette) {
  PlatMemory temporary = nullptr;
  PlatPaletteEntry* record = LockPaletteEntries(temporary, entries);
  if (record == nullptr) return false;
  for (uint32_t j = 0; j < entries; ++j) {
    record[j] = PlatPaletteEntry{triples[3 * j], triples[3 * j + 1], triples[3 * j + 2], 0};
  }
  *palette = PlatCreatePalette(record, entries);
  FreePaletteEntries(temporary);
  return true;
}

}  // namespace

uint32_t FileReadProc(void* buffer, uint32_t count, PictCodecBlock* /*block*/) {
  if (buffer == nullptr || pluginSession.progress.cancelled) return 0;
  int32_t got = kPlatFileError;
  if (pluginSession.readsSimpleFile) {
    if (pluginSession.simpleFile == PlatInvalidHandle()) return 0;
    got = PlatReadHandle(pluginSession.simpleFile, buffer, count);
  } else {
    if (pluginSession.readHandle == kPlatNoFile) return 0;
    got = PlatFileRead(pluginSession.readHandle, buffer, count);
  }
  return got < 0 ? 0 : static_cast<uint32_t>(got);
}

uint32_t DecoderReport(const PictCodecBlock& block, PictReason otherwise) {
  const PictReason reason = PictDecodeReason(&block);
  const bool held = block.stateBuffer != nullptr && block.stateSize >= kPictDecodeStateBytes;
  const PictDecodeState* state = reinterpret_cast<const PictDecodeState*>(block.stateBuffer);
  const bool found = held && state->found != 0;
  return MakeReadReport(reason != PictReason::kNone ? reason : otherwise, found,
                        found ? state->container : PictContainer::kNone);
}

uint32_t FileSkipProc(uint32_t count, PictCodecBlock* /*block*/) {
  if (pluginSession.progress.cancelled) return 0;
  bool skipped = false;
  if (pluginSession.readsSimpleFile) {
    skipped = pluginSession.simpleFile != PlatInvalidHandle() &&
              PlatSkipHandle(pluginSession.simpleFile, count);
  } else {
    skipped =
        pluginSession.readHandle != kPlatNoFile && PlatFileSkip(pluginSession.readHandle, count);
  }
  return skipped ? count : 0;
}

int32_t ReadPictureHeader(ImageHeader* header, int32_t createPalette) {
  PluginSession& s = pluginSession;
  PictCodecBlock& block = s.decoderBlock;
  ReleaseSessionBuffers();
  s.readReport = 0;

  // A file that cannot be put back at its start cannot be read twice, and
  // the pixel read needs that.
  if (!RewindReadFile()) return ReleaseAndFail();
  block = PictCodecBlock{};
  block.imageDecoder = SessionImageDecoders();
  if (PictDecodeQuerySizes(&block) != PictStatus::kSuccess) return ReleaseAndFail();
  // The row loop reads 65535 bytes at a time: so does the open's walk over
  // the whole picture, rather than the least the decoder takes.
  if (block.ioBufferSize < kIoBufferMinimum) block.ioBufferSize = kIoBufferMinimum;
  const uint32_t ioAllocated = block.ioBufferSize;
  const uint32_t stateAllocated = block.stateSize;
  if (!AllocateLocked(s.ioHandle, ioAllocated, block.ioBuffer)) return ReleaseAndFail();
  if (!AllocateLocked(s.stateHandle, stateAllocated, block.stateBuffer)) return ReleaseAndFail();
  if (block.paletteSize != 0 &&
      !AllocateLocked(s.paletteHandle, block.paletteSize, block.paletteBuffer)) {
    return ReleaseAndFail();
  }

  block.readProc = &FileReadProc;
  block.skipProc = &FileSkipProc;
  s.canvasPicture = false;
  ViewReadFile();
  const PictStatus opened = PictDecodeOpen(&block);
  // A host may change or remove its file once the header is read: where a
  // view would hold the file against that, it goes now.
  if (s.readView.size > kKeptViewBytes || PlatViewHoldsFile()) CloseReadView();
  s.readReport = DecoderReport(block, PictReason::kNone);
  s.refusedCodec = PictDecodeRefusedCodec(&block);
  const PictDecodeState* state = DecodeState(&block);
  // A map under a mask region shows only what the mask lets through: the
  // stream would deliver all of it, so the plan decides.
  const bool masked = opened == PictStatus::kSuccess && state->firstMap.masked;
  if (opened != PictStatus::kSuccess || masked) {
    // What does not stream is drawn, where the drawing mends it.
    if (!masked && (!CanvasMends(PictDecodeReason(&block)) || state->found == 0)) {
      return ReleaseAndFail();
    }
    const PictReason planned = PlanCanvasPicture(masked);
    if (planned != PictReason::kNone) {
      s.readReport = MakeReadReport(planned, true, state->container);
      s.refusedCodec = s.canvasPlan.refusedCodec;
      return ReleaseAndFail();
    }
    if (s.canvasPicture) s.readReport = MakeReadReport(PictReason::kNone, true, state->container);
  }

  if (block.ioBufferSize < kIoBufferMinimum) block.ioBufferSize = kIoBufferMinimum;
  if (block.ioBufferSize > ioAllocated &&
      !GrowLocked(s.ioHandle, block.ioBufferSize, block.ioBuffer)) {
    return ReleaseAndFail();
  }
  // The state's content is the picture's description: the grown block keeps it.
  if (block.stateSize > stateAllocated &&
      !GrowLocked(s.stateHandle, block.stateSize, block.stateBuffer)) {
    return ReleaseAndFail();
  }

  const HostType type = HostTypeOf(block);
  if (type.bitsPerPixel == 0) {
    s.hostBitsPerPixel = 0;
    s.readReport = DecoderReport(block, PictReason::kUnsupportedDepth);
    return ReleaseAndFail();
  }
  s.hostBitsPerPixel = type.bitsPerPixel;
  s.imageWidth = block.width;
  s.imageHeight = block.height;
  s.codecRowBytes = block.rowBytes;
  // Rows go to the host at the stride of its own row length. Stored rows
  // longer than the pixels need (a file may pad them) are cut to it, so
  // storage sized from rowStride always holds them.
  const auto hostBits = static_cast<uint32_t>(type.bitsPerPixel);
  s.hostStride = HostRowStride(s.imageWidth, hostBits);

  header->typeCode = type.typeCode;
  if (block.colourClass == kPictClassDirect) {
    header->palette = nullptr;
  } else if (createPalette != 0 &&
             !CreateHostPalette(block.paletteBuffer, 1u << hostBits, &header->palette)) {
    return ReleaseAndFail();
  }
  header->readerTag = kReaderTag;
  header->bitsPerPixel = type.bitsPerPixel;
  header->width = static_cast<int32_t>(s.imageWidth);
  header->height = static_cast<int32_t>(s.imageHeight);
  header->rowStride = static_cast<int32_t>(s.hostStride);
  header->xResolution = block.xRes;
  header->yResolution = block.yRes;

  if (!RewindReadFile()) return ReleaseAndFail();
  return 1;
}

int32_t KELPCT_CALL kelReadHeader(KelFile file, ImageHeader* header, int32_t createPalette) {
  if (file == kPlatNoFile) return 0;
  pluginSession.readHandle = file;
  pluginSession.readsSimpleFile = false;
  if (header == nullptr) return 0;
  const int32_t read = ReadPictureHeader(header, createPalette);
  LeaveReadReport();
  return read;
}

// Yields no palette. Leaves the decoder describing no picture and the
// session holding no buffer, so a pixel read after it fails.
int32_t KELPCT_CALL kelReadPalette(KelFile file) {
  if (file == kPlatNoFile) return 0;
  pluginSession.readHandle = file;
  pluginSession.readsSimpleFile = false;
  PlatFileRewind(file);
  pluginSession.decoderBlock = PictCodecBlock{};
  PictDecodeQuerySizes(&pluginSession.decoderBlock);
  ReleaseSessionBuffers();
  return 0;
}
