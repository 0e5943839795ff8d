#include "pict/render/pattern_pixpat.h"

#include "pict/common/big_endian.h"
#include "pict/common/format.h"
#include "pict/decode/unpack.h"

namespace {

constexpr uint16_t kPatternColour = 1;
constexpr uint16_t kPatternDither = 2;
constexpr uint32_t kPatternHead = 10;  // type and the one-bit pattern
constexpr uint32_t kRgbBytes = 6;
constexpr uint16_t kDeviceTable = 0x8000;  // colour table flag: entries in index order
// Row bytes a pattern of kPixPatMaxSide pixels of 8 bits needs, with room
// for writers that pad their rows.
constexpr uint32_t kMaxPatternRowBytes = 256;

PictReason Ensure(PictByteWindow* w, uint32_t count) {
  return PictWindowEnsure(w, count) ? PictReason::kNone : PictReason::kTruncated;
}

PictRgb RgbAt(const uint8_t* p) {
  return PictRgb{p[0], p[2], p[4]};
}  // high bytes of 16-bit values

uint32_t PixelAt(const uint8_t* row, uint32_t depth, int32_t x) {
  const uint32_t bit = static_cast<uint32_t>(x) * depth;
  const uint32_t shift = 8 - depth - (bit & 7);
  return (row[bit >> 3] >> shift) & ((1u << depth) - 1);
}

}  // namespace

PictReason PatternReadPixPat(PictByteWindow* w, Pattern8* bits, PixPatTile* tile, bool* hasTile) {
  *hasTile = false;
  PictReason r = Ensure(w, kPatternHead);
  if (r != PictReason::kNone) return r;
  const uint8_t* head = PictWindowHere(*w);
  const uint16_t type = ReadBE16(head);
  for (int i = 0; i < 8; ++i) bits->rows[i] = head[2 + i];
  PictWindowSkip(w, kPatternHead);
  if (type == kPatternDither) {
    if ((r = Ensure(w, kRgbBytes)) != PictReason::kNone) return r;
    tile->width = 1;
    tile->height = 1;
    tile->pixels[0] = RgbAt(PictWindowHere(*w));
    PictWindowSkip(w, kRgbBytes);
    *hasTile = true;
    return PictReason::kNone;
  }
  if (type != kPatternColour) return PictReason::kNone;

  if ((r = Ensure(w, kPixMapBytes)) != PictReason::kNone) return r;
  const uint8_t* map = PictWindowHere(*w);
  const uint32_t rowBytes = ReadBE16(map) & kPictRowBytesMask;
  const int32_t top = static_cast<int16_t>(ReadBE16(map + kPixMapBounds));
  const int32_t left = static_cast<int16_t>(ReadBE16(map + kPixMapBounds + 2));
  const int32_t bottom = static_cast<int16_t>(ReadBE16(map + kPixMapBounds + 4));
  const int32_t right = static_cast<int16_t>(ReadBE16(map + kPixMapBounds + 6));
  const uint32_t depth = ReadBE16(map + kPixMapPixelSize);
  const int32_t width = right - left;
  const int32_t height = bottom - top;
  PictWindowSkip(w, kPixMapBytes);
  if (width <= 0 || height <= 0) return PictReason::kDamagedOpcodes;
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return PictReason::kUnsupportedDepth;
  if (width > kPixPatMaxSide || height > kPixPatMaxSide) return PictReason::kTooLarge;
  if (rowBytes < (static_cast<uint32_t>(width) * depth + 7) / 8) return PictReason::kDamagedOpcodes;
  if (rowBytes > kMaxPatternRowBytes) return PictReason::kTooLarge;

  if ((r = Ensure(w, kColourTableHead)) != PictReason::kNone) return r;
  const uint16_t flags = ReadBE16(PictWindowHere(*w) + 4);
  const int32_t lastEntry = static_cast<int16_t>(ReadBE16(PictWindowHere(*w) + 6));
  if (lastEntry < -1 || lastEntry >= static_cast<int32_t>(kMaxColourEntries)) {
    return PictReason::kDamagedOpcodes;
  }
  PictWindowSkip(w, kColourTableHead);
  PictRgb colours[kMaxColourEntries] = {};
  for (int32_t i = 0; i <= lastEntry; ++i) {
    if ((r = Ensure(w, kColourEntryBytes)) != PictReason::kNone) return r;
    const uint8_t* entry = PictWindowHere(*w);
    const uint32_t index =
        (flags & kDeviceTable) ? static_cast<uint32_t>(i) : ReadBE16(entry) & 0xFF;
    colours[index] = RgbAt(entry + 2);
    PictWindowSkip(w, kColourEntryBytes);
  }

  tile->width = static_cast<uint16_t>(width);
  tile->height = static_cast<uint16_t>(height);
  uint8_t row[kMaxPatternRowBytes];
  const uint32_t countBytes = rowBytes > kPictOneByteCountLimit ? 2 : 1;
  for (int32_t y = 0; y < height; ++y) {
    if (rowBytes < kPictPlainRowLimit) {
      if ((r = Ensure(w, rowBytes)) != PictReason::kNone) return r;
      for (uint32_t i = 0; i < rowBytes; ++i) row[i] = PictWindowHere(*w)[i];
      PictWindowSkip(w, rowBytes);
    } else {
      if ((r = Ensure(w, countBytes)) != PictReason::kNone) return r;
      const uint8_t* p = PictWindowHere(*w);
      const uint32_t count = countBytes == 2 ? ReadBE16(p) : p[0];
      PictWindowSkip(w, countBytes);
      if ((r = Ensure(w, count)) != PictReason::kNone) return r;
      const uint8_t* in = PictWindowHere(*w);
      uint8_t* out = row;
      if (!UnpackBitsBytes(&in, in + count, &out, rowBytes)) return PictReason::kDamagedRows;
      PictWindowSkip(w, count);
    }
    PictRgb* line = tile->pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int32_t x = 0; x < width; ++x) line[x] = colours[PixelAt(row, depth, x)];
  }
  *hasTile = true;
  return PictReason::kNone;
}
