#include "pict/render/render.h"

#include <algorithm>
#include <cstring>

#include "pict/common/big_endian.h"
#include "pict/common/format.h"
#include "pict/decode/pixel_opcode.h"
#include "pict/decode/raw_image.h"
#include "pict/render/draw_budget.h"
#include "pict/render/draw_opcode.h"
#include "pict/render/draw_pixmap.h"
#include "pict/render/draw_quicktime.h"
#include "pict/render/map_rows.h"
#include "pict/render/region.h"

namespace {

constexpr uint16_t kOpOrigin = 0x000C;         // dh, dv: the coordinates move by this much
constexpr uint16_t kOpOldForeColour = 0x000E;  // 4-byte classic colour number
constexpr uint16_t kOpOldBackColour = 0x000F;
constexpr uint32_t kColourBytes = 6;  // three 16-bit components
constexpr uint32_t kHeaderResH = 4;   // header opcode data: version, reserved, hRes, vRes, rect
constexpr uint32_t kHeaderResV = 8;
constexpr uint32_t kHeaderRect = 12;
constexpr uint16_t kScreenRes = 72;  // dots per inch of a point
constexpr uint16_t kLargestRes = 0xFFFF;
constexpr uint32_t kWritersRounding = 7;  // columns an old writer added to a frame

constexpr uint8_t kSourceBilevel = 1;
constexpr uint8_t kSourceIndexed = 2;
constexpr uint8_t kSourceDirect = 4;

constexpr PictRgb kBlackRgb{0, 0, 0};
constexpr PictRgb kWhiteRgb{255, 255, 255};

bool SameRgb(PictRgb a, PictRgb b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// a / b > c / d for positive values.
bool Greater(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return static_cast<uint64_t>(a) * d > static_cast<uint64_t>(c) * b;
}

// The part of the drawing state that affects bitmaps and pixel maps.
struct MapState {
  PictRgb fore;
  PictRgb back;
  int32_t originH;
  int32_t originV;
  bool clipped;
  PictRegion clip;
  // After compressed images drawn with nothing between: their places, for
  // the placeholder map a writer puts after them for readers without the
  // codec, which is stepped over.
  bool afterImage;
  PictRect imagePlace;
};

// What one pass needs besides the walk: the plan it fills or follows, and
// for drawing the canvas and the scratch rooms.
struct Pass {
  PictRenderPlan* plan;  // planning: filled
  const PictRenderPlan* follow;
  PictCanvas* canvas;  // null while planning
  uint8_t* clipRoom;
  uint8_t* maskRoom;
  int32_t* values;
  uint32_t valueCount;
  uint8_t* rowRoom;
  uint32_t rowRoomBytes;
  uint8_t* runRow;  // one canvas row: bitmaps and scaled maps drawn by runs
  uint32_t runRowBytes;
  uint8_t* planes;   // 768: red, green, blue planes of the map's colour table
  uint8_t* triples;  // 768: the same as triples
  uint8_t planPlanes[768];
  DrawState* drawing;  // drawing pass of a picture with drawing opcodes
  const GlyphSource* glyphs;
  DrawBudget budget;               // planning: the work the drawing will take
  const PictImageDecoder* images;  // for the compressed images of QuickTime opcodes
};

// Lines, shapes and text: the opcodes that put drawing on the canvas
// (0x20 .. 0x2B, 0x30 .. 0x8F).
bool Draws(uint16_t opcode) {
  return (opcode >= 0x20 && opcode <= 0x2B) || (opcode >= 0x30 && opcode <= 0x8F);
}

// What the plan learns from a drawing opcode: that drawing is there, what
// it will cost, and whether it brings colours a bilevel canvas cannot show.
void PlanDrawing(Pass* pass, PictByteWindow* w, const PictOpcode& op) {
  PictRenderPlan* plan = pass->plan;
  if (Draws(op.opcode)) ++plan->drawingOpcodes;
  const uint32_t held =
      op.dataBytes <= w->capacity && PictWindowEnsure(w, op.dataBytes) ? op.dataBytes : 0;
  DrawBudgetOpcode(&pass->budget, op, PictWindowHere(*w), held, plan->frame);
  switch (op.opcode) {
    case 0x12:  // the pixel patterns
    case 0x13:
    case 0x14:
      plan->drawingColours = true;
      break;
    case 0x0E:  // FgColor, BkColor, RGBFgCol, RGBBkCol
    case 0x0F:
    case 0x1A:
    case 0x1B: {
      if (!PictWindowEnsure(w, op.dataBytes)) break;  // the walk reports it
      const uint8_t* p = PictWindowHere(*w);
      PictRgb c;
      if (op.opcode <= 0x0F) {
        c = DrawOldColour((static_cast<uint32_t>(ReadBE16(p)) << 16) | ReadBE16(p + 2));
      } else {
        c = PictRgb{p[0], p[2], p[4]};
      }
      if (!SameRgb(c, kBlackRgb) && !SameRgb(c, kWhiteRgb)) plan->drawingColours = true;
      break;
    }
    default:
      break;
  }
}

PictReason TakeClip(Pass* pass, PictByteWindow* w, const PictOpcode& op, MapState* state) {
  if (!PictWindowEnsure(w, op.dataBytes)) return PictReason::kTruncated;
  const uint8_t* bytes = PictWindowHere(*w);
  if (pass->canvas != nullptr) {
    if (op.dataBytes > kPictRenderRegionRoom) return PictReason::kDamagedOpcodes;
    std::memcpy(pass->clipRoom, bytes, op.dataBytes);
    bytes = pass->clipRoom;
  }
  PictRegion region;
  if (!PictRegionParse(bytes, op.dataBytes, &region)) return PictReason::kDamagedOpcodes;
  if (pass->plan != nullptr && region.maxPoints > pass->plan->clipPoints) {
    pass->plan->clipPoints = region.maxPoints;
  }
  state->clipped = true;
  state->clip = region;
  return PictReason::kNone;
}

PictReason TakeFixed(PictByteWindow* w, const PictOpcode& op, MapState* state) {
  switch (op.opcode) {
    case kOpForeColour:
    case kOpBackColour: {
      if (!PictWindowEnsure(w, kColourBytes)) return PictReason::kTruncated;
      const uint8_t* p = PictWindowHere(*w);
      const PictRgb colour{p[0], p[2], p[4]};  // high bytes of 16-bit components
      (op.opcode == kOpForeColour ? state->fore : state->back) = colour;
      break;
    }
    case kOpOldForeColour:
    case kOpOldBackColour: {
      if (!PictWindowEnsure(w, 4)) return PictReason::kTruncated;
      const uint8_t* p = PictWindowHere(*w);
      const uint32_t number = (static_cast<uint32_t>(ReadBE16(p)) << 16) | ReadBE16(p + 2);
      (op.opcode == kOpOldForeColour ? state->fore : state->back) = DrawOldColour(number);
      break;
    }
    case kOpOrigin: {
      if (!PictWindowEnsure(w, 4)) return PictReason::kTruncated;
      const uint8_t* p = PictWindowHere(*w);
      // Held within +-2^30 so that a long run of Origin opcodes cannot run
      // the sums past 32 bits; far before that the frame leaves 16-bit
      // coordinates and nothing is drawn.
      constexpr int64_t kFar = int64_t{1} << 30;
      state->originH = static_cast<int32_t>(std::max(
          -kFar, std::min(kFar, int64_t{state->originH} + static_cast<int16_t>(ReadBE16(p)))));
      state->originV = static_cast<int32_t>(std::max(
          -kFar, std::min(kFar, int64_t{state->originV} + static_cast<int16_t>(ReadBE16(p + 2)))));
      break;
    }
    default:
      break;
  }
  return PictReason::kNone;
}

// The plan's view of one map: its kind of source, colours and resolution.
// Keeps the part of the frame a map paints whole, or notes that one does not.
void PlanOpaque(PictRenderPlan* plan, const PictPixelOpcode& record, const MapState& state) {
  const PictModeOperation op = PictOperationOfMode(record.mode);
  const PictRect& s = record.source;
  const PictRect& b = record.bounds;
  const bool whole = s.top >= b.top && s.left >= b.left && s.bottom <= b.bottom &&
                     s.right <= b.right && PictRectWidth(s) > 0 && PictRectHeight(s) > 0;
  const bool clipRect = !state.clipped || state.clip.size <= kPictRegionHeaderBytes;
  if (op.operation != kPictOpCopy || op.invert || op.transparent || record.masked || !whole ||
      !clipRect || state.originH != 0 || state.originV != 0 ||
      plan->opaqueCount >= kPictRenderOpaqueMaps) {
    plan->opaqueAll = false;
    return;
  }
  PictRect painted = record.destination;
  if (state.clipped) {
    const PictRect& c = state.clip.bounds;
    painted.top = painted.top > c.top ? painted.top : c.top;
    painted.left = painted.left > c.left ? painted.left : c.left;
    painted.bottom = painted.bottom < c.bottom ? painted.bottom : c.bottom;
    painted.right = painted.right < c.right ? painted.right : c.right;
  }
  plan->opaque[plan->opaqueCount++] = painted;
}

// Whether the kept rectangles together cover `frame`: every cell of the
// grid their edges make inside the frame lies in one of them.
bool CoversFrame(const PictRenderPlan& plan, const PictRect& frame) {
  int32_t xs[2 * kPictRenderOpaqueMaps + 2];
  int32_t ys[2 * kPictRenderOpaqueMaps + 2];
  uint32_t nx = 0;
  uint32_t ny = 0;
  xs[nx++] = frame.left;
  xs[nx++] = frame.right;
  ys[ny++] = frame.top;
  ys[ny++] = frame.bottom;
  for (uint32_t i = 0; i < plan.opaqueCount; ++i) {
    const PictRect& r = plan.opaque[i];
    if (r.left > frame.left && r.left < frame.right) xs[nx++] = r.left;
    if (r.right > frame.left && r.right < frame.right) xs[nx++] = r.right;
    if (r.top > frame.top && r.top < frame.bottom) ys[ny++] = r.top;
    if (r.bottom > frame.top && r.bottom < frame.bottom) ys[ny++] = r.bottom;
  }
  std::sort(xs, xs + nx);
  std::sort(ys, ys + ny);
  for (uint32_t j = 0; j + 1 < ny; ++j) {
    for (uint32_t i = 0; i + 1 < nx; ++i) {
      if (xs[i] == xs[i + 1] || ys[j] == ys[j + 1]) continue;
      bool inside = false;
      for (uint32_t k = 0; k < plan.opaqueCount && !inside; ++k) {
        const PictRect& r = plan.opaque[k];
        inside = r.left <= xs[i] && xs[i + 1] <= r.right && r.top <= ys[j] && ys[j + 1] <= r.bottom;
      }
      if (!inside) return false;
    }
  }
  return true;
}

void PlanMap(PictRenderPlan* plan, const PictPixelOpcode& record, const PictMapRows& rows,
             const MapState& state, const uint8_t* planes, uint32_t maskPoints) {
  ++plan->pixelOpcodes;
  PlanOpaque(plan, record, state);
  if (maskPoints > plan->maskPoints) plan->maskPoints = maskPoints;
  if (rows.scratchBytes > plan->rowScratch) plan->rowScratch = rows.scratchBytes;
  if (rows.depth == 1) {
    plan->sources |= kSourceBilevel;
    if (!SameRgb(state.fore, kBlackRgb) || !SameRgb(state.back, kWhiteRgb)) {
      plan->colouredBits = true;
    }
  } else if (rows.depth == 24) {
    plan->sources |= kSourceDirect;
  } else {
    const uint32_t entries = record.colourEntries;
    uint8_t triples[768] = {};
    for (uint32_t i = 0; i < entries; ++i) {
      triples[3 * i] = planes[i];
      triples[3 * i + 1] = planes[256 + i];
      triples[3 * i + 2] = planes[512 + i];
    }
    if ((plan->sources & kSourceIndexed) == 0) {
      std::memcpy(plan->palette, triples, sizeof triples);
      plan->paletteEntries = static_cast<uint16_t>(entries);
    } else if (entries != plan->paletteEntries ||
               std::memcmp(plan->palette, triples, 3 * entries) != 0) {
      plan->tablesDiffer = true;
    }
    plan->sources |= kSourceIndexed;
    if (rows.depth > plan->indexedDepth) plan->indexedDepth = rows.depth;
    const PictModeOperation op = PictOperationOfMode(record.mode);
    if (!op.transparent && (op.operation != kPictOpCopy || op.invert)) plan->indexedModes = true;
  }
  // Resolution: source pixels per destination point, the largest kept.
  const int32_t sw = PictRectWidth(record.source);
  const int32_t sh = PictRectHeight(record.source);
  const int32_t dw = PictRectWidth(record.destination);
  const int32_t dh = PictRectHeight(record.destination);
  if (sw > 0 && sh > 0 && dw > 0 && dh > 0) {
    const auto usw = static_cast<uint32_t>(sw);
    const auto ush = static_cast<uint32_t>(sh);
    const auto udw = static_cast<uint32_t>(dw);
    const auto udh = static_cast<uint32_t>(dh);
    if (Greater(usw, udw, plan->xNum, plan->xDen)) {
      plan->xNum = usw;
      plan->xDen = udw;
    }
    if (Greater(ush, udh, plan->yNum, plan->yDen)) {
      plan->yNum = ush;
      plan->yDen = udh;
    }
  }
}

// Whether a mask region lets all of `rect` through: every row of the
// rectangle one span of the region that holds its columns.
bool MaskCovers(const PictRegion& mask, const PictRect& rect) {
  if (PictRectWidth(rect) <= 0 || PictRectHeight(rect) <= 0) return true;
  const PictRect& b = mask.bounds;
  if (b.top > rect.top || b.left > rect.left || b.bottom < rect.bottom || b.right < rect.right) {
    return false;
  }
  if (mask.size <= kPictRegionHeaderBytes) return true;
  // Rows are checked where the region's lines change them; a cursor needs
  // room for the region's points and one row's spans.
  constexpr uint32_t kRoom = 512;
  if (mask.maxPoints > kRoom / 3) return false;  // too intricate to check here: taken to hide
  int32_t room[kRoom];
  PictRegionCursor cursor;
  if (!PictRegionCursorStart(&cursor, &mask, room, 2 * mask.maxPoints)) return false;
  int32_t* spans = room + 2 * mask.maxPoints;
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    const uint32_t n = PictRegionRow(&cursor, y, spans);
    bool inside = false;
    for (uint32_t i = 0; i + 1 < n && !inside; i += 2) {
      inside = spans[i] <= rect.left && rect.right <= spans[i + 1];
    }
    if (!inside) return false;
  }
  return true;
}

PictReason PixelOpcode(Pass* pass, PictByteWindow* w, const PictOpcode& op, uint8_t version,
                       const MapState& state, PictRect* firstDestination) {
  // Hold the record and its mask region in the window together, so that
  // the mask is still there once the record has been read past it.
  PictWindowEnsure(w, w->capacity < kPictRenderWindowBytes ? w->capacity : kPictRenderWindowBytes);
  uint8_t* planes = pass->canvas != nullptr ? pass->planes : pass->planPlanes;
  PictColourPlanes colourPlanes{planes, planes + 256, planes + 512};
  PictPixelOpcode record;
  PictReason r = PictParsePixelOpcode(w, op, version, &colourPlanes, &record);
  if (r != PictReason::kNone) return r;
  const PictRect& d = record.destination;
  const PictRect& place = state.imagePlace;
  if (state.afterImage && d.top >= place.top && d.left >= place.left && d.bottom <= place.bottom &&
      d.right <= place.right) {
    PictMapRows skipped;
    if ((r = PictMapRowsSetUpAt(record, w, version, &skipped)) != PictReason::kNone) return r;
    for (int32_t y = 0; y < PictRectHeight(record.bounds); ++y) {
      if ((r = PictMapRowSkip(skipped, w)) != PictReason::kNone) return r;
    }
    return PictReason::kNone;
  }
  if (firstDestination != nullptr) *firstDestination = record.destination;

  PictRegion mask{};
  bool masked = false;
  if (record.masked) {
    const uint32_t base = w->base;
    if (record.maskOffset < base || record.maskOffset - base + record.maskBytes > w->held) {
      return PictReason::kTooLarge;  // a window too small to hold the record and its mask
    }
    const uint8_t* bytes = w->data + (record.maskOffset - base);
    if (pass->canvas != nullptr) {
      std::memcpy(pass->maskRoom, bytes, record.maskBytes);
      bytes = pass->maskRoom;
    }
    // A mask region that is no region (some writers put filler there) is
    // left out, and the map drawn whole, as the streaming decoder
    // delivers it.
    masked = PictRegionParse(bytes, record.maskBytes, &mask);
    if (masked && pass->plan != nullptr && !MaskCovers(mask, record.destination)) {
      pass->plan->masksHide = true;
    }
  }
  PictMapRows rows;
  r = PictMapRowsSetUpAt(record, w, version, &rows);
  if (r != PictReason::kNone) return r;
  const int32_t height = PictRectHeight(record.bounds);

  if (pass->canvas == nullptr) {
    PlanMap(pass->plan, record, rows, state, planes, masked ? mask.maxPoints : 0);
    for (int32_t y = 0; y < height; ++y) {
      if ((r = PictMapRowSkip(rows, w)) != PictReason::kNone) return r;
    }
    return PictReason::kNone;
  }

  if (rows.scratchBytes > pass->rowRoomBytes) return PictReason::kTooLarge;
  for (uint32_t i = 0; i < 256; ++i) {
    pass->triples[3 * i] = planes[i];
    pass->triples[3 * i + 1] = planes[256 + i];
    pass->triples[3 * i + 2] = planes[512 + i];
  }
  // The origin moves what the picture's coordinates mean: a view of the
  // canvas whose frame moved with it.
  PictCanvas view = *pass->canvas;
  const int64_t top = static_cast<int64_t>(view.frame.top) + state.originV;
  const int64_t left = static_cast<int64_t>(view.frame.left) + state.originH;
  const int64_t bottom = static_cast<int64_t>(view.frame.bottom) + state.originV;
  const int64_t right = static_cast<int64_t>(view.frame.right) + state.originH;
  const bool viewable =
      top >= INT16_MIN && left >= INT16_MIN && bottom <= INT16_MAX && right <= INT16_MAX;
  PictPixmapDraw draw;
  bool drawing = false;
  if (viewable) {
    view.frame = PictRect{static_cast<int16_t>(top), static_cast<int16_t>(left),
                          static_cast<int16_t>(bottom), static_cast<int16_t>(right)};
    PictPixmapSource source{};
    source.depth = rows.depth;
    source.palette = pass->triples;
    source.bounds = record.bounds;
    source.source = record.source;
    source.destination = record.destination;
    source.mode = record.mode;
    source.fore = state.fore;
    source.back = state.back;
    source.mask = masked ? &mask : nullptr;
    source.clip = state.clipped ? &state.clip : nullptr;
    drawing = PictPixmapDrawStart(&draw, &view, &source, pass->values, pass->valueCount,
                                  pass->runRow, pass->runRowBytes);
    if (!drawing) return PictReason::kTooLarge;
  }
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = nullptr;
    if ((r = PictMapRowRead(rows, w, pass->rowRoom, &row)) != PictReason::kNone) return r;
    if (drawing) PictPixmapDrawRow(&draw, record.bounds.top + y, row, rows.outBytes);
  }
  return PictReason::kNone;
}

