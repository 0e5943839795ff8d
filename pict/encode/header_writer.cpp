#include "pict/encode/header_writer.h"

#include <cstring>

#include "pict/common/big_endian.h"
#include "pict/common/format.h"

namespace {

// Field values the writer uses, in their byte form; opcodes in format.h.
constexpr uint16_t kPixelTypeDirect = 16;
constexpr uint16_t kDirectPixelSize = 32;
constexpr uint32_t kColourTableSeed = 40;
constexpr uint16_t kModeSourceCopy = 0;
constexpr uint16_t kModeDitherCopy = 64;  // 0x40, what direct pixel maps carry
constexpr uint32_t kPlainRowLimit = 8;    // rows of 8 bytes or less are stored plain
constexpr uint32_t kDefaultDpi = 72;      // the frame's unit, and the format's default
// Frame coordinates are signed 16-bit values.
constexpr uint32_t kLargestCoordinate = 0x7FFF;

// Sequential big-endian output. The caller guarantees the room: the longest
// header is far below kPictHeaderBufferMinimum.
struct HeaderOut {
  uint8_t* bytes;
  uint32_t count;

  void Word(uint32_t value) {
    WriteBE16(value, bytes + count);
    count += 2;
  }
  void Long(uint32_t value) {  // high word first, as a plain 32-bit field
    Word(value >> 16);
    Word(value & 0xFFFFu);
  }
  // A 16.16 resolution: whole dots per inch, then a zero fraction.
  void Resolution(uint32_t dpi) {
    WriteBE32(dpi, bytes + count);
    count += 4;
  }
  void Rect(uint32_t bottom, uint32_t right) {
    Word(0);
    Word(0);
    Word(bottom);
    Word(right);
  }
};

// Whole dots per inch of a 16.16 resolution; 0 means no resolution given,
// which gets the format's default rather than a division by zero.
uint32_t DotsPerInch(int32_t fixed) {
  const uint32_t dpi = static_cast<uint32_t>(fixed) >> 16;
  return dpi == 0 ? kDefaultDpi : dpi;
}

// One side of the frame in 72-dpi units. Readers lay the picture out on its
// frame and refuse an empty or negative one, so a side that rounds down to 0
// (a few rows at a high resolution) is kept at 1, and one that no signed
// coordinate holds at the largest coordinate instead of wrapping.
uint32_t FrameSide(uint32_t pixels, uint32_t dpi) {
  const uint32_t side = pixels * kDefaultDpi / dpi;  // pixels <= 65536: no overflow
  if (side == 0) return 1;
  return side > kLargestCoordinate ? kLargestCoordinate : side;
}

}  // namespace

PictStatus PictWriteHeader(uint8_t* out, uint32_t length, PictPictureDesc* picture,
                           uint32_t* headerBytes) {
  if (length < kPictHeaderBufferMinimum) return PictStatus::kHeaderBufferTooSmall;

  PictPictureDesc& p = *picture;
  p.packed = 1;
  std::memset(out, 0, kPictPreambleBytes);
  HeaderOut h{out, kPictPreambleBytes};

  const bool direct = p.componentCount == 3;
  const bool bitmap = p.componentSize == 1;
  const uint32_t height = static_cast<uint32_t>(p.height) & 0xFFFFu;
  const uint32_t width = static_cast<uint32_t>(p.width) & 0xFFFFu;
  const uint32_t hDpi = DotsPerInch(p.hRes);
  const uint32_t vDpi = DotsPerInch(p.vRes);
  h.Word(0);  // picture size, never filled in: the file is written in one pass
  // The frame is the picture's own size at its resolution: readers draw the
  // picture into it, so the padding bits of a row's last byte stay out.
  h.Rect(FrameSide(height, vDpi), FrameSide(width, hDpi));
  h.Word(kOpVersion);
  h.Word(kPictVersion2Word);
  h.Word(kOpHeader);
  h.Word(kPictExtendedHeader);
  h.Word(0);
  h.Resolution(hDpi);
  h.Resolution(vDpi);
  h.Rect(height, width);  // source rectangle
  h.Long(0);
  h.Word(kOpClipRegion);
  h.Word(kMinRegionBytes);
  h.Rect(height, width);

  if (direct) {
    h.Word(kOpDirectBitsRect);
    h.Long(kPictDirectBaseAddress);
    // Four bytes per pixel in the field; from 8192 pixels on it no longer
    // fits 15 bits, and readers then take the row as three planes of width.
    h.Word(((p.storedRowBytes / 3) * 4) | kPictPixelMapFlag);
  } else {
    const bool plain = p.storedRowBytes <= kPlainRowLimit;
    if (plain) p.packed = 0;
    h.Word(plain ? kOpBitsRect : kOpPackBitsRect);
    h.Word(bitmap ? p.storedRowBytes & 0x7FFFu : p.storedRowBytes | kPictPixelMapFlag);
  }
  h.Rect(height, width);  // bounds

  if (!bitmap) {
    h.Word(0);  // pixel map version
    h.Word(direct ? kPackTypeComponents : 0);
    h.Long(0);  // packed size
    h.Resolution(hDpi);
    h.Resolution(vDpi);
    h.Word(direct ? kPixelTypeDirect : 0);
    h.Word(direct ? kDirectPixelSize : p.componentSize);
    h.Word(p.componentCount);
    h.Word(direct ? 8 : p.componentSize);
    h.Long(0);  // plane bytes
    h.Long(0);  // colour table reference
    h.Long(0);
    if (!direct) {
      // The encoder writes 4-bit and 8-bit indexed pictures only.
      const uint32_t entries = p.componentSize == 4 ? 16u : 256u;
      h.Long(kColourTableSeed);
      h.Word(0);  // colour table flags
      h.Word(entries - 1);
      for (uint32_t i = 0; i < entries; ++i) {
        h.Word(i);
        // A palette byte v spans the 16-bit component as v * 257.
        h.Word(p.redPlane[i] * 257u);
        h.Word(p.greenPlane[i] * 257u);
        h.Word(p.bluePlane[i] * 257u);
      }
    }
  }
  h.Rect(height, width);  // source
  h.Rect(height, width);  // destination
  h.Word(direct ? kModeDitherCopy : kModeSourceCopy);

  *headerBytes = h.count;
  p.pictureBytes = h.count - kPictPreambleBytes;
  return PictStatus::kSuccess;
}
