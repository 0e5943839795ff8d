#include "pict/decode/decode_open.h"

#include "pict/common/conversions.h"
#include "pict/common/opcode_walk.h"
#include "pict/decode/header_parse.h"
#include "pict/decode/quicktime_rows.h"
#include "pict/decode/unpack.h"

namespace {

// Walks the rest of a picture of pixel maps (picture_survey.h) from its
// first map's rows on: the picture must stream as one map or one stack of
// bands. Sets the row format and the stack's height.
bool SurveyedRows(PictDecodeState* state, PictByteWindow* w, const PictPictureStart& start,
                  const PictHeaderInfo& info) {
  // The one read of the process-wide indicator: the row format carries it on.
  const bool sixteen = sixteenBitPixels != 0;
  PictPictureDesc* picture = &state->picture;
  const auto width = static_cast<uint32_t>(picture->width);
  const PictRowFormat packedRows =
      PictRowFormatOf(info.first, width, picture->storedRowBytes, sixteen, true);
  PictWalk walk{w, start.offset, info.frame, info.version};
  // The rest of the walk needs only opcodes, records and row counts: long
  // rows are skipped rather than read where the block can skip.
  PictWindowSkipBySeeking(w);
  PictSurvey survey{};
  const PictReason walked = PictSurveyPicture(&walk, info, info.first, packedRows, &survey);
  if (walked != PictReason::kNone) {
    state->reason = walked;
    return false;
  }
  state->layout = survey.layout;
  if (survey.layout != PictLayout::kStreams) {
    state->reason = survey.reason;
    return false;
  }
  state->rows =
      PictRowFormatOf(info.first, width, picture->storedRowBytes, sixteen, survey.shortRowsPacked);
  if (!PictRowFormatUsable(state->rows) || survey.rows <= 0 ||
      survey.rows > static_cast<int32_t>(kPictLargestWord)) {
    state->reason = survey.rows > static_cast<int32_t>(kPictLargestWord) ? PictReason::kTooLarge
                                                                         : PictReason::kBadGeometry;
    return false;
  }
  picture->height = survey.rows;
  picture->bandRows = PictRectHeight(info.first.bounds);
  picture->packed = state->rows.packed;
  const uint64_t total =
      static_cast<uint64_t>(picture->storedRowBytes) * static_cast<uint32_t>(picture->height);
  picture->totalBytes = total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
  return true;
}

}  // namespace

PictStatus PictDecodeQuerySizes(PictCodecBlock* block) {
  if (block == nullptr) return PictStatus::kMissingArgument;
  block->ioBufferSize = kPictDecodeIoMinimum;
  block->stateSize = kPictDecodeStateBytes;
  block->paletteSize = kPictPaletteBytes;
  return PictStatus::kSuccess;
}