// The fields of a QuickTime opcode, with the window standing at its length
// word: as many bytes held as the parser asks for.
PictReason ParseQuickTime(PictByteWindow* w, const PictOpcode& op, PictQuickTimeImage* image) {
  for (;;) {
    uint32_t needed = 0;
    const char* why = nullptr;
    const PictQuickTimeParse parsed = PictParseQuickTime(
        op.opcode, PictWindowHere(*w), PictWindowAvailable(*w), image, &needed, &why);
    if (parsed == PictQuickTimeParse::kParsed) return PictReason::kNone;
    if (parsed == PictQuickTimeParse::kDamaged) return PictReason::kDamagedOpcodes;
    // A matte is its own compressed image: its bytes are never wanted.
    if (image->matteSize != 0) return PictReason::kQuickTimeMatte;
    if (needed > w->capacity) return PictReason::kTooLarge;
    if (needed <= PictWindowAvailable(*w) || !PictWindowEnsure(w, needed)) {
      return PictReason::kTruncated;
    }
  }
}

bool IdentityMatrix(const PictQuickTimeMatrix& m) {
  return m.a == 0x10000 && m.b == 0 && m.u == 0 && m.c == 0 && m.d == 0x10000 && m.v == 0 &&
         m.tx == 0 && m.ty == 0 && m.w == 0x40000000;
}

