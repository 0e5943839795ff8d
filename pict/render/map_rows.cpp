#include "pict/render/map_rows.h"

#include <cstring>

#include "pict/common/big_endian.h"
#include "pict/common/conversions.h"
#include "pict/common/format.h"
#include "pict/decode/unpack.h"

namespace {

constexpr uint32_t kLongestPacket = 2 + 0xFFFF;  // a 2-byte length and its bytes
constexpr uint16_t kPixelTypeDirect = 16;

// Copies `count` bytes from the window, whatever its capacity.
bool CopyOut(PictByteWindow* w, uint8_t* out, uint32_t count) {
  while (count != 0) {
    if (PictWindowAvailable(*w) == 0 && !PictWindowEnsure(w, 1)) return false;
    uint32_t take = PictWindowAvailable(*w);
    if (take > count) take = count;
    std::memcpy(out, PictWindowHere(*w), take);
    PictWindowSkip(w, take);
    out += take;
    count -= take;
  }
  return true;
}

PictReason SetUpDirect(const PictPixelOpcode& record, bool plainBySize, PictMapRows* rows) {
  const uint32_t width = rows->width;
  const uint32_t rowBytes = record.rowBytes;
  rows->depth = 24;
  rows->outBytes = 3 * width;
  if (record.pixelSize == 16) {
    if (record.packType != kPackTypeDefault && record.packType != kPackTypeNone &&
        record.packType != kPackTypePixels) {
      return PictReason::kUnsupportedDepth;
    }
    if (rowBytes < 2 * width) return PictReason::kBadGeometry;
    rows->form = kPictRowsPixels16;
    rows->packed = !plainBySize && record.packType != kPackTypeNone;
    rows->storedBytes = rows->packed ? 3 * width : rowBytes;
    rows->twoByteCounts = rowBytes > kPictOneByteCountLimit;
    return PictReason::kNone;
  }
  if (record.pixelSize != 32 || (record.componentCount != 3 && record.componentCount != 4)) {
    return PictReason::kUnsupportedDepth;
  }
  if (record.packType == kPackTypeNoPad) {
    rows->form = kPictRowsRgb;
    rows->storedBytes = 3 * width;
    return PictReason::kNone;
  }
  if (plainBySize || record.packType == kPackTypeNone) {
    if (rowBytes < 4 * width) return PictReason::kBadGeometry;
    rows->form = kPictRowsXrgb;
    rows->storedBytes = rowBytes;
    return PictReason::kNone;
  }
  if (record.packType != kPackTypeDefault && record.packType != kPackTypeComponents) {
    return PictReason::kUnsupportedDepth;
  }
  rows->form = kPictRowsPlanes;
  rows->packed = true;
  rows->planes = static_cast<uint8_t>(record.componentCount);
  rows->storedBytes = rows->planes * width;
  // The length's width follows the three planes (or, from 8192 pixels on,
  // where 4 bytes a pixel overflow the row-bytes field, the planes
  // themselves), as the writers that use the 1-byte form count it.
  const uint32_t counted = width >= 8192 ? 3 * width : rowBytes * 3 / 4;
  rows->twoByteCounts = counted > kPictOneByteCountLimit;
  return PictReason::kNone;
}

// Red, green and blue planes (after an alpha plane when there are four)
// to blue, green, red triples. Planes are only ever 32-bit pixels: the map's
// own record says so, whatever picture was opened last.
void Interleave(const uint8_t* planes, uint32_t count, uint32_t width, uint8_t* out) {
  const uint8_t* r = planes + (count == 4 ? width : 0);
  PlanarToInterleaved(r, out, nullptr, width, 3 * width, 1, 1);
}

}  // namespace

