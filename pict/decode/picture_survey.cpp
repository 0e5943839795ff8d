#include "pict/decode/picture_survey.h"

#include "pict/common/big_endian.h"
#include "pict/common/format.h"
#include "pict/decode/clip_region.h"

namespace {

uint32_t MapRows(const PictPixelOpcode& record) {
  const int32_t rows = PictRectHeight(record.bounds);
  return rows > 0 ? static_cast<uint32_t>(rows) : 0;
}

// The count of the packed row at `p`: its width and value (see row_format).
uint32_t CountWidth(const PictRowFormat& format, const uint8_t* p) {
  return format.countBytes == 2 || p[0] == 0 ? 2 : 1;
}

// Opcodes a writer puts after a pixel map's rows in version 2: those of
// the table but the reserved ones.
bool PlausibleVersion2(uint16_t op) {
  if (op == kOpHeader || op == kOpCompressedQuickTime || op == kOpUncompressedQuickTime) {
    return true;
  }
  if (op > kOpEndPicture) return false;
  if (op <= 0x16 || (op >= 0x1A && op <= 0x23) || (op >= 0x28 && op <= 0x2E)) return true;
  if (op >= 0x30 && op < 0x90) return (op & 0x07) <= 4;
  return PictIsPixelOpcode(op) || op == kOpShortComment || op == kOpLongComment ||
         op == kOpEndPicture;
}

// Whether a plausible opcode sits `ahead` bytes past the window's position
// (file offset `at`), its version-2 pad byte a zero.
bool PlausibleOpcodeAt(PictWalk* walk, uint32_t ahead, uint32_t at) {
  PictByteWindow* w = walk->window;
  if (walk->version == 1) {
    if (!PictWindowEnsure(w, ahead + 1)) return false;
    return PictOpcodeInfo(PictWindowHere(*w)[ahead], 1).data != PictOpData::kUnknown;
  }
  const uint32_t pad = ((at - walk->start) & 1u) != 0 ? 1 : 0;
  if (!PictWindowEnsure(w, ahead + pad + 2)) return false;
  const uint8_t* p = PictWindowHere(*w) + ahead;
  if (pad != 0 && p[0] != 0) return false;
  return PlausibleVersion2(ReadBE16(p + pad));
}

bool DrawingOpcode(uint16_t op) {
  if ((op >= 0x20 && op <= 0x23) || (op >= 0x28 && op <= 0x2B)) return true;
  return op >= 0x30 && op < 0x90 && (op & 0x07) <= 4;
}

// What a later map must match to continue the stack.
struct Stack {
  PictPixelOpcode first;
  int32_t nextTop;      // bounds
  int32_t nextDestTop;  // destination
  int32_t destBottom;
  int32_t rows;
  uint16_t bands;
};

bool SameMapKind(const PictPixelOpcode& a, const PictPixelOpcode& b) {
  return a.pixelMap == b.pixelMap && a.direct == b.direct && a.rowBytes == b.rowBytes &&
         a.pixelType == b.pixelType && a.pixelSize == b.pixelSize &&
         a.componentCount == b.componentCount && a.componentSize == b.componentSize &&
         a.packedOpcode == b.packedOpcode && a.packType == b.packType;
}

// Asks the memory for the line at `p` ahead of its use (a hint only).
inline void FetchAhead(const uint8_t* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

// Steps over packed rows that are all in memory (a window over the whole
// input): each count is one load away from the last, so the walk runs at
// the memory's latency unless the next counts are fetched ahead. Rows of
// one picture have nearly one length: the counts a few rows on are asked
// for where the last row's length puts them, a guess that costs a line of
// memory traffic when wrong and nothing else.
PictReason SkipRowsHeld(PictByteWindow* w, uint32_t rows, const PictRowFormat& format) {
  constexpr uint32_t kRowsAhead = 4;
  // The walk over an input in memory says every mebibyte how far it has
  // come: the rows of a large file are then not all in memory at once.
  constexpr size_t kPassedStep = size_t{1} << 20;
  PictCodecBlock* const block = w->block;
  const bool tell = block != nullptr && block->inputPassed != nullptr;
  const uint8_t* p = w->data + w->pos;
  const uint8_t* told = p;
  const uint8_t* const end = w->data + w->held;
  const bool wide = format.countBytes == 2;
  for (uint32_t i = 0; i < rows; ++i) {
    const auto left = static_cast<size_t>(end - p);
    if (left == 0) return PictReason::kTruncated;
    const uint32_t width = wide || p[0] == 0 ? 2 : 1;
    if (left < width) return PictReason::kTruncated;
    const uint32_t step = width + (width == 2 ? ReadBE16(p) : p[0]);
    if (left < step) return PictReason::kTruncated;
    p += step;
    const auto ahead = static_cast<size_t>(step) * kRowsAhead;
    if (ahead < left - step) FetchAhead(p + ahead);
    if (tell && static_cast<size_t>(p - told) >= kPassedStep) {
      told = p;
      block->inputPassed(w->base + static_cast<uint32_t>(p - w->data), block);
    }
  }
  w->pos = static_cast<uint32_t>(p - w->data);
  return PictReason::kNone;
}

}  // namespace

bool PictMapContinues(const PictPixelOpcode& f, int32_t nextTop, int32_t nextDestTop,
                      const PictPixelOpcode& next) {
  // Same columns, its rows starting where the stack's end, drawn unscaled
  // right under it.
  return SameMapKind(f, next) && next.bounds.left == f.bounds.left &&
         next.bounds.right == f.bounds.right && next.bounds.top == nextTop &&
         next.bounds.bottom > next.bounds.top && next.destination.left == f.destination.left &&
         next.destination.right == f.destination.right && next.destination.top == nextDestTop &&
         PictRectHeight(next.destination) == PictRectHeight(next.bounds) &&
         PictRectsEqual(next.source, next.bounds);
}

namespace {

bool FrameUsable(const PictRect& frame) {
  return frame.top < frame.bottom && frame.left < frame.right;
}

// Whether the stack's destination fills the frame. Our writer once rounded
// a bitmap's or 4-bit map's frame up to its rows' whole bytes: a frame up to
// 7 pixels wider than the only map, at the same origin, is that map.
bool FillsFrame(const Stack& s, const PictRect& frame) {
  if (!FrameUsable(frame)) return true;  // nothing to fill but the maps
  const PictRect& d = s.first.destination;
  const int32_t wider = static_cast<int32_t>(frame.right) - d.right;
  return d.top == frame.top && d.left == frame.left && s.destBottom == frame.bottom &&
         (wider == 0 || (s.bands == 1 && wider > 0 && wider <= 7));
}

struct Survey {
  PictWalk* walk;
  const PictHeaderInfo* info;
  PictSurvey* out;
  PictRowFormat firstFormat;  // with the short-row form decided
  Stack stack;
  bool clipHides;
  bool drawnAfter;
};

void NeedCanvas(Survey& s, PictReason reason) {
  if (s.out->layout == PictLayout::kStreams) {
    s.out->layout = PictLayout::kNeedsCanvas;
    s.out->reason = reason;
  }
}

void Refuse(Survey& s, PictReason reason) {
  if (s.out->layout != PictLayout::kRefused) {
    s.out->layout = PictLayout::kRefused;
    s.out->reason = reason;
  }
}

PictReason TakeMap(Survey& s, const PictOpcode& op) {
  PictPixelOpcode record;
  PictReason r = PictParsePixelOpcode(s.walk->window, op, s.walk->version, nullptr, &record);
  if (r != PictReason::kNone) return r;
  ++s.out->pixelOpcodes;
  if (s.clipHides) NeedCanvas(s, PictReason::kClipped);
  s.drawnAfter = false;
  const Stack& stack = s.stack;
  if (PictMapContinues(stack.first, stack.nextTop, stack.nextDestTop, record)) {
    if (record.colourChecksum != stack.first.colourChecksum) {
      NeedCanvas(s, PictReason::kColourTablesDiffer);
    }
    const int32_t rows = PictRectHeight(record.bounds);
    s.stack.nextTop = record.bounds.bottom;
    s.stack.nextDestTop = record.destination.bottom;
    s.stack.destBottom = record.destination.bottom;
    s.stack.rows += rows;
    ++s.stack.bands;
  } else {
    NeedCanvas(s, PictReason::kBandsDoNotStack);
  }
  // The rows of the maps after the first are stored the way the first's
  // are; one of another kind decides for itself.
  if (SameMapKind(stack.first, record)) return PictSkipRows(s.walk->window, record, s.firstFormat);
  const bool direct32 = record.direct && static_cast<uint8_t>(record.pixelSize) == 32;
  const uint32_t stored = direct32 ? record.rowBytes * 3u / 4 : record.rowBytes;
  const bool sixteen = record.direct && static_cast<uint8_t>(record.pixelSize) == 16;
  const PictRowFormat format = PictRowFormatOf(record, 0, stored, sixteen, true);
  if (PictRowFormIsAmbiguous(record)) {
    bool packed = false;
    return PictDecideShortRows(s.walk, record, format, &packed);
  }
  return PictSkipRows(s.walk->window, record, format);
}

}  // namespace

PictReason PictSkipRows(PictByteWindow* w, const PictPixelOpcode& record,
                        const PictRowFormat& format) {
  const uint32_t rows = MapRows(record);
  if (format.packed == 0) {
    const uint64_t bytes = static_cast<uint64_t>(rows) * format.plainBytes;
    if (bytes > UINT32_MAX) return PictReason::kTruncated;
    return PictWindowSkip(w, static_cast<uint32_t>(bytes)) ? PictReason::kNone
                                                           : PictReason::kTruncated;
  }
  if (w->room == nullptr) return SkipRowsHeld(w, rows, format);
  for (uint32_t i = 0; i < rows; ++i) {
    if (!PictWindowEnsure(w, 1)) return PictReason::kTruncated;
    const uint32_t width = CountWidth(format, PictWindowHere(*w));
    if (!PictWindowEnsure(w, width)) return PictReason::kTruncated;
    const uint8_t* p = PictWindowHere(*w);
    const uint32_t count = width == 2 ? ReadBE16(p) : p[0];
    if (!PictWindowSkip(w, width + count)) return PictReason::kTruncated;
  }
  return PictReason::kNone;
}

PictReason PictDecideShortRows(PictWalk* walk, const PictPixelOpcode& record,
                               const PictRowFormat& packedFormat, bool* packed) {
  // The format stores rows under 8 bytes plain, whatever the opcode, and
  // classic writers do; common writers of today pack them anyway. Both
  // readings are followed at once through the rows: the packed one row by
  // row, each row's packets giving exactly the row, the plain one to its
  // end, where an opcode must follow.
  PictByteWindow* w = walk->window;
  const uint32_t rows = MapRows(record);
  const uint32_t start = PictWindowOffset(*w);
  const uint32_t plainEnd = start + rows * record.rowBytes;  // below 8 x 0xFFFF rows
  bool plainSeen = false;
  bool plainOk = false;
  bool packedOk = true;
  for (uint32_t i = 0; i < rows && packedOk; ++i) {
    const uint32_t at = PictWindowOffset(*w);
    // Enough for the longest packed short row: a count and nine bytes. The
    // row is looked for in these bytes only, however many more are held, so
    // that an input in memory is judged as one read through the buffer.
    constexpr uint32_t kShortRowBytes = 16;
    PictWindowEnsure(w, kShortRowBytes);
    const uint32_t held = PictWindowAvailable(*w);
    uint32_t rowBytes = 0;
    packedOk = PictPackedRowExact(packedFormat, PictWindowHere(*w),
                                  held < kShortRowBytes ? held : kShortRowBytes, &rowBytes);
    if (!plainSeen && plainEnd >= at && (!packedOk || plainEnd < at + rowBytes)) {
      if (plainEnd - at <= w->capacity / 2) {
        plainOk = PlausibleOpcodeAt(walk, plainEnd - at, plainEnd);
        plainSeen = true;
      }
    }
    if (packedOk) PictWindowSkip(w, rowBytes);
  }
  if (packedOk && PlausibleOpcodeAt(walk, 0, PictWindowOffset(*w))) {
    *packed = true;
    return PictReason::kNone;
  }
  *packed = false;
  const uint32_t here = PictWindowOffset(*w);
  if (here > plainEnd) {
    // Past the plain rows' end without a way back: only a plain reading
    // seen to end at an opcode could be right, and its rows are gone.
    return PictReason::kDamagedRows;
  }
  if (!PictWindowSkip(w, plainEnd - here)) return PictReason::kTruncated;
  if (!plainSeen) plainOk = PlausibleOpcodeAt(walk, 0, plainEnd);
  return plainOk ? PictReason::kNone : PictReason::kDamagedRows;
}

PictReason PictSurveyPicture(PictWalk* walk, const PictHeaderInfo& info,
                             const PictPixelOpcode& first, const PictRowFormat& format,
                             PictSurvey* out) {
  *out = PictSurvey{PictLayout::kStreams, PictReason::kNone, true, 1, 1, 0, 0};
  Survey s{walk, &info, out, format, Stack{}, info.clipHides, false};
  s.stack.first = first;
  s.stack.nextTop = first.bounds.bottom;
  s.stack.nextDestTop = first.destination.bottom;
  s.stack.destBottom = first.destination.bottom;
  s.stack.rows = PictRectHeight(first.bounds);
  s.stack.bands = 1;
  if (s.clipHides) NeedCanvas(s, PictReason::kClipped);

  PictReason r = PictReason::kNone;
  if (PictRowFormIsAmbiguous(first)) {
    bool packed = true;
    r = PictDecideShortRows(walk, first, format, &packed);
    out->shortRowsPacked = packed;
    s.firstFormat.packed = packed ? 1 : 0;
  } else {
    r = PictSkipRows(walk->window, first, format);
  }
  if (r != PictReason::kNone) return r;

  for (;;) {
    PictOpcode op;
    if ((r = PictWalkNext(walk, &op)) != PictReason::kNone) return r;
    if (op.info.data == PictOpData::kEnd) {
      out->endOffset = op.offset;
      break;
    }
    if (op.info.data == PictOpData::kPixels) {
      if ((r = TakeMap(s, op)) != PictReason::kNone) return r;
      continue;
    }
    if (op.opcode == kOpClipRegion) {
      s.clipHides = PictClipHidesFrame(walk->window, op, PictPictureArea(info));
    }
    if (DrawingOpcode(op.opcode)) s.drawnAfter = true;
    if (walk->version == 2 &&
        (op.opcode == kOpCompressedQuickTime || op.opcode == kOpUncompressedQuickTime)) {
      // An image after the maps is drawn over them, or is a piece of them.
      Refuse(s, PictReason::kQuickTimePlaced);
    }
    if ((r = PictWalkSkip(walk, op)) != PictReason::kNone) return r;
  }

  out->bands = s.stack.bands;
  out->rows = s.stack.rows;
  if (s.drawnAfter) NeedCanvas(s, PictReason::kDrawnOver);
  // A single map may be drawn at another size into the whole frame: it is
  // delivered at its own size. Bands must lie unscaled under each other.
  const PictPixelOpcode& f = first;
  if (!PictRectsEqual(f.source, f.bounds)) NeedCanvas(s, PictReason::kMapPlaced);
  if (out->bands > 1 && PictRectHeight(f.destination) != PictRectHeight(f.bounds)) {
    NeedCanvas(s, PictReason::kBandsDoNotStack);
  }
  if (!FillsFrame(s.stack, PictPictureArea(info))) NeedCanvas(s, PictReason::kMapPlaced);
  return PictReason::kNone;
}