// Moves the window to `offset` bytes past the opcode's length word at
// file offset `start`.
PictReason SkipTo(PictByteWindow* w, uint32_t start, uint32_t offset) {
  const uint32_t at = PictWindowOffset(*w) - start;
  if (at > offset) return PictReason::kDamagedOpcodes;
  return PictWindowSkip(w, offset - at) ? PictReason::kNone : PictReason::kTruncated;
}

// A QuickTime opcode: its compressed image planned like a 24-bit map, or
// decoded and drawn. The window ends past the opcode's data.
PictReason QuickTimeOpcode(Pass* pass, PictByteWindow* w, const PictOpcode& op, MapState* state) {
  const uint32_t start = PictWindowOffset(*w);
  PictWindowEnsure(w, w->capacity < kPictRenderWindowBytes ? w->capacity : kPictRenderWindowBytes);
  PictQuickTimeImage image;
  PictReason r = ParseQuickTime(w, op, &image);
  if (r != PictReason::kNone) return r;
  if (image.matteSize != 0) return PictReason::kQuickTimeMatte;
  if (op.opcode == kOpUncompressedQuickTime) {
    // Its image is drawn by the opcodes after it, through the matrix.
    if (!IdentityMatrix(image.matrix)) return PictReason::kQuickTimePlaced;
    return SkipTo(w, start, op.dataBytes);
  }
  if ((r = PictQuickTimeDrawable(image)) != PictReason::kNone) {
    if (r == PictReason::kQuickTimeCodec && pass->plan != nullptr) {
      pass->plan->refusedCodec = image.codec;
    }
    return r;
  }
  PictPixmapSource source{};
  if ((r = PictQuickTimePlace(image, &source)) != PictReason::kNone) return r;
  source.fore = state->fore;
  source.back = state->back;
  source.clip = state->clipped ? &state->clip : nullptr;

  PictRegion mask{};
  const bool masked = image.maskSize != 0;
  if (masked) {
    const uint8_t* bytes = PictWindowHere(*w) + image.maskOffset;
    const uint32_t size = ReadBE16(bytes);
    if (size > kPictRenderRegionRoom) return PictReason::kTooLarge;
    if (pass->canvas != nullptr) {
      // The window moves on while the image is read: the mask is kept apart.
      std::memcpy(pass->maskRoom, bytes, size);
      bytes = pass->maskRoom;
    }
    if (!PictRegionParse(bytes, size, &mask)) return PictReason::kDamagedOpcodes;
    source.mask = &mask;
  }
  const uint32_t rowRoom = PictQuickTimeRowRoom(image);

  if (pass->canvas == nullptr) {
    PictRenderPlan* plan = pass->plan;
    ++plan->pixelOpcodes;
    plan->opaqueAll = false;
    plan->sources |= kSourceDirect;
    if (masked && mask.maxPoints > plan->maskPoints) plan->maskPoints = mask.maxPoints;
    if (rowRoom > plan->rowScratch) plan->rowScratch = rowRoom;
    const auto sw = static_cast<uint32_t>(PictRectWidth(source.source));
    const auto sh = static_cast<uint32_t>(PictRectHeight(source.source));
    const auto dw = static_cast<uint32_t>(PictRectWidth(source.destination));
    const auto dh = static_cast<uint32_t>(PictRectHeight(source.destination));
    if (Greater(sw, dw, plan->xNum, plan->xDen)) {
      plan->xNum = sw;
      plan->xDen = dw;
    }
    if (Greater(sh, dh, plan->yNum, plan->yDen)) {
      plan->yNum = sh;
      plan->yDen = dh;
    }
  } else {
    if (rowRoom > pass->rowRoomBytes) return PictReason::kTooLarge;
    // A table the parser found lies in the window now: it is made the
    // palette before the window moves on.
    const uint8_t* table = nullptr;
    if (image.tableEntries != 0) table = PictWindowHere(*w) + image.tableOffset;
    PictCanvas view = *pass->canvas;
    const int64_t top = static_cast<int64_t>(view.frame.top) + state->originV;
    const int64_t left = static_cast<int64_t>(view.frame.left) + state->originH;
    const int64_t bottom = static_cast<int64_t>(view.frame.bottom) + state->originV;
    const int64_t right = static_cast<int64_t>(view.frame.right) + state->originH;
    if (top < INT16_MIN || left < INT16_MIN || bottom > INT16_MAX || right > INT16_MAX) {
      return PictReason::kBadGeometry;
    }
    view.frame = PictRect{static_cast<int16_t>(top), static_cast<int16_t>(left),
                          static_cast<int16_t>(bottom), static_cast<int16_t>(right)};
    uint8_t* palette = pass->triples;
    if (table != nullptr) {
      PictRawPaletteFromTable(table, image.tableEntries, palette);
    } else if (image.codec == kPictCodecRaw && image.depth == 8) {
      PictRawStandardPalette(palette);
    }
    if ((r = SkipTo(w, start, image.imageOffset)) != PictReason::kNone) return r;
    r = PictQuickTimeDrawImage(w, image, pass->images, &view, source, pass->values,
                               pass->valueCount, pass->rowRoom, pass->rowRoomBytes, palette);
    if (r != PictReason::kNone) return r;
  }
  if ((r = SkipTo(w, start, op.dataBytes)) != PictReason::kNone) return r;
  const PictRect& d = source.destination;
  PictRect& place = state->imagePlace;
  if (!state->afterImage) {
    place = d;
  } else {
    place = PictRect{std::min(place.top, d.top), std::min(place.left, d.left),
                     std::max(place.bottom, d.bottom), std::max(place.right, d.right)};
  }
  state->afterImage = true;
  return PictReason::kNone;
}

