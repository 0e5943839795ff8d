#include "pict/common/opcode_walk.h"

#include "pict/common/big_endian.h"
#include "pict/common/format.h"

namespace {

int16_t Signed16(const uint8_t* p) {
  return static_cast<int16_t>(ReadBE16(p));
}

uint32_t ReadLong(const uint8_t* p) {
  return (static_cast<uint32_t>(ReadBE16(p)) << 16) | ReadBE16(p + 2);
}

PictReason Ensure(PictByteWindow* w, uint32_t count) {
  return PictWindowEnsure(w, count) ? PictReason::kNone : PictReason::kTruncated;
}

PictReason Skip(PictByteWindow* w, uint32_t count) {
  return PictWindowSkip(w, count) ? PictReason::kNone : PictReason::kTruncated;
}

// Pixel pattern data: type, 8-byte pattern; a colour pattern (type 1) then
// carries a pixel map, its colour table and its rows, a dither pattern
// (type 2) an RGB colour.
constexpr uint16_t kPatternColour = 1;
constexpr uint16_t kPatternDither = 2;
constexpr uint32_t kPatternHead = 10;
constexpr uint32_t kDitherColourBytes = 6;

PictReason SkipPixelPattern(PictByteWindow* w) {
  PictReason r = Ensure(w, kPatternHead);
  if (r != PictReason::kNone) return r;
  const uint16_t type = ReadBE16(PictWindowHere(*w));
  PictWindowSkip(w, kPatternHead);
  if (type == kPatternDither) return Skip(w, kDitherColourBytes);
  if (type != kPatternColour) return PictReason::kNone;
  if ((r = Ensure(w, kPixMapBytes)) != PictReason::kNone) return r;
  const uint8_t* map = PictWindowHere(*w);
  const uint32_t rowBytes = ReadBE16(map) & kPictRowBytesMask;
  const PictRect bounds = PictReadRect(map + kPixMapBounds);
  const int32_t rows = PictRectHeight(bounds);
  if (rows < 0) return PictReason::kDamagedOpcodes;
  PictWindowSkip(w, kPixMapBytes);
  if ((r = Ensure(w, kColourTableHead)) != PictReason::kNone) return r;
  const int32_t size = Signed16(PictWindowHere(*w) + 6);
  if (size < -1 || size >= static_cast<int32_t>(kMaxColourEntries)) {
    return PictReason::kDamagedOpcodes;
  }
  if ((r = Skip(w, kColourTableHead + kColourEntryBytes * static_cast<uint32_t>(size + 1))) !=
      PictReason::kNone) {
    return r;
  }
  return PictSkipDefaultRows(w, static_cast<uint32_t>(rows), rowBytes);
}

}  // namespace

PictRect PictReadRect(const uint8_t* p) {
  return PictRect{Signed16(p), Signed16(p + 2), Signed16(p + 4), Signed16(p + 6)};
}

PictReason PictSkipDefaultRows(PictByteWindow* w, uint32_t rows, uint32_t rowBytes) {
  if (rowBytes < kPictPlainRowLimit) {
    return Skip(w, rows * rowBytes);  // below 8 x 0xFFFF: no overflow
  }
  const uint32_t countBytes = rowBytes > kPictOneByteCountLimit ? 2 : 1;
  for (uint32_t i = 0; i < rows; ++i) {
    const PictReason r = Ensure(w, countBytes);
    if (r != PictReason::kNone) return r;
    const uint8_t* p = PictWindowHere(*w);
    const uint32_t count = countBytes == 2 ? ReadBE16(p) : p[0];
    PictWindowSkip(w, countBytes);
    if (!PictWindowSkip(w, count)) return PictReason::kTruncated;
  }
  return PictReason::kNone;
}

