#include "pict/decode/row_format.h"

#include <cstring>

#include "pict/common/big_endian.h"
#include "pict/common/format.h"
#include "pict/decode/unpack.h"

namespace {

bool DirectRecord(const PictPixelOpcode& record) {
  return record.direct ||
         (record.pixelMap && static_cast<uint8_t>(record.pixelType) != 0 && record.pixelSize != 1);
}

// Plain 32-bit or 24-bit pixels into planes of `width` bytes.
void SplitPixels(const uint8_t* in, uint32_t step, uint32_t skip, uint32_t width, uint8_t* out) {
  for (uint32_t x = 0; x < width; ++x, in += step) {
    out[x] = in[skip];
    out[width + x] = in[skip + 1];
    out[2 * width + x] = in[skip + 2];
  }
}

// The count of the packed row at `in`: its width in bytes and value. Common
// writers give rows of more than 200 bytes a 2-byte count even where a
// 1-byte count is due; its high byte, 0, cannot be a 1-byte count of a row
// that has bytes.
bool ReadCount(const PictRowFormat& format, const uint8_t* in, uint32_t length, uint32_t* width,
               uint32_t* count) {
  if (length < 1) return false;
  *width = format.countBytes == 2 || in[0] == 0 ? 2 : 1;
  if (length < *width) return false;
  *count = *width == 2 ? ReadBE16(in) : in[0];
  return length - *width >= *count;
}

}  // namespace

bool PictRowFormIsAmbiguous(const PictPixelOpcode& record) {
  if (!record.packedOpcode || record.rowBytes >= kPictPlainRowLimit) return false;
  // From 8192 pixels on, 32-bit rows overflow the 15-bit field: they are long.
  if (DirectRecord(record) && static_cast<uint8_t>(record.pixelSize) == 32 &&
      PictRectWidth(record.bounds) >= 8192) {
    return false;
  }
  // Pack types 1 and 2 say plain in so many words.
  return !(DirectRecord(record) &&
           (record.packType == kPackTypeNone || record.packType == kPackTypeNoPad));
}

PictRowFormat PictRowFormatOf(const PictPixelOpcode& record, uint32_t width,
                              uint32_t storedRowBytes, bool sixteen, bool shortRowsPacked) {
  PictRowFormat f{};
  f.width = width;
  const bool direct = DirectRecord(record);
  bool packed = record.packedOpcode;
  if (direct && (record.packType == kPackTypeNone || record.packType == kPackTypeNoPad)) {
    packed = false;
  }
  if (PictRowFormIsAmbiguous(record)) packed = shortRowsPacked;
  f.packed = packed ? 1 : 0;
  f.countBytes = storedRowBytes > kPictOneByteCountLimit ? 2 : 1;
  f.outBytes = sixteen ? storedRowBytes * 3 / 2 : storedRowBytes;
  f.plainBytes = record.rowBytes;
  f.units = sixteen ? storedRowBytes / 2 : storedRowBytes;
  f.pixels = sixteen ? PictRowPixels::kPixels16 : PictRowPixels::kBytes;
  if (direct && !sixteen) {
    if (!packed) {
      f.pixels =
          record.packType == kPackTypeNoPad ? PictRowPixels::kPixels24 : PictRowPixels::kPixels32;
      if (record.packType == kPackTypeNoPad) f.plainBytes = record.rowBytes * 3 / 4;
    } else if (record.componentCount == 4) {
      // The count width follows the stored row (three planes), as the
      // writers that use the 1-byte form count it; the alpha plane comes
      // first and is dropped.
      f.pixels = PictRowPixels::kAlphaPlanes;
      f.skipUnits = width;
    }
  }
  return f;
}