int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// An extended header (version -2) gives the frame as a rectangle of pixels
// at its resolution; in points, it takes the place of the frame at the
// picture's start, which some writers leave wrong.
void TakeExtendedFrame(const uint8_t* data, PictRenderPlan* plan) {
  if (ReadBE16(data) != kPictExtendedHeader) return;
  const int64_t hRes = ReadBE32(data + kHeaderResH) & 0xFFFFu;
  const int64_t vRes = ReadBE32(data + kHeaderResV) & 0xFFFFu;
  const PictRect rect = PictReadRect(data + kHeaderRect);
  if (hRes == 0 || vRes == 0 || PictRectWidth(rect) <= 0 || PictRectHeight(rect) <= 0) return;
  const int64_t top = FloorDiv(rect.top * int64_t{kScreenRes}, vRes);
  const int64_t left = FloorDiv(rect.left * int64_t{kScreenRes}, hRes);
  const int64_t bottom = -FloorDiv(-rect.bottom * int64_t{kScreenRes}, vRes);
  const int64_t right = -FloorDiv(-rect.right * int64_t{kScreenRes}, hRes);
  if (bottom <= top || right <= left) return;
  plan->frame = PictRect{static_cast<int16_t>(top), static_cast<int16_t>(left),
                         static_cast<int16_t>(bottom), static_cast<int16_t>(right)};
  plan->extendedFrame = true;
}