PictReason PictWalkBegin(PictWalk* walk, PictByteWindow* window, uint32_t start) {
  walk->window = window;
  walk->start = start;
  walk->version = 0;
  walk->frame = PictRect{0, 0, 0, 0};
  // Size word, frame, and the version: 11 01, or 00 11 02 FF.
  if (!PictWindowEnsure(window, kPictSizeAndFrameBytes + 2)) return PictReason::kTruncated;
  const uint8_t* p = PictWindowHere(*window);
  walk->frame = PictReadRect(p + 2);
  const uint16_t version = ReadBE16(p + kPictSizeAndFrameBytes);
  if (version == kOpVersion1) {
    walk->version = 1;
    PictWindowSkip(window, kPictSizeAndFrameBytes + 2);
    return PictReason::kNone;
  }
  if (version != kOpVersion) return PictReason::kNotPicture;
  if (!PictWindowEnsure(window, kPictSizeAndFrameBytes + 4)) return PictReason::kTruncated;
  p = PictWindowHere(*window);
  if (ReadBE16(p + kPictSizeAndFrameBytes + 2) != kPictVersion2Word) return PictReason::kNotPicture;
  walk->version = 2;
  PictWindowSkip(window, kPictSizeAndFrameBytes + 4);
  return PictReason::kNone;
}

PictReason PictWalkNext(PictWalk* walk, PictOpcode* op) {
  PictByteWindow* w = walk->window;
  const uint32_t opcodeBytes = walk->version == 1 ? 1 : 2;
  // Version-2 opcodes start on even offsets from the picture's start.
  if (walk->version != 1 && ((PictWindowOffset(*w) - walk->start) & 1u) != 0 &&
      !PictWindowSkip(w, 1)) {
    return PictReason::kTruncated;
  }
  if (!PictWindowEnsure(w, opcodeBytes)) return PictReason::kTruncated;
  op->offset = PictWindowOffset(*w);
  op->opcode = opcodeBytes == 1 ? PictWindowHere(*w)[0] : ReadBE16(PictWindowHere(*w));
  op->info = PictOpcodeInfo(op->opcode, walk->version);
  op->dataBytes = 0;
  PictWindowSkip(w, opcodeBytes);

  // The size fields of the data, read without moving past them.
  uint32_t field = 0;  // bytes of size fields to look at
  switch (op->info.data) {
    case PictOpData::kRegion:
    case PictOpData::kWordLength:
      field = 2;
      break;
    case PictOpData::kLongLength:
      field = 4;
      break;
    case PictOpData::kLongComment:
      field = 4;
      break;
    case PictOpData::kText:
      field = op->info.bytes + 1u;
      break;
    case PictOpData::kUnknown:
      return PictReason::kDamagedOpcodes;
    default:
      break;
  }
  if (field != 0 && !PictWindowEnsure(w, field)) return PictReason::kTruncated;
  const uint8_t* p = PictWindowHere(*w);
  switch (op->info.data) {
    case PictOpData::kFixed:
    case PictOpData::kHeader:
    case PictOpData::kVersion:
      op->dataBytes = op->info.bytes;
      break;
    case PictOpData::kRegion: {
      const uint32_t size = ReadBE16(p);
      // The size counts its own word and the bounds; a polygon's too.
      if (size < kMinRegionBytes || size > 0x7FFF) return PictReason::kDamagedOpcodes;
      op->dataBytes = size;
      break;
    }
    case PictOpData::kWordLength:
      op->dataBytes = 2 + static_cast<uint32_t>(ReadBE16(p));
      break;
    case PictOpData::kLongLength: {
      const uint32_t length = ReadLong(p);
      if (length > UINT32_MAX - 4) return PictReason::kDamagedOpcodes;
      op->dataBytes = 4 + length;
      break;
    }
    case PictOpData::kLongComment: {
      const int32_t length = Signed16(p + 2);
      if (length < 0) return PictReason::kDamagedOpcodes;
      op->dataBytes = 4 + static_cast<uint32_t>(length);
      break;
    }
    case PictOpData::kText:
      op->dataBytes = op->info.bytes + 1u + p[op->info.bytes];
      break;
    default:
      break;  // kPixPat, kPixels, kEnd: nothing counted ahead
  }
  return PictReason::kNone;
}

PictReason PictWalkSkip(PictWalk* walk, const PictOpcode& op) {
  if (op.info.data == PictOpData::kPixels) return PictReason::kDamagedOpcodes;
  if (op.info.data == PictOpData::kPixPat) return SkipPixelPattern(walk->window);
  return Skip(walk->window, op.dataBytes);
}
