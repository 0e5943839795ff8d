#include "pict/decode/quicktime_rows.h"

#include <cstring>

#include "pict/common/conversions.h"
#include "pict/decode/quicktime.h"

namespace {

constexpr uint32_t kMaxRowsPerCall = 0xFFFF;  // rowCount is 16 bits wide

PictQuickTimeState* QuickTimeState(PictCodecBlock* block, const PictDecodeState* state) {
  const uint32_t rowBytes = state->picture.storedRowBytes;
  return reinterpret_cast<PictQuickTimeState*>(block->stateBuffer +
                                               PictQuickTimeStateOffset(rowBytes));
}

bool StateFits(const PictCodecBlock* block, const PictDecodeState* state) {
  return block->stateSize >= PictQuickTimeStateSize(state->picture.storedRowBytes);
}

// Reads exactly `count` bytes into `buffer`, or fails.
bool ReadExactly(PictCodecBlock* block, uint8_t* buffer, uint32_t count) {
  while (count != 0) {
    const uint32_t got = block->readProc(buffer, count, block);
    if (got == 0 || got > count) return false;
    buffer += got;
    count -= got;
  }
  return true;
}

// Up to `count` compressed bytes into the I/O buffer at `at`, never past
// the image's data; 0 at its end or once the input has failed.
uint32_t ReadData(PictCodecBlock* block, PictQuickTimeState* qt, uint32_t at, uint32_t count) {
  if (qt->inputFailed != 0 || at >= block->ioBufferSize) return 0;
  if (count > block->ioBufferSize - at) count = block->ioBufferSize - at;
  if (count > qt->dataLeft) count = qt->dataLeft;
  if (count == 0) return 0;
  const uint32_t got = block->readProc(block->ioBuffer + at, count, block);
  if (got == 0 || got > count) {
    qt->inputFailed = 1;
    return 0;
  }
  qt->dataLeft -= got;
  return got;
}

// The decoder's view of the compressed bytes. The input is read into the
// I/O buffer, as everywhere in the codec, then handed over.
uint32_t ReadImageData(void* buffer, uint32_t count, PictImageStream* stream) {
  auto* block = static_cast<PictCodecBlock*>(stream->owner);
  PictQuickTimeState* qt = QuickTimeState(block, DecodeState(block));
  const uint32_t got = ReadData(block, qt, 0, count);
  if (got != 0) std::memcpy(buffer, block->ioBuffer, got);
  return got;
}

void Finish(PictCodecBlock* block, PictDecodeState* state) {
  if (state->source != kPictSourceQuickTimeLive) return;
  PictQuickTimeState* qt = QuickTimeState(block, state);
  if (qt->image != nullptr && block->imageDecoder != nullptr &&
      block->imageDecoder->finish != nullptr) {
    block->imageDecoder->finish(qt->image);
  }
  qt->image = nullptr;
  state->source = kPictSourceQuickTime;
}

// Reads the opcode's fields from the input into the I/O buffer, as much as
// the parser asks for, then passes over the rest of the description.
bool ReadFields(PictCodecBlock* block, PictQuickTimeImage* image) {
  uint32_t held = 0;
  for (;;) {
    uint32_t needed = 0;
    const char* why = nullptr;
    const PictQuickTimeParse parsed =
        PictParseQuickTime(kOpCompressedQuickTime, block->ioBuffer, held, image, &needed, &why);
    if (parsed == PictQuickTimeParse::kDamaged) return false;
    if (parsed == PictQuickTimeParse::kParsed) break;
    if (needed > block->ioBufferSize || needed <= held) return false;
    if (!ReadExactly(block, block->ioBuffer + held, needed - held)) return false;
    held = needed;
  }
  // The rest of the description (extensions we do not read) up to the data.
  uint32_t rest = image->imageOffset - held;
  while (rest != 0) {
    const uint32_t step = rest < block->ioBufferSize - held ? rest : block->ioBufferSize - held;
    if (step == 0 || !ReadExactly(block, block->ioBuffer + held, step)) return false;
    rest -= step;
  }
  return true;
}

bool StartRaw(PictCodecBlock* block, const PictQuickTimeImage& image, PictQuickTimeState* qt) {
  const char* why = nullptr;
  if (!PictRawRowBytes(image.depth, image.width, image.height, image.imageLength, &qt->rawRowBytes,
                       &why)) {
    return false;
  }
  // Each stored row is read whole into the I/O buffer.
  if (qt->rawRowBytes > block->ioBufferSize) return false;
  if (image.depth == 8) {
    if (image.tableEntries != 0) {
      PictRawPaletteFromTable(block->ioBuffer + image.tableOffset, image.tableEntries, qt->palette);
    } else {
      PictRawStandardPalette(qt->palette);
    }
  }
  return true;
}

bool StartDecoder(PictCodecBlock* block, const PictDecodeState* state, PictQuickTimeState* qt) {
  const PictImageDecoder* decoder = block->imageDecoder;
  if (decoder == nullptr || decoder->start == nullptr || decoder->rows == nullptr ||
      decoder->finish == nullptr) {
    return false;
  }
  PictImageInfo info{};
  void* image = nullptr;
  const int32_t bgr = (block->flags & PictFlagPixelsBGR) != 0 ? 1 : 0;
  if (decoder->start(decoder->context, qt->codec, &qt->stream, bgr, &info, &image) !=
      PictImageResult::kOk) {
    return false;
  }
  // The image must be the one the description promised.
  if (image == nullptr || info.width != static_cast<uint32_t>(state->picture.width) ||
      info.height != static_cast<uint32_t>(state->picture.height)) {
    if (image != nullptr) decoder->finish(image);
    return false;
  }
  qt->image = image;
  qt->alpha = info.alpha != 0 ? 1 : 0;
  return true;
}

// Rows of an image with alpha, one at a time through the alpha row, drawn
// over white: the frame below a picture's only image.
bool AlphaRows(PictCodecBlock* block, const PictDecodeState* state, PictQuickTimeState* qt,
               uint32_t count, uint32_t rowLength) {
  const auto width = static_cast<uint32_t>(state->picture.width);
  uint8_t* pixels = block->stateBuffer + PictQuickTimeAlphaRowOffset(rowLength);
  for (uint32_t i = 0; i < count; ++i) {
    if (block->imageDecoder->rows(qt->image, pixels, 4u * width, 1) != PictImageResult::kOk) {
      return false;
    }
    uint8_t* out = block->rowBuffer + i * rowLength;
    const uint8_t* in = pixels;
    for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
      out[0] = PictAlphaOver(in[0], in[3], 255);
      out[1] = PictAlphaOver(in[1], in[3], 255);
      out[2] = PictAlphaOver(in[2], in[3], 255);
    }
  }
  return true;
}