// Everything one pass does from the size word to the end of the picture.
PictReason Walk(Pass* pass, PictByteWindow* w, uint32_t start, PictRect* firstDestination) {
  if (PictWindowOffset(*w) < start && !PictWindowSkip(w, start - PictWindowOffset(*w))) {
    return PictReason::kTruncated;
  }
  PictWalk walk;
  PictReason r = PictWalkBegin(&walk, w, start);
  if (r != PictReason::kNone) return r;
  PictRenderPlan* plan = pass->plan;
  if (plan != nullptr) {
    plan->frame = walk.frame;
  }
  MapState state{kBlackRgb, kWhiteRgb, 0, 0, false, PictRegion{}, false, PictRect{0, 0, 0, 0}};
  if (pass->drawing != nullptr) DrawStateReset(pass->drawing, walk.version);
  for (;;) {
    PictOpcode op;
    if ((r = PictWalkNext(&walk, &op)) != PictReason::kNone) return r;
    switch (op.info.data) {
      case PictOpData::kEnd:
        return PictReason::kNone;
      case PictOpData::kPixels:
        r = PixelOpcode(pass, w, op, walk.version, state,
                        plan != nullptr && plan->pixelOpcodes == 0 ? firstDestination : nullptr);
        if (r != PictReason::kNone) return r;
        state.afterImage = false;
        continue;  // the rows were read: nothing to skip
      case PictOpData::kRegion:
        if (op.opcode == kOpClipRegion &&
            (r = TakeClip(pass, w, op, &state)) != PictReason::kNone) {
          return r;
        }
        break;
      case PictOpData::kFixed:
        if ((r = TakeFixed(w, op, &state)) != PictReason::kNone) return r;
        break;
      case PictOpData::kHeader:
        if (plan != nullptr) {
          if (!PictWindowEnsure(w, op.dataBytes)) return PictReason::kTruncated;
          TakeExtendedFrame(PictWindowHere(*w), plan);
        }
        break;
      case PictOpData::kLongLength:
        if (op.opcode == kOpCompressedQuickTime || op.opcode == kOpUncompressedQuickTime) {
          if (walk.version != 2) break;
          if ((r = QuickTimeOpcode(pass, w, op, &state)) != PictReason::kNone) return r;
          continue;  // the data was read
        }
        break;
      default:
        break;
    }
    if (Draws(op.opcode)) state.afterImage = false;
    if (DrawPlays(op.opcode, walk.version)) {
      if (plan != nullptr) {
        PlanDrawing(pass, w, op);
      } else if (pass->drawing != nullptr) {
        // The drawing stage plays the opcode and steps past its data.
        const DrawTarget target{pass->canvas, pass->glyphs};
        if ((r = DrawOpcode(pass->drawing, &walk, op, target)) != PictReason::kNone) return r;
        continue;
      }
    }
    if ((r = PictWalkSkip(&walk, op)) != PictReason::kNone) return r;
  }
}

