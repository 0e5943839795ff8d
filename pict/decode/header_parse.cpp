#include "pict/decode/header_parse.h"

#include <cstring>

#include "pict/common/big_endian.h"

namespace {

// The bytes of the walk: data[0, held) are file bytes from offset `base` on;
// the walk stands at data[pos]. With `room` set (the same buffer, writable)
// the window can drop passed bytes and read more through the block.
struct Window {
  const uint8_t* data;
  uint8_t* room;
  uint32_t capacity;
  uint32_t held;
  uint32_t pos;
  uint32_t base;
  PictCodecBlock* block;
  bool ended;
};

uint32_t Offset(const Window& w) {
  return w.base + w.pos;
}
uint32_t Available(const Window& w) {
  return w.held - w.pos;
}
const uint8_t* Here(const Window& w) {
  return w.data + w.pos;
}

bool ReadMore(Window& w) {
  if (w.room == nullptr || w.ended || w.held == w.capacity) return false;
  const uint32_t want = w.capacity - w.held;
  const uint32_t got = w.block->readProc(w.room + w.held, want, w.block);
  // A procedure that claims more than it was asked for cannot be trusted
  // with the rest of the buffer either.
  if (got == 0 || got > want || w.base > UINT32_MAX - w.held - got) {
    w.ended = true;
    return false;
  }
  w.held += got;
  return true;
}

// Makes the next `count` bytes available at Here().
bool Ensure(Window& w, uint32_t count) {
  if (Available(w) >= count) return true;
  if (w.room == nullptr || count > w.capacity) return false;
  if (w.pos > w.capacity - count) {
    std::memmove(w.room, w.room + w.pos, Available(w));
    w.base += w.pos;
    w.held -= w.pos;
    w.pos = 0;
  }
  while (Available(w) < count) {
    if (!ReadMore(w)) return false;
  }
  return true;
}

// Moves the walk on by `count` bytes, reading past data it does not need.
bool Skip(Window& w, uint32_t count) {
  while (Available(w) < count) {
    count -= Available(w);
    w.base += w.held;
    w.pos = 0;
    w.held = 0;
    if (!ReadMore(w)) return false;
  }
  w.pos += count;
  return true;
}

int16_t Signed16(const uint8_t* p) {
  return static_cast<int16_t>(ReadBE16(p));
}

struct Rect {
  int32_t top, left, bottom, right;
};

Rect ReadRect(const uint8_t* p) {
  return Rect{Signed16(p), Signed16(p + 2), Signed16(p + 4), Signed16(p + 6)};
}

// What the header opcode 0x0C00 told the walk.
struct HeaderOpcode {
  bool seen;
  bool extended;  // version -2: the rectangle is the source rectangle in pixels
  Rect source;
};


constexpr uint32_t kBitmapRecord = 30;  // opcode, row bytes, three rects, mode

void FillBilevelPlanes(PictPictureDesc* picture) {
  for (uint32_t i = 0; i < 256; ++i) {
    const auto value = static_cast<uint8_t>(255 - i);
    picture->redPlane[i] = value;
    picture->greenPlane[i] = value;
    picture->bluePlane[i] = value;
  }
}

// Refuses geometry that no row loop could deliver safely: rows must hold
// the width, and the bounds must give a picture.
bool GeometryUsable(const PictPictureDesc& picture) {
  if (picture.width <= 0 || picture.height <= 0 || picture.width > 0xFFFF ||
      picture.height > 0xFFFF || picture.storedRowBytes == 0) {
    return false;
  }
  const auto width = static_cast<uint64_t>(picture.width);
  if (picture.colourClass == kPictClassDirect) {
    return sixteenBitPixels != 0 || 3 * width <= picture.storedRowBytes;
  }
  return (width * picture.componentSize + 7) / 8 <= picture.storedRowBytes;
}

void FinishDescription(PictPictureDesc* picture) {
  const uint64_t total = static_cast<uint64_t>(picture->storedRowBytes) *
                         static_cast<uint64_t>(picture->height > 0 ? picture->height : 0);
  picture->totalBytes = total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
  picture->bandRowsDone = 0;
}

PictStatus ParseBitmap(Window& w, const HeaderOpcode& header, uint16_t opcode, uint16_t rowBytes,
                       PictPictureDesc* picture, uint32_t* headerLength) {
  // A bitmap has no bounds of its own worth trusting here: its size comes
  // from the header opcode, and without one there is no picture to describe.
  if (!header.seen) return PictStatus::kDataFailure;
  if (!Ensure(w, kBitmapRecord)) return PictStatus::kDataFailure;
  picture->packed = opcode == kOpPackBitsRect ? 1 : 0;
  picture->storedRowBytes = rowBytes;
  picture->colourClass = kPictClassBilevel;
  picture->componentSize = 1;
  picture->componentCount = 1;
  picture->width = header.source.right - header.source.left;
  picture->height = header.source.bottom - header.source.top;
  picture->bandRows = picture->height;
  FillBilevelPlanes(picture);
  FinishDescription(picture);
  if (!GeometryUsable(*picture)) return PictStatus::kDataFailure;
  Skip(w, kBitmapRecord);
  *headerLength = Offset(w);
  return PictStatus::kSuccess;
}

// Reads the colour table at `table` (bytes from Here()); on success
// *tableBytes is its length. Colours land in the planes only when `keep`.
bool ParseColourTable(Window& w, uint32_t table, bool keep, PictPictureDesc* picture,
                      uint32_t* tableBytes) {
  if (!Ensure(w, table + kColourTableHead)) return false;
  const int32_t size = Signed16(Here(w) + table + 6);
  // The size word is entries minus one: -1 is an empty table.
  if (size < -1 || size >= static_cast<int32_t>(kMaxColourEntries)) return false;
  const auto entries = static_cast<uint32_t>(size + 1);
  *tableBytes = kColourTableHead + kColourEntryBytes * entries;
  if (!Ensure(w, table + *tableBytes)) return false;
  if (!keep) return true;
  // Entries the table does not give stay black rather than whatever the
  // buffer held.
  std::memset(picture->redPlane, 0, 256);
  std::memset(picture->greenPlane, 0, 256);
  std::memset(picture->bluePlane, 0, 256);
  const uint8_t* entry = Here(w) + table + kColourTableHead;
  for (uint32_t i = 0; i < entries; ++i, entry += kColourEntryBytes) {
    // 16-bit components: the high byte is the 8-bit colour.
    picture->redPlane[i] = entry[2];
    picture->greenPlane[i] = entry[4];
    picture->bluePlane[i] = entry[6];
  }
  return true;
}

PictStatus ParsePixelOpcode(Window& w, const HeaderOpcode& header, uint16_t opcode,
                            PictPictureDesc* picture, uint32_t* headerLength) {
  const bool direct = opcode == kOpDirectBitsRect || opcode == kOpDirectBitsRgn;
  // r: offset of the row-bytes word from the opcode.
  const uint32_t r = direct ? 6 : 2;
  if (!Ensure(w, r + 2)) return PictStatus::kDataFailure;
  const uint16_t rowBytesWord = ReadBE16(Here(w) + r);
  const bool pixelMap = (rowBytesWord & 0x8000u) != 0;
  if (!direct && !pixelMap) {
    return ParseBitmap(w, header, opcode, rowBytesWord, picture, headerLength);
  }
  // A direct picture is always a pixel map; one without the flag is damaged.
  if (!pixelMap) return PictStatus::kDataFailure;
  if (!Ensure(w, r + kPixMapBytes)) return PictStatus::kDataFailure;

  const uint8_t* map = Here(w) + r;
  const Rect bounds = ReadRect(map + kPixMapBounds);
  const uint8_t pixelType = map[kPixMapPixelType + 1];
  const uint16_t pixelSizeWord = ReadBE16(map + kPixMapPixelSize);
  const auto pixelSize = static_cast<uint8_t>(pixelSizeWord);
  const uint8_t componentCount = map[kPixMapComponentCount + 1];
  const uint8_t componentSize = map[kPixMapComponentSize + 1];

  picture->packed = opcode == kOpBitsRect ? 0 : 1;
  picture->storedRowBytes = rowBytesWord & 0x7FFFu;
  picture->width = bounds.right - bounds.left;
  picture->height = bounds.bottom - bounds.top;
  picture->bandRows = picture->height;
  picture->hRes = static_cast<int32_t>(ReadBE32(map + kPixMapHRes));
  picture->vRes = static_cast<int32_t>(ReadBE32(map + kPixMapVRes));

  uint32_t record = r + kPixMapBytes;
  uint32_t tableBytes = 0;
  if (!direct && pixelSizeWord == 1) {
    // A 1-bit pixel map is delivered as a bilevel picture, white at 0.
    picture->colourClass = kPictClassBilevel;
    picture->componentSize = 1;
    picture->componentCount = 1;
    FillBilevelPlanes(picture);
    if (!ParseColourTable(w, record, false, picture, &tableBytes)) {
      return PictStatus::kDataFailure;
    }
    record += tableBytes;
  } else {
    if (direct) picture->colourClass = kPictClassDirect;
    if (pixelType != 0) {
      if (pixelSize == 16) {
        picture->width = static_cast<int32_t>(picture->storedRowBytes / 2);
        sixteenBitPixels = 1;
      } else if (pixelSize == 32) {
        picture->storedRowBytes = picture->storedRowBytes * 3 / 4;
      }
    }
    // From 8192 pixels on, 4 bytes a pixel no longer fit the 15-bit
    // row-bytes field: the row is its three planes.
    if (direct && sixteenBitPixels == 0 && picture->width >= 8192) {
      picture->storedRowBytes = static_cast<uint32_t>(picture->width) * 3;
    }
    picture->componentCount = componentCount;
    picture->componentSize = componentSize;
    if (componentCount == 1) {
      // 16-bit pixels carry three fields: one component makes no sense.
      if (sixteenBitPixels != 0) return PictStatus::kDataFailure;
      picture->colourClass = kPictClassIndexed;
      // Only depths the palette can index.
      if (componentSize != 1 && componentSize != 2 && componentSize != 4 && componentSize != 8) {
        return PictStatus::kDataFailure;
      }
      if (!ParseColourTable(w, record, true, picture, &tableBytes)) {
        return PictStatus::kDataFailure;
      }
      record += tableBytes;
    } else if (!direct) {
      return PictStatus::kDataFailure;  // a multi-component BitsRect: not supported
    } else if (sixteenBitPixels == 0 && componentCount != 3 && componentCount != 4) {
      return PictStatus::kDataFailure;  // planes we cannot map to red, green, blue
    }
  }
  if (!Ensure(w, record + kRectsAndMode)) return PictStatus::kDataFailure;
  record += kRectsAndMode;

  // A picture stored in bands: the first band's bounds are a strip of the
  // picture that the header opcode's source rectangle describes in full.
  if (opcode == kOpDirectBitsRect && header.extended && header.source.left == bounds.left &&
      header.source.right == bounds.right && header.source.top == bounds.top &&
      bounds.bottom > bounds.top && header.source.bottom > bounds.bottom) {
    picture->height = header.source.bottom - header.source.top;
  }

  FinishDescription(picture);
  if (!GeometryUsable(*picture)) return PictStatus::kDataFailure;

  if (opcode == kOpDirectBitsRgn) {
    if (!Ensure(w, record + 2)) return PictStatus::kDataFailure;
    const int32_t regionBytes = Signed16(Here(w) + record);
    if (regionBytes < static_cast<int32_t>(kMinRegionBytes)) return PictStatus::kDataFailure;
    Skip(w, record);
    if (!Skip(w, static_cast<uint32_t>(regionBytes))) return PictStatus::kDataFailure;
  } else {
    Skip(w, record);
  }
  *headerLength = Offset(w);
  return PictStatus::kSuccess;
}

PictStatus Walk(Window& w, PictPictureDesc* picture, uint32_t* headerLength) {
  sixteenBitPixels = 0;
  picture->packed = 1;
  *headerLength = kPictVersionOpOffset;
  if (!Ensure(w, kPictMinimumHeader)) return PictStatus::kDataFailure;
  // Preamble, picture size and frame are not needed: the picture is its one
  // pixel map. Our writer once rounded a bitmap's or 4-bit map's frame up to
  // its rows' whole bytes, so a frame up to 7 pixels wider than the only pixel
  // map, at the same origin, is that map and not a strip of white to draw.
  Skip(w, kPictVersionOpOffset);
  if (ReadBE16(Here(w)) != kOpVersion) return PictStatus::kNotVersion2;

  HeaderOpcode header{false, false, Rect{0, 0, 0, 0}};
  for (;;) {
    // Opcodes of a version-2 picture start on even offsets: odd-length
    // data (a comment, say) is followed by a pad byte.
    if ((Offset(w) & 1u) != 0 && !Skip(w, 1)) return PictStatus::kDataFailure;
    *headerLength = Offset(w);
    if (!Ensure(w, 2)) return PictStatus::kDataFailure;
    const uint16_t opcode = ReadBE16(Here(w));
    uint32_t advance = 2;
    switch (opcode) {
      case kOpClipRegion: {
        if (!Ensure(w, 4)) return PictStatus::kDataFailure;
        const int32_t size = Signed16(Here(w) + 2);
        if (size < 0) return PictStatus::kDataFailure;
        advance = 2 + static_cast<uint32_t>(size);
        break;
      }
      case kOpVersion:
        if (!Ensure(w, 4)) return PictStatus::kDataFailure;
        if (ReadBE16(Here(w) + 2) != 0x02FF) return PictStatus::kNotVersion2;
        advance = 4;
        break;
      case kOpForeColour:
      case kOpBackColour:
        advance = 8;
        break;
      case kOpDefHilite:
        advance = 2;
        break;
      case kOpShortComment:
        advance = 4;
        break;
      case kOpLongComment: {
        if (!Ensure(w, 6)) return PictStatus::kDataFailure;
        const int32_t size = Signed16(Here(w) + 4);
        if (size < 0) return PictStatus::kDataFailure;
        advance = 6 + static_cast<uint32_t>(size);
        break;
      }
      case kOpHeader: {
        if (!Ensure(w, 26)) return PictStatus::kDataFailure;
        const uint8_t* op = Here(w);
        picture->hRes = static_cast<int32_t>(ReadBE32(op + 6));
        picture->vRes = static_cast<int32_t>(ReadBE32(op + 10));
        header.seen = true;
        header.extended = ReadBE16(op + 2) == kPictExtendedHeader;
        header.source = ReadRect(op + 14);
        advance = 26;
        break;
      }
      case kOpVersion1:
        return PictStatus::kNotVersion2;
      case kOpEndPicture:
        return PictStatus::kDataFailure;  // a picture without pixels
      case kOpCompressedQuickTime:
      case kOpUncompressedQuickTime:
        // The pixels are in a codec's stream we do not decode; the bitmap
        // opcode after it is only a placeholder for readers without one.
        return PictStatus::kDataFailure;
      case kOpBitsRect:
      case kOpPackBitsRect:
      case kOpDirectBitsRect:
      case kOpDirectBitsRgn:
        return ParsePixelOpcode(w, header, opcode, picture, headerLength);
      default:
        advance = 2;  // taken to have no data
        break;
    }
    if (!Skip(w, advance)) return PictStatus::kDataFailure;
  }
}

}  // namespace

PictStatus PictParseHeaderFrom(PictHeaderSource* source, PictPictureDesc* picture,
                               uint32_t* headerLength) {
  const uint32_t held = source->held < source->capacity ? source->held : source->capacity;
  Window w{source->buffer,
           source->block != nullptr ? source->buffer : nullptr,
           source->capacity,
           held,
           0,
           0,
           source->block,
           false};
  const PictStatus status = Walk(w, picture, headerLength);
  source->held = w.held;
  return status;
}

PictStatus PictParseHeader(const uint8_t* buffer, uint32_t count, PictPictureDesc* picture,
                           uint32_t* headerLength) {
  Window w{buffer, nullptr, count, count, 0, 0, nullptr, false};
  return Walk(w, picture, headerLength);
}