bool RawRows(PictCodecBlock* block, const PictDecodeState* state, PictQuickTimeState* qt,
             uint32_t count, uint32_t rowLength) {
  const auto width = static_cast<uint32_t>(state->picture.width);
  const int32_t bgr = (block->flags & PictFlagPixelsBGR) != 0 ? 1 : 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t held = 0;
    while (held < qt->rawRowBytes) {
      const uint32_t got = ReadData(block, qt, held, qt->rawRowBytes - held);
      if (got == 0) return false;
      held += got;
    }
    PictRawConvertRow(block->ioBuffer, width, qt->depth, qt->palette, bgr,
                      block->rowBuffer + i * rowLength);
  }
  return true;
}

}  // namespace

PictStatus PictQuickTimeBegin(PictCodecBlock* block, PictDecodeState* state) {
  Finish(block, state);
  if (!StateFits(block, state)) return PictStatus::kMissingArgument;
  PictQuickTimeImage image{};
  if (!ReadFields(block, &image)) return PictStatus::kDataFailure;
  const PictPictureDesc& picture = state->picture;
  if (image.width != static_cast<uint32_t>(picture.width) ||
      image.height != static_cast<uint32_t>(picture.height)) {
    return PictStatus::kDataFailure;  // the input changed since the open
  }
  PictQuickTimeState* qt = QuickTimeState(block, state);
  *qt = PictQuickTimeState{};
  qt->stream.read = ReadImageData;
  qt->stream.length = image.imageLength;
  qt->stream.owner = block;
  qt->dataLeft = image.imageLength;
  qt->codec = image.codec;
  qt->depth = image.depth;
  const bool started =
      image.codec == kPictCodecRaw ? StartRaw(block, image, qt) : StartDecoder(block, state, qt);
  if (!started) return PictStatus::kDataFailure;
  state->source = kPictSourceQuickTimeLive;
  return PictStatus::kSuccess;
}

PictStatus PictQuickTimeRows(PictCodecBlock* block, PictDecodeState* state) {
  block->rowCount = 0;
  if (state->source != kPictSourceQuickTimeLive || !StateFits(block, state)) {
    return PictStatus::kDataFailure;
  }
  PictQuickTimeState* qt = QuickTimeState(block, state);
  const PictPictureDesc& picture = state->picture;
  const uint32_t rowLength = picture.storedRowBytes;
  const auto height = static_cast<uint32_t>(picture.height);
  uint32_t rowsWanted = block->rowBufferSize / rowLength;
  if (rowsWanted > height - state->rowsDecoded) rowsWanted = height - state->rowsDecoded;
  if (rowsWanted > kMaxRowsPerCall) rowsWanted = kMaxRowsPerCall;
  bool done = rowsWanted != 0;
  if (done && qt->codec == kPictCodecRaw) {
    done = RawRows(block, state, qt, rowsWanted, rowLength);
  } else if (done && qt->alpha != 0) {
    done = AlphaRows(block, state, qt, rowsWanted, rowLength);
  } else if (done) {
    done = block->imageDecoder->rows(qt->image, block->rowBuffer, rowLength, rowsWanted) ==
           PictImageResult::kOk;
  }
  if (done && (block->flags & PictFlagPixelsPlanar) != 0) {
    done = InterleavedToPlanar(block->rowBuffer, block->rowBuffer, DecodeScratchRow(block),
                               static_cast<uint32_t>(picture.width), rowLength, rowsWanted, 0) != 0;
  }
  if (!done) {
    Finish(block, state);
    return PictStatus::kDataFailure;
  }
  block->rowCount = static_cast<uint16_t>(rowsWanted);
  state->rowsDecoded += rowsWanted;
  // Its memory goes back as soon as the last row is out.
  if (state->rowsDecoded == height) Finish(block, state);
  return PictStatus::kSuccess;
}

void PictQuickTimeEnd(PictCodecBlock* block) {
  if (block == nullptr || block->stateBuffer == nullptr ||
      block->stateSize < kPictDecodeStateBytes) {
    return;
  }
  PictDecodeState* state = DecodeState(block);
  if (state->source == kPictSourceQuickTimeLive && StateFits(block, state)) Finish(block, state);
}