uint16_t Resolution(uint32_t frameRes, uint32_t num, uint32_t den) {
  const uint64_t res = (static_cast<uint64_t>(frameRes) * num + den / 2) / den;
  return res > kLargestRes ? kLargestRes : static_cast<uint16_t>(res);
}

// The colour form of the canvas from the sources the plan saw. Drawing
// keeps a bilevel canvas when it is black and white, and otherwise needs
// a direct one: its colours, inversions and modes are not a palette's.
void ChooseFormat(PictRenderPlan* plan) {
  if (plan->drawingOpcodes > 0) {
    const bool bilevel =
        (plan->sources & ~kSourceBilevel) == 0 && !plan->colouredBits && !plan->drawingColours;
    plan->format = bilevel ? kPictCanvasBilevel : kPictCanvasRgb;
    plan->depth = bilevel ? 1 : 24;
    return;
  }
  if (plan->sources == kSourceBilevel && !plan->colouredBits) {
    plan->format = kPictCanvasBilevel;
    plan->depth = 1;
    return;
  }
  if (plan->sources == kSourceIndexed && !plan->tablesDiffer && !plan->indexedModes) {
    uint32_t white = plan->paletteEntries;
    for (uint32_t i = 0; i < plan->paletteEntries; ++i) {
      const uint8_t* e = plan->palette + 3 * i;
      if (e[0] == 255 && e[1] == 255 && e[2] == 255) {
        white = i;
        break;
      }
    }
    if (white < 256) {
      if (white == plan->paletteEntries) {
        // The frame's white needs an entry of its own.
        std::memset(plan->palette + 3 * white, 255, 3);
        ++plan->paletteEntries;
      }
      plan->format = kPictCanvasIndexed;
      plan->whiteIndex = static_cast<uint8_t>(white);
      plan->depth = plan->indexedDepth <= 4 && plan->paletteEntries <= 16 ? 4 : 8;
      return;
    }
  }
  plan->format = kPictCanvasRgb;
  plan->depth = 24;
}

}  // namespace

