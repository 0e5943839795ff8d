#include "pict/decode/pixel_opcode.h"

#include <cstring>
#include <initializer_list>

#include "pict/common/big_endian.h"
#include "pict/common/format.h"

namespace {

int16_t Signed16(const uint8_t* p) {
  return static_cast<int16_t>(ReadBE16(p));
}

// Row bytes and the bitmap's bounds or the pixel map's fields; the window
// moves past them.
PictReason ReadMapFields(PictByteWindow* w, PictPixelOpcode* record) {
  if (record->direct) {
    if (!PictWindowSkip(w, kDirectBaseBytes)) return PictReason::kTruncated;
  }
  if (!PictWindowEnsure(w, 2)) return PictReason::kTruncated;
  const uint16_t rowBytesWord = ReadBE16(PictWindowHere(*w));
  record->pixelMap = (rowBytesWord & kPictPixelMapFlag) != 0;
  record->rowBytes = rowBytesWord & kPictRowBytesMask;
  // A direct opcode always carries a pixel map; one without the flag is damaged.
  if (record->direct && !record->pixelMap) return PictReason::kDamagedOpcodes;
  if (!record->pixelMap) {
    if (!PictWindowEnsure(w, kBitMapBytes)) return PictReason::kTruncated;
    record->bounds = PictReadRect(PictWindowHere(*w) + kPixMapBounds);
    record->pixelSize = 1;
    record->componentCount = 1;
    record->componentSize = 1;
    PictWindowSkip(w, kBitMapBytes);
    return PictReason::kNone;
  }
  if (!PictWindowEnsure(w, kPixMapBytes)) return PictReason::kTruncated;
  const uint8_t* map = PictWindowHere(*w);
  record->bounds = PictReadRect(map + kPixMapBounds);
  record->packType = ReadBE16(map + kPixMapPackType);
  record->packSize = (static_cast<uint32_t>(ReadBE16(map + kPixMapPackSize)) << 16) |
                     ReadBE16(map + kPixMapPackSize + 2);
  record->hRes = static_cast<int32_t>(ReadBE32(map + kPixMapHRes));
  record->vRes = static_cast<int32_t>(ReadBE32(map + kPixMapVRes));
  record->pixelType = ReadBE16(map + kPixMapPixelType);
  record->pixelSize = ReadBE16(map + kPixMapPixelSize);
  record->componentCount = ReadBE16(map + kPixMapComponentCount);
  record->componentSize = ReadBE16(map + kPixMapComponentSize);
  PictWindowSkip(w, kPixMapBytes);
  return PictReason::kNone;
}

// A non-direct pixel map carries a colour table. Its colours go to the
// planes only for an indexed map (a 1-bit map is delivered black on white
// whatever its table says).
PictReason ReadColourTable(PictByteWindow* w, const PictColourPlanes* planes,
                           PictPixelOpcode* record) {
  record->colourTableOffset = 0;
  record->colourEntries = 0;
  record->colourChecksum = 0;
  if (!record->pixelMap || record->direct) return PictReason::kNone;
  if (!PictWindowEnsure(w, kColourTableHead)) return PictReason::kTruncated;
  const int32_t size = Signed16(PictWindowHere(*w) + 6);
  // The size word is entries minus one: -1 is an empty table.
  if (size < -1 || size >= static_cast<int32_t>(kMaxColourEntries)) {
    return PictReason::kDamagedOpcodes;
  }
  const auto entries = static_cast<uint32_t>(size + 1);
  const uint32_t tableBytes = kColourTableHead + kColourEntryBytes * entries;
  if (!PictWindowEnsure(w, tableBytes)) return PictReason::kTruncated;
  record->colourTableOffset = PictWindowOffset(*w);
  record->colourEntries = static_cast<uint16_t>(entries);
  const bool keep = planes != nullptr && record->componentCount == 1 && record->pixelSize != 1;
  if (keep) {
    // Entries the table does not give stay black rather than whatever the
    // buffer held.
    std::memset(planes->red, 0, kMaxColourEntries);
    std::memset(planes->green, 0, kMaxColourEntries);
    std::memset(planes->blue, 0, kMaxColourEntries);
  }
  uint32_t checksum = 2166136261u;  // FNV-1a over the delivered colours
  const uint8_t* entry = PictWindowHere(*w) + kColourTableHead;
  for (uint32_t i = 0; i < entries; ++i, entry += kColourEntryBytes) {
    // 16-bit components: the high byte is the 8-bit colour.
    for (const uint32_t at : {2u, 4u, 6u}) checksum = (checksum ^ entry[at]) * 16777619u;
    if (keep) {
      planes->red[i] = entry[2];
      planes->green[i] = entry[4];
      planes->blue[i] = entry[6];
    }
  }
  record->colourChecksum = checksum ^ entries;
  PictWindowSkip(w, tableBytes);
  return PictReason::kNone;
}

PictReason ReadRectsAndMode(PictByteWindow* w, PictPixelOpcode* record) {
  if (!PictWindowEnsure(w, kRectsAndMode)) return PictReason::kTruncated;
  const uint8_t* p = PictWindowHere(*w);
  record->source = PictReadRect(p);
  record->destination = PictReadRect(p + kRectBytes);
  record->mode = ReadBE16(p + 2 * kRectBytes);
  PictWindowSkip(w, kRectsAndMode);
  return PictReason::kNone;
}

PictReason ReadMask(PictByteWindow* w, PictPixelOpcode* record) {
  record->maskOffset = 0;
  record->maskBytes = 0;
  if (!record->masked) return PictReason::kNone;
  if (!PictWindowEnsure(w, 2)) return PictReason::kTruncated;
  const uint32_t size = ReadBE16(PictWindowHere(*w));
  if (size < kMinRegionBytes || size > 0x7FFF) return PictReason::kDamagedOpcodes;
  record->maskOffset = PictWindowOffset(*w);
  record->maskBytes = static_cast<uint16_t>(size);
  return PictWindowSkip(w, size) ? PictReason::kNone : PictReason::kTruncated;
}

}  // namespace

PictReason PictParsePixelOpcode(PictByteWindow* w, const PictOpcode& op, uint8_t /*version*/,
                                const PictColourPlanes* planes, PictPixelOpcode* record) {
  *record = PictPixelOpcode{};
  record->opcode = op.opcode;
  record->offset = op.offset;
  record->direct = PictPixelOpcodeIsDirect(op.opcode);
  record->masked = PictPixelOpcodeHasMask(op.opcode);
  record->packedOpcode = PictPixelOpcodePacks(op.opcode);
  PictReason r = ReadMapFields(w, record);
  if (r == PictReason::kNone) r = ReadColourTable(w, planes, record);
  if (r == PictReason::kNone) r = ReadRectsAndMode(w, record);
  if (r == PictReason::kNone) r = ReadMask(w, record);
  if (r != PictReason::kNone) return r;
  record->dataOffset = PictWindowOffset(*w);
  return PictReason::kNone;
}
