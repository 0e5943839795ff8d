#include "pict/encode/encode_setup.h"

#include "pict/common/conversions.h"

namespace {

constexpr uint32_t kMinimumIoBuffer = 0x1000;             // room for every picture header
constexpr uint32_t kLargestPackedRow = kPictLargestWord;  // what a two-byte row count holds
static_assert(PictRowMinimum(3 * kPictLargestDirectWidth) <= kLargestPackedRow &&
                  PictRowMinimum(3 * (kPictLargestDirectWidth + 1)) > kLargestPackedRow,
              "widest direct-colour row");

struct DepthLayout {
  uint8_t bits;  // bits per pixel of a stored row
  uint8_t componentSize;
  uint8_t componentCount;
};

// The stored layout of each picture kind the encoder writes, or false for a
// class or depth it cannot write.
bool LayoutFor(int16_t colourClass, int16_t bitsPerPixel, DepthLayout& layout) {
  switch (colourClass) {
    case kPictClassBilevel:
      layout = {1, 1, 1};
      return true;
    case kPictClassIndexed:
      if (bitsPerPixel == 8) {
        layout = {8, 8, 1};
        return true;
      }
      if (bitsPerPixel == 4) {
        layout = {4, 4, 1};
        return true;
      }
      return false;
    case kPictClassDirect:
      layout = {24, 8, 3};
      return true;
    default:
      return false;
  }
}

bool IsKnownClass(int16_t colourClass) {
  return colourClass == kPictClassBilevel || colourClass == kPictClassIndexed ||
         colourClass == kPictClassDirect;
}

}  // namespace

PictStatus PictEncodeQuerySizes(PictCodecBlock* block) {
  if (block == nullptr) return PictStatus::kMissingArgument;
  if (block->rowBytes == 0) return PictStatus::kMissingArgument;
  if (!IsKnownClass(block->colourClass)) return PictStatus::kBadColourClass;

  const uint32_t rowMinimum = PictRowMinimum(block->rowBytes);
  block->ioBufferSize = rowMinimum < kMinimumIoBuffer ? kMinimumIoBuffer : rowMinimum;
  block->rowBufferSize = block->rowBytes;
  block->stateSize = kPictEncodeStateBytes;
  if (block->colourClass == kPictClassDirect) block->stateSize += block->rowBytes;
  block->paletteSize = kPictPaletteBytes;
  return PictStatus::kSuccess;
}

PictStatus PictEncodeBegin(PictCodecBlock* block) {
  const PictStatus checked = PictCheckRowPass(block, kPictEncodeStateBytes);
  if (checked != PictStatus::kSuccess) return checked;
  DepthLayout layout{};
  if (!LayoutFor(block->colourClass, block->bitsPerPixel, layout)) {
    return PictStatus::kBadColourClass;
  }
  // The pixel conversion of a direct-colour row works in a scratch row after
  // the record; a state buffer without it would be overrun.
  if (block->colourClass == kPictClassDirect &&
      block->stateSize - kPictEncodeStateBytes < block->rowBytes) {
    return PictStatus::kMissingArgument;
  }

  // At most 24 x 65535 bits: no overflow in 32 bits.
  const uint32_t storedRowBytes = (uint32_t{layout.bits} * block->width + 7) / 8;
  // What the file cannot hold: bounds are signed 16-bit coordinates, and a
  // packed row's count field is 16 bits, too short for an incompressible
  // direct-colour row wider than 21675 pixels.
  if (block->width > kPictLargestSide || block->height > kPictLargestSide ||
      PictRowMinimum(storedRowBytes) > kLargestPackedRow) {
    return PictStatus::kDataFailure;
  }

  auto* state = reinterpret_cast<PictEncodeState*>(block->stateBuffer);
  *state = PictEncodeState{};
  state->phase = PictPhase::kFailed;  // until the palette has become planes
  PictPictureDesc& picture = state->picture;
  picture.storedRowBytes = storedRowBytes;
  picture.totalBytes = picture.storedRowBytes * block->height;  // never read again
  picture.width = block->width;
  picture.height = block->height;
  picture.hRes = static_cast<int32_t>(static_cast<uint32_t>(block->xRes) << 16);
  picture.vRes = static_cast<int32_t>(static_cast<uint32_t>(block->yRes) << 16);
  picture.componentSize = layout.componentSize;
  picture.componentCount = layout.componentCount;
  picture.colourClass = static_cast<uint8_t>(block->colourClass);

  // Every class needs the palette buffer, direct colour included.
  if (block->paletteBuffer == nullptr || block->paletteSize < kPictPaletteBytes) {
    return PictStatus::kBadPaletteBuffer;
  }
  uint8_t* palette = block->paletteBuffer;
  if ((block->flags & PictFlagPalettePlanar) == 0 &&
      InterleavedToPlanar(palette, palette, nullptr, 256, kPictPaletteBytes, 1, 0) == 0) {
    return PictStatus::kDataFailure;
  }
  // Triples blue first became planes blue first: no swap on the way.
  PictSetPalettePlanes(&picture, palette, (block->flags & PictFlagPaletteBGR) != 0);
  state->headerPending = 1;
  state->phase = PictPhase::kRunning;
  return PictStatus::kSuccess;
}