PictReason PictPlanPicture(PictByteWindow* window, uint32_t start, PictRenderPlan* plan) {
  *plan = PictRenderPlan{};
  plan->xNum = plan->xDen = plan->yNum = plan->yDen = 1;
  plan->opaqueAll = true;
  Pass pass{};
  pass.plan = plan;
  DrawBudgetReset(&pass.budget);
  PictRect first{0, 0, 0, 0};
  plan->reason = Walk(&pass, window, start, &first);
  if (plan->reason != PictReason::kNone) return plan->reason;
  if (plan->pixelOpcodes == 0 && plan->drawingOpcodes == 0) {
    return plan->reason = PictReason::kNoPixels;
  }

  PictRect& frame = plan->frame;
  if (plan->pixelOpcodes == 1 && plan->drawingOpcodes == 0 && first.top == frame.top &&
      first.left == frame.left && first.bottom == frame.bottom && first.right < frame.right &&
      static_cast<uint32_t>(frame.right - first.right) <= kWritersRounding) {
    frame.right = first.right;
  }
  const int32_t fw = PictRectWidth(frame);
  const int32_t fh = PictRectHeight(frame);
  if (fw <= 0 || fh <= 0) return plan->reason = PictReason::kBadGeometry;
  const uint64_t width = (static_cast<uint64_t>(fw) * plan->xNum + plan->xDen - 1) / plan->xDen;
  const uint64_t height = (static_cast<uint64_t>(fh) * plan->yNum + plan->yDen - 1) / plan->yDen;
  ChooseFormat(plan);
  if (width > static_cast<uint64_t>(kPictCanvasMaxSide) ||
      height > static_cast<uint64_t>(kPictCanvasMaxSide)) {
    return plan->reason = PictReason::kTooLarge;
  }
  plan->width = static_cast<int32_t>(width);
  plan->height = static_cast<int32_t>(height);
  if (!PictCanvasBytes(plan->format, plan->width, plan->height, &plan->canvasBytes)) {
    return plan->reason = PictReason::kTooLarge;
  }
  // Drawing that would take far longer than any real picture's is refused
  // before anything is drawn.
  plan->drawingWork = DrawBudgetWork(pass.budget, plan->xNum, plan->xDen, plan->yNum, plan->yDen);
  if (plan->drawingWork > DrawBudgetLimit(width * height)) {
    return plan->reason = PictReason::kTooMuchDrawing;
  }
  plan->covered = plan->opaqueAll && plan->drawingOpcodes == 0 && CoversFrame(*plan, frame);
  plan->xRes = Resolution(kScreenRes, plan->xNum, plan->xDen);
  plan->yRes = Resolution(kScreenRes, plan->yNum, plan->yDen);

  PictRegion clip{nullptr, 0, PictRect{0, 0, 0, 0}, plan->clipPoints < 2 ? 2 : plan->clipPoints};
  PictRegion mask{nullptr, 0, PictRect{0, 0, 0, 0}, plan->maskPoints < 2 ? 2 : plan->maskPoints};
  PictPixmapSource sizes{};
  sizes.clip = &clip;
  sizes.mask = &mask;
  uint64_t scratch = 4ull * PictPixmapDrawScratch(sizes) + 2ull * kPictRenderRegionRoom +
                     2ull * 768 + plan->rowScratch + PictCanvasRowBytes(plan->format, plan->width);
  if (plan->drawingOpcodes > 0) scratch += sizeof(DrawState) + alignof(DrawState);
  if (scratch > UINT32_MAX / 2) return plan->reason = PictReason::kTooLarge;
  plan->scratchBytes = static_cast<uint32_t>(scratch);
  return plan->reason;
}