PictStatus PictDecodeOpen(PictCodecBlock* block) {
  if (block == nullptr) return PictStatus::kMissingArgument;
  if (block->stateBuffer == nullptr) return PictStatus::kMissingArgument;
  if (block->ioBuffer == nullptr) return PictStatus::kNullBuffer;
  if (block->ioBufferSize < kPictDecodeIoMinimum) return PictStatus::kIoBufferTooSmall;
  if (block->stateSize < kPictDecodeStateBytes) return PictStatus::kMissingArgument;
  if (block->paletteBuffer == nullptr) return PictStatus::kBadPaletteBuffer;
  if (block->paletteSize < kPictPaletteBytes) return PictStatus::kBadPaletteBuffer;
  if (block->readProc == nullptr) return PictStatus::kMissingArgument;

  PictDecodeState* state = DecodeState(block);
  state->phase = PictPhase::kFailed;  // until the picture is described
  state->headerPending = 0;
  state->leftoverBytes = 0;
  state->rowsDecoded = 0;
  PictPictureDesc* picture = &state->picture;
  // The colour table goes into the planes; blue first only when the caller
  // takes planes blue first, since interleaved triples are made (in either
  // order) from red-first planes.
  const bool bluePlanesFirst =
      (block->flags & PictFlagPalettePlanar) != 0 && (block->flags & PictFlagPaletteBGR) != 0;
  PictSetPalettePlanes(picture, block->paletteBuffer, bluePlanesFirst);

  state->reason = PictReason::kTruncated;
  state->found = 0;
  state->refusedCodec = 0;
  state->version = 0;
  state->container = PictContainer::kNone;
  PictByteWindow w{};
  if (block->inputBytes != nullptr) {
    if (block->inputSize == 0) {
      state->reason = PictReason::kNotPicture;
      return PictStatus::kDataFailure;
    }
    // The walk steps over the bytes where they lie, holding at once no more
    // than the I/O buffer would, so that both inputs classify alike.
    w = PictWindowOverBytes(block->inputBytes, block->inputSize, 0, block->ioBufferSize);
    w.block = block;  // for its inputPassed: nothing is read through it
  } else {
    const uint32_t got = block->readProc(block->ioBuffer, kPictDecodeIoMinimum, block);
    if (got == 0 || got > kPictDecodeIoMinimum) {
      if (got == 0) state->reason = PictReason::kNotPicture;  // an empty file holds none
      return PictStatus::kDataFailure;
    }
    // The header may run on past the first read: the walk reads on into
    // the same buffer, dropping what it has passed.
    w = PictWindowOverInput(block->ioBuffer, block->ioBufferSize, got, 0, block);
  }
  PictPictureStart start{};
  if (!PictFindPicture(&w, &start)) {
    state->reason = PictReason::kNotPicture;
    return PictStatus::kDataFailure;
  }
  state->container = start.container;
  state->found = 1;
  uint32_t headerLength = 0;
  PictHeaderInfo info{};
  if (PictParseHeaderAt(&w, start.offset, picture, &headerLength, &info) != PictStatus::kSuccess) {
    state->reason = info.reason;
    if (info.reason == PictReason::kQuickTimeCodec) state->refusedCodec = info.quickTimeImage.codec;
    return PictStatus::kDataFailure;
  }
  state->source = kPictSourcePixels;
  if (info.quickTime) {
    // JPEG and PNG images need the caller's decoder; 'raw ' rows are ours.
    const PictImageDecoder* decoder = block->imageDecoder;
    const bool decodable = info.quickTimeImage.codec == kPictCodecRaw ||
                           (decoder != nullptr && decoder->start != nullptr &&
                            decoder->rows != nullptr && decoder->finish != nullptr);
    if (!decodable) {
      state->reason = info.quickTimeImage.codec == kPictCodecJpeg ? PictReason::kQuickTimeJpeg
                                                                  : PictReason::kQuickTimeOther;
      return PictStatus::kDataFailure;
    }
    state->source = kPictSourceQuickTime;
    state->rows = PictRowFormat{};
    state->rows.outBytes = picture->storedRowBytes;
    state->rows.width = static_cast<uint32_t>(picture->width);
  } else if (!SurveyedRows(state, &w, start, info)) {
    return PictStatus::kDataFailure;
  }
  state->headerLength = headerLength;
  state->container = start.container;
  state->version = info.version;
  state->pictureStart = start.offset;
  state->frame = info.frame;
  state->firstMap = info.first;
  state->nextTop = info.first.bounds.bottom;
  state->nextDestTop = info.first.destination.bottom;
  state->bufferOffset = 0;

  const uint32_t rowBytes = state->rows.outBytes;
  block->rowBytes = rowBytes;
  block->width = static_cast<uint16_t>(picture->width);
  block->height = static_cast<uint16_t>(picture->height);
  block->xRes = static_cast<uint16_t>(picture->hRes);
  block->yRes = static_cast<uint16_t>(picture->vRes);
  const int16_t colourClass = picture->colourClass;
  block->colourClass = colourClass >= kPictClassBilevel && colourClass <= kPictClassDirect
                           ? colourClass
                           : static_cast<int16_t>(kPictClassNone);

  if (colourClass == kPictClassIndexed) {
    block->bitsPerPixel = picture->componentSize;
    if ((block->flags & PictFlagPalettePlanar) == 0 &&
        PlanarToInterleaved(block->paletteBuffer, block->paletteBuffer, nullptr, 256,
                            kPictPaletteBytes, 1, block->flags & PictFlagPaletteBGR) == 0) {
      return PictStatus::kDataFailure;
    }
  } else if (colourClass == kPictClassBilevel) {
    static const uint8_t kTriples[6] = {255, 255, 255, 0, 0, 0};
    static const uint8_t kPlanes[6] = {255, 0, 255, 0, 255, 0};
    const uint8_t* white = (block->flags & PictFlagPalettePlanar) != 0 ? kPlanes : kTriples;
    for (int i = 0; i < 6; ++i) block->paletteBuffer[i] = white[i];
  }

  // Room for the longest packed form of a row and its count, so that any
  // well-formed row can be unpacked from one buffer.
  uint32_t ioMinimum = PictRowMinimum(rowBytes);
  const uint32_t packedRow = PictLongestStoredRow(state->rows);
  if (packedRow > ioMinimum) ioMinimum = packedRow;
  if (block->ioBufferSize < ioMinimum) block->ioBufferSize = ioMinimum;
  block->rowBufferSize = rowBytes;
  if (colourClass == kPictClassDirect) block->stateSize = kPictDecodeStateBytes + rowBytes;
  if (info.quickTime) {
    block->stateSize = PictQuickTimeStateSize(rowBytes);
    // The opcode's fields are read again into the I/O buffer before the
    // rows, as are the stored rows of a 'raw ' image.
    uint32_t rawRowBytes = 0;
    const char* why = nullptr;
    const PictQuickTimeImage& image = info.quickTimeImage;
    if (image.codec == kPictCodecRaw &&
        PictRawRowBytes(image.depth, image.width, image.height, image.imageLength, &rawRowBytes,
                        &why) &&
        block->ioBufferSize < rawRowBytes) {
      block->ioBufferSize = rawRowBytes;
    }
  }
  state->phase = PictPhase::kOpened;
  state->reason = PictReason::kNone;
  return PictStatus::kSuccess;
}

uint32_t PictDecodeRefusedCodec(const PictCodecBlock* block) {
  if (PictDecodeReason(block) != PictReason::kQuickTimeCodec) return 0;
  return reinterpret_cast<const PictDecodeState*>(block->stateBuffer)->refusedCodec;
}

PictReason PictDecodeReason(const PictCodecBlock* block) {
  if (block == nullptr || block->stateBuffer == nullptr ||
      block->stateSize < kPictDecodeStateBytes) {
    return PictReason::kNone;
  }
  return reinterpret_cast<const PictDecodeState*>(block->stateBuffer)->reason;
}