PictReason PictMapRowsSetUpAs(const PictPixelOpcode& record, bool plainBySize, PictMapRows* rows) {
  *rows = PictMapRows{};
  const int32_t width = PictRectWidth(record.bounds);
  if (width <= 0 || PictRectHeight(record.bounds) < 0) return PictReason::kBadGeometry;
  rows->width = static_cast<uint32_t>(width);
  const uint32_t rowBytes = record.rowBytes;
  PictReason reason = PictReason::kNone;
  const bool direct = record.direct || (record.pixelMap && record.pixelType == kPixelTypeDirect);
  if (!direct) {
    const uint32_t depth = record.pixelMap ? record.pixelSize : 1;
    if ((depth != 1 && depth != 2 && depth != 4 && depth != 8) ||
        (record.pixelMap && record.componentCount != 1)) {
      return PictReason::kUnsupportedDepth;
    }
    if ((static_cast<uint64_t>(rows->width) * depth + 7) / 8 > rowBytes) {
      return PictReason::kBadGeometry;
    }
    rows->form = kPictRowsIndexed;
    rows->depth = static_cast<uint8_t>(depth);
    rows->packed = record.packedOpcode && !plainBySize;
    rows->twoByteCounts = rowBytes > kPictOneByteCountLimit;
    rows->storedBytes = rowBytes;
    rows->outBytes = rowBytes;
  } else {
    reason = SetUpDirect(record, plainBySize, rows);
    if (reason != PictReason::kNone) return reason;
    // BitsRect rows are plain whatever the pack type says.
    if (!record.packedOpcode && rows->packed) {
      rows->packed = false;
      rows->storedBytes = rows->form == kPictRowsPixels16 ? rowBytes : rows->storedBytes;
      if (rows->form == kPictRowsPlanes) return PictReason::kUnsupportedDepth;
    }
  }
  const bool converted = rows->form != kPictRowsIndexed && rows->form != kPictRowsRgb;
  rows->scratchBytes =
      rows->storedBytes + (converted ? rows->outBytes : 0) + (rows->packed ? kLongestPacket : 0);
  return PictReason::kNone;
}

PictReason PictMapRowRead(const PictMapRows& rows, PictByteWindow* w, uint8_t* scratch,
                          const uint8_t** row) {
  uint8_t* stored = scratch;
  uint8_t* converted = scratch + rows.storedBytes;
  if (!rows.packed) {
    if (!CopyOut(w, stored, rows.storedBytes)) return PictReason::kTruncated;
  } else {
    if (!PictWindowEnsure(w, 1)) return PictReason::kTruncated;
    const uint32_t countBytes = rows.twoByteCounts || PictWindowHere(*w)[0] == 0 ? 2 : 1;
    if (!PictWindowEnsure(w, countBytes)) return PictReason::kTruncated;
    const uint8_t* p = PictWindowHere(*w);
    const uint32_t count = countBytes == 2 ? ReadBE16(p) : p[0];
    PictWindowSkip(w, countBytes);
    // The packets in place where the window holds them all, else copied out.
    const uint8_t* in = nullptr;
    bool inPlace = PictWindowEnsure(w, count);
    if (inPlace) {
      in = PictWindowHere(*w);
    } else {
      uint8_t* packet = converted + (rows.form == kPictRowsPlanes ? rows.outBytes : 0);
      if (rows.form == kPictRowsPixels16) packet = converted;
      if (!CopyOut(w, packet, count)) return PictReason::kTruncated;
      in = packet;
    }
    const uint8_t* end = in + count;
    bool whole = false;
    if (rows.form == kPictRowsPixels16) {
      uint8_t* out = stored;
      whole = UnpackBitsPixels16(&in, end, &out, rows.width, true);
    } else {
      uint8_t* out = stored;
      whole = UnpackBitsBytes(&in, end, &out, rows.storedBytes);
    }
    if (inPlace) PictWindowSkip(w, count);
    if (!whole) return PictReason::kDamagedRows;
  }
  switch (rows.form) {
    case kPictRowsPlanes:
      Interleave(stored, rows.planes, rows.width, converted);
      *row = converted;
      break;
    case kPictRowsXrgb:
      for (uint32_t x = 0; x < rows.width; ++x) {
        converted[3 * x] = stored[4 * x + 3];
        converted[3 * x + 1] = stored[4 * x + 2];
        converted[3 * x + 2] = stored[4 * x + 1];
      }
      *row = converted;
      break;
    case kPictRowsRgb:
      SwapTripleEnds(stored, rows.width);
      *row = stored;
      break;
    case kPictRowsPixels16:
      if (rows.packed) {
        *row = stored;  // unpacking widened them blue first
      } else {
        PictWidenPixels16(stored, rows.width, converted, true);
        *row = converted;
      }
      break;
    default:
      *row = stored;
      break;
  }
  return PictReason::kNone;
}