bool PictRowFormatUsable(const PictRowFormat& f) {
  if (f.outBytes == 0) return false;
  if (f.packed != 0) {
    const uint32_t unitBytes = f.pixels == PictRowPixels::kPixels16 ? 3 : 1;
    return static_cast<uint64_t>(f.units) * unitBytes <= f.outBytes;
  }
  switch (f.pixels) {
    case PictRowPixels::kPixels16:
      return f.plainBytes / 2 * 3 <= f.outBytes;
    case PictRowPixels::kPixels32:
      return static_cast<uint64_t>(f.width) * 4 <= f.plainBytes &&
             static_cast<uint64_t>(f.width) * 3 <= f.outBytes;
    case PictRowPixels::kPixels24:
      return static_cast<uint64_t>(f.width) * 3 <= f.plainBytes &&
             static_cast<uint64_t>(f.width) * 3 <= f.outBytes;
    default:
      return f.plainBytes != 0;
  }
}

uint32_t PictLongestStoredRow(const PictRowFormat& f) {
  if (f.packed == 0) return f.plainBytes;
  const uint32_t unitBytes = f.pixels == PictRowPixels::kPixels16 ? 2 : 1;
  return PictRowMinimum((f.units + f.skipUnits) * unitBytes) + 2;
}

uint32_t PictUnpackRow(const PictRowFormat& f, const uint8_t* in, uint32_t length, uint8_t* out) {
  if (f.packed == 0) {
    if (length < f.plainBytes) return 0;
    uint32_t written = 0;
    switch (f.pixels) {
      case PictRowPixels::kPixels16:
        PictWidenPixels16(in, f.plainBytes / 2, out, f.blueFirst != 0);
        written = f.plainBytes / 2 * 3;
        break;
      case PictRowPixels::kPixels32:
        SplitPixels(in, 4, 1, f.width, out);
        written = 3 * f.width;
        break;
      case PictRowPixels::kPixels24:
        SplitPixels(in, 3, 0, f.width, out);
        written = 3 * f.width;
        break;
      default:
        written = f.plainBytes < f.outBytes ? f.plainBytes : f.outBytes;
        std::memcpy(out, in, written);
        break;
    }
    // A row field wider than the pixels leaves the rest of the row: it is
    // cleared, never whatever the buffer held before.
    if (written < f.outBytes) std::memset(out + written, 0, f.outBytes - written);
    return f.plainBytes;
  }
  uint32_t countBytes = 0;
  uint32_t count = 0;
  if (!ReadCount(f, in, length, &countBytes, &count)) return 0;
  const uint8_t* packets = in + countBytes;
  uint8_t* end = out;
  if (f.pixels == PictRowPixels::kPixels16) {
    UnpackBitsPixels16(&packets, packets + count, &end, f.units, f.blueFirst != 0);
  } else {
    UnpackBitsBytes(&packets, packets + count, &end, f.units, f.skipUnits);
  }
  // A damaged row keeps what its packets gave and is black after that.
  const auto made = static_cast<uint32_t>(end - out);
  if (made < f.outBytes) std::memset(end, 0, f.outBytes - made);
  return countBytes + count;
}

bool PictPackedRowExact(const PictRowFormat& f, const uint8_t* in, uint32_t length,
                        uint32_t* rowBytes) {
  uint32_t countBytes = 0;
  uint32_t count = 0;
  if (f.packed == 0 || !ReadCount(f, in, length, &countBytes, &count) || count == 0) return false;
  const uint32_t unitBytes = f.pixels == PictRowPixels::kPixels16 ? 2 : 1;
  const uint64_t want = static_cast<uint64_t>(f.units + f.skipUnits) * unitBytes;
  const uint8_t* p = in + countBytes;
  const uint8_t* end = p + count;
  uint64_t made = 0;
  while (p < end) {
    const auto flag = static_cast<int8_t>(*p++);
    const uint32_t available = static_cast<uint32_t>(end - p);
    if (flag >= 0) {
      const uint32_t bytes = (static_cast<uint32_t>(flag) + 1) * unitBytes;
      if (bytes > available) return false;
      p += bytes;
      made += bytes;
    } else {
      if (available < unitBytes) return false;
      p += unitBytes;
      made += static_cast<uint64_t>(1 - static_cast<int32_t>(flag)) * unitBytes;
    }
    if (made > want) return false;
  }
  *rowBytes = countBytes + count;
  return made == want;
}
