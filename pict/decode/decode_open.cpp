#include "pict/decode/decode_open.h"

#include "pict/common/conversions.h"
#include "pict/decode/header_parse.h"
#include "pict/decode/quicktime_rows.h"
#include "pict/decode/unpack.h"

namespace {

constexpr uint32_t kRowCountBytes = 2;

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

  const uint32_t got = block->readProc(block->ioBuffer, kPictDecodeIoMinimum, block);
  if (got == 0 || got > kPictDecodeIoMinimum) return PictStatus::kDataFailure;
  // The header may run on past the first read: the walk reads on into the
  // same buffer, dropping what it has passed.
  PictHeaderSource source{block->ioBuffer, block->ioBufferSize, got, block};
  uint32_t headerLength = 0;
  PictHeaderInfo info{};
  if (PictParseHeaderFrom(&source, picture, &headerLength, &info) != PictStatus::kSuccess) {
    return PictStatus::kDataFailure;
  }
  state->headerLength = headerLength;
  state->source = kPictSourcePixels;
  if (info.quickTime) {
    // JPEG and PNG images need the caller's decoder; 'raw ' rows are ours.
    const PictImageDecoder* decoder = block->imageDecoder;
    const bool decodable = info.quickTimeImage.codec == kPictCodecRaw ||
                           (decoder != nullptr && decoder->start != nullptr &&
                            decoder->rows != nullptr && decoder->finish != nullptr);
    if (!decodable) return PictStatus::kDataFailure;
    state->source = kPictSourceQuickTime;
  }

  const uint32_t rowBytes = PictOutputRowBytes(*picture);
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
  const uint32_t packedRow = PictRowMinimum(PictUnpackedRowBytes(*picture)) + kRowCountBytes;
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
  return PictStatus::kSuccess;
}
