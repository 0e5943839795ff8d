#include "pict/common/codec_block.h"

#include "pict/common/status.h"

uint32_t sixteenBitPixels = 0;

PictStatus PictCheckRowPass(const PictCodecBlock* block, uint32_t stateRecordBytes) {
  if (block == nullptr) return PictStatus::kMissingArgument;
  if (block->rowBuffer == nullptr) return PictStatus::kNullBuffer;
  if (block->rowBufferSize == 0) return PictStatus::kMissingArgument;
  if (block->ioBuffer == nullptr) return PictStatus::kNullBuffer;
  if (block->ioBufferSize == 0) return PictStatus::kMissingArgument;
  if (block->stateBuffer == nullptr) return PictStatus::kNullBuffer;
  if (block->stateSize < stateRecordBytes) return PictStatus::kMissingArgument;
  if (block->width == 0) return PictStatus::kZeroWidth;
  if (block->height == 0) return PictStatus::kMissingArgument;
  if (block->rowBytes == 0) return PictStatus::kMissingArgument;
  if (block->ioBufferSize < PictRowMinimum(block->rowBytes)) return PictStatus::kIoBufferTooSmall;
  return PictStatus::kSuccess;
}

PictStatus PictRefuseOutOfOrder(PictPhase phase) {
  return phase == PictPhase::kFailed ? PictStatus::kDataFailure : PictStatus::kMissingArgument;
}

void PictSetPalettePlanes(PictPictureDesc* picture, uint8_t* palette, bool blueFirst) {
  picture->redPlane = palette + (blueFirst ? 512 : 0);
  picture->greenPlane = palette + 256;
  picture->bluePlane = palette + (blueFirst ? 0 : 512);
}