bool PictCanvasFromPlan(const PictRenderPlan& plan, uint8_t* pixels, const uint8_t* palette,
                        PictCanvas* canvas, bool bottomUp) {
  if (plan.reason != PictReason::kNone) return false;
  *canvas = PictCanvas{};
  canvas->pixels = pixels;
  canvas->format = plan.format;
  canvas->width = plan.width;
  canvas->height = plan.height;
  canvas->frame = plan.frame;
  canvas->xNum = plan.xNum;
  canvas->xDen = plan.xDen;
  canvas->yNum = plan.yNum;
  canvas->yDen = plan.yDen;
  canvas->bottomUp = bottomUp;
  if (plan.format == kPictCanvasIndexed) {
    canvas->palette = palette;
    canvas->paletteEntries = plan.paletteEntries;
    canvas->whiteIndex = plan.whiteIndex;
  }
  return PictCanvasInit(canvas, plan.canvasBytes, !plan.covered);
}

PictReason PictRenderPicture(PictByteWindow* window, uint32_t start, const PictRenderPlan* plan,
                             PictCanvas* canvas, uint8_t* scratch, uint32_t scratchBytes,
                             const GlyphSource* glyphs, const PictImageDecoder* images) {
  if (plan == nullptr || plan->reason != PictReason::kNone || canvas == nullptr ||
      scratch == nullptr || scratchBytes < plan->scratchBytes ||
      (reinterpret_cast<uintptr_t>(scratch) & 3u) != 0) {
    return PictReason::kBadGeometry;
  }
  Pass pass{};
  pass.follow = plan;
  pass.canvas = canvas;
  pass.images = images;
  // Values first (aligned), then the two region rooms, planes and triples,
  // and the rows.
  PictRegion clip{nullptr, 0, PictRect{0, 0, 0, 0}, plan->clipPoints < 2 ? 2 : plan->clipPoints};
  PictRegion mask{nullptr, 0, PictRect{0, 0, 0, 0}, plan->maskPoints < 2 ? 2 : plan->maskPoints};
  PictPixmapSource sizes{};
  sizes.clip = &clip;
  sizes.mask = &mask;
  pass.valueCount = PictPixmapDrawScratch(sizes);
  pass.values = reinterpret_cast<int32_t*>(scratch);
  uint8_t* next = scratch + 4ull * pass.valueCount;
  pass.clipRoom = next;
  next += kPictRenderRegionRoom;
  pass.maskRoom = next;
  next += kPictRenderRegionRoom;
  pass.planes = next;
  next += 768;
  pass.triples = next;
  next += 768;
  pass.rowRoom = next;
  pass.rowRoomBytes = plan->rowScratch;
  next += plan->rowScratch;
  pass.runRow = next;
  pass.runRowBytes = PictCanvasRowBytes(plan->format, plan->width);
  next += pass.runRowBytes;
  if (plan->drawingOpcodes > 0) {
    // The drawing state lives in the scratch too, at its own alignment.
    const uintptr_t at = reinterpret_cast<uintptr_t>(next);
    const uintptr_t aligned = (at + alignof(DrawState) - 1) & ~uintptr_t{alignof(DrawState) - 1};
    pass.drawing = reinterpret_cast<DrawState*>(aligned);
    pass.glyphs = glyphs;
  }
  return Walk(&pass, window, start, nullptr);
}