PictReason PictMapRowSkip(const PictMapRows& rows, PictByteWindow* w) {
  if (!rows.packed) {
    return PictWindowSkip(w, rows.storedBytes) ? PictReason::kNone : PictReason::kTruncated;
  }
  if (!PictWindowEnsure(w, 1)) return PictReason::kTruncated;
  const uint32_t countBytes = rows.twoByteCounts || PictWindowHere(*w)[0] == 0 ? 2 : 1;
  if (!PictWindowEnsure(w, countBytes)) return PictReason::kTruncated;
  const uint8_t* p = PictWindowHere(*w);
  const uint32_t count = countBytes == 2 ? ReadBE16(p) : p[0];
  return PictWindowSkip(w, countBytes + count) ? PictReason::kNone : PictReason::kTruncated;
}

PictReason PictMapRowsSetUp(const PictPixelOpcode& record, PictMapRows* rows) {
  return PictMapRowsSetUpAs(record, record.rowBytes < kPictPlainRowLimit, rows);
}

namespace {

// Whether a packed row of `rows` starts at p (`available` bytes there):
// its length, then packets that give exactly the row and end with it.
bool PackedRowAt(const PictMapRows& rows, const uint8_t* p, uint32_t available, uint32_t* used) {
  if (available < 1) return false;
  const uint32_t countBytes = rows.twoByteCounts || p[0] == 0 ? 2 : 1;
  if (available < countBytes) return false;
  const uint32_t count = countBytes == 2 ? ReadBE16(p) : p[0];
  if (count == 0 || available - countBytes < count) return false;
  const uint32_t unitBytes = rows.form == kPictRowsPixels16 ? 2 : 1;
  const uint32_t units = rows.form == kPictRowsPixels16 ? rows.width : rows.storedBytes;
  const uint8_t* in = p + countBytes;
  const uint8_t* end = in + count;
  uint32_t made = 0;
  while (in < end) {
    const auto flag = static_cast<int8_t>(*in++);
    const uint32_t n =
        flag >= 0 ? static_cast<uint32_t>(flag) + 1 : 1u - static_cast<int32_t>(flag);
    const uint32_t bytes = flag >= 0 ? n * unitBytes : unitBytes;
    if (static_cast<uint32_t>(end - in) < bytes || units - made < n) return false;
    in += bytes;
    made += n;
  }
  *used = countBytes + count;
  return made == units;
}

// Whether an opcode of the picture's version can start at p (with the pad
// byte of version 2 where it falls).
bool OpcodeAt(const uint8_t* p, uint32_t available, uint8_t version) {
  if (version == 1) {
    return available >= 1 && PictOpcodeInfo(p[0], 1).data != PictOpData::kUnknown;
  }
  for (uint32_t pad = 0; pad <= 1; ++pad) {
    if (available < pad + 2) return false;
    const uint16_t opcode = ReadBE16(p + pad);
    if (opcode != kOpNop && PictOpcodeInfo(opcode, 2).data != PictOpData::kUnknown) return true;
  }
  return false;
}

}  // namespace

PictReason PictMapRowsSetUpAt(const PictPixelOpcode& record, PictByteWindow* w, uint8_t version,
                              PictMapRows* rows) {
  const PictReason r = PictMapRowsSetUp(record, rows);
  if (r != PictReason::kNone || rows->packed || !record.packedOpcode ||
      record.rowBytes >= kPictPlainRowLimit) {
    return r;
  }
  PictMapRows packed;
  if (PictMapRowsSetUpAs(record, false, &packed) != PictReason::kNone || !packed.packed) return r;
  PictWindowEnsure(w, w->capacity);
  const uint8_t* p = PictWindowHere(*w);
  uint32_t available = PictWindowAvailable(*w);
  const int32_t height = PictRectHeight(record.bounds);
  for (int32_t y = 0; y < height; ++y) {
    uint32_t used = 0;
    if (!PackedRowAt(packed, p, available, &used)) return r;
    p += used;
    available -= used;
    if (available == 0) break;  // all the window holds looked packed
  }
  if (available != 0 && !OpcodeAt(p, available, version)) return r;
  *rows = packed;
  return PictReason::kNone;
}
