

/*
 * Plays one picture opcode at a time: state opcodes change the DrawState, and shape, line and text
 * opcodes draw with it. DrawOpcode builds a Player for the call, with the canvas frame moved by
 * the origin and the bounds cut to the clip, then hands over to PlayShape or PlayState. Drawing
 * goes through a Painter, whose ink or tile comes from the state, and a SpanSink, through which
 * the shape code sends spans that end up as canvas pixels. The DrawState must live from opcode to
 * opcode, since it carries the pen, colours, patterns, last shapes, ink cache and scratch rows.
 * Opcode data is read from the walk's window before the walk steps past it.
 */
#include "pict/render/draw_opcode.h"

#include <algorithm>
#include <cstring>

#include "pict/common/big_endian.h"
#include "pict/render/pattern_pixpat.h"
#include "pict/render/shape_arc.h"
#include "pict/render/shape_line.h"
#include "pict/render/shape_oval.h"
#include "pict/render/shape_poly.h"
#include "pict/render/shape_rect.h"
#include "pict/render/text_draw.h"
#include "pict/render/text_font.h"

namespace {

enum : uint16_t {
  kOpClip = 0x01,
  kOpBkPat = 0x02,
  kOpTxFont = 0x03,
  kOpTxFace = 0x04,
  kOpTxMode = 0x05,
  kOpPnSize = 0x07,
  kOpPnMode = 0x08,
  kOpPnPat = 0x09,
  kOpFillPat = 0x0A,
  kOpOvSize = 0x0B,
  kOpOrigin = 0x0C,
  kOpTxSize = 0x0D,
  kOpFgColor = 0x0E,
  kOpBkColor = 0x0F,
  kOpBkPixPat = 0x12,
  kOpPnPixPat = 0x13,
  kOpFillPixPat = 0x14,
  kOpRgbFgCol = 0x1A,
  kOpRgbBkCol = 0x1B,
  kOpLine = 0x20,
  kOpLineFrom = 0x21,
  kOpShortLine = 0x22,
  kOpShortLineFrom = 0x23,
  kOpLongText = 0x28,
  kOpDhText = 0x29,
  kOpDvText = 0x2A,
  kOpDhDvText = 0x2B,
  kOpFontName = 0x2C,
  kOpFirstShape = 0x30,  // rectangles; then round rectangles, ovals, arcs, polygons, regions
  kOpLastShape = 0x8F,
  kOpCommentShort = 0xA0,
  kOpCommentLong = 0xA1,
};

// The shape families, by the opcode's high nibble less 3; within a
// family +0..+4 are the verbs of the shape with its data, +8..+12 the
// same verbs on the family's last shape, 5..7 and 13..15 are reserved.
enum Family { kRect = 0, kRoundRect = 1, kOval = 2, kArc = 3, kPoly = 4, kRegion = 5 };
// The values are the low three bits of a shape opcode, so PlayShape casts straight to them. Its
// test for reserved verbs needs kFill to stay the highest.
enum Verb { kFrame = 0, kPaint = 1, kErase = 2, kInvert = 3, kFill = 4 };

// The cast through int16_t carries the sign: bytes FF FE give -2, not 65534.
int16_t Signed16(const uint8_t* p) {
  return static_cast<int16_t>(ReadBE16(p));
}

// A coordinate moved by a relative opcode. Pictures move the pen, the text
// location and the origin by small steps, but a long file of them must not
// run a sum past 32 bits: held within +-2^30, far beyond any point a
// picture draws (the origin beyond 16-bit coordinates refuses the picture).
int32_t Moved(int32_t at, int32_t by) {
  // The sum is made in 64 bits and then limited, so it cannot overflow even when both arguments
  // are large.
  constexpr int64_t kFar = int64_t{1} << 30;
  return static_cast<int32_t>(std::max(-kFar, std::min(kFar, int64_t{at} + by)));
}

// Takes three 16-bit big-endian components and keeps the high byte of each: 80 FF becomes 0x80.
PictRgb Rgb48(const uint8_t* p) {
  return PictRgb{p[0], p[2], p[4]};
}  // high bytes

// Sends a shape's spans, in the picture's current coordinates, to the
// canvas: each point row to the canvas rows it covers, cut by the clip.
struct Painter {
  PictCanvas* canvas;  // frame moved by the origin
  PictRegionCursor* clip;
  int32_t* clipSpans;
  PictInk ink;
  const PixPatTile* tile;   // set: paint the tile instead of the ink
  bool unit;                // one canvas pixel per point
  PictRgbInkRows* rgbRows;  // unit and a direct canvas: these paint the ink
  RgbSpanTarget direct;     // SinkFor: the direct path's canvas
};

// The tile is tested first because SetPaint may set rgbRows even when there is a tile.
// PictPaintRgbRun needs one column per point and a span inside the canvas: rgbRows is set only at
// unit scale, and PaintSpan has already limited the span.
void PaintCanvasSpan(Painter& p, int32_t cy, int32_t x0, int32_t x1) {
  if (p.tile != nullptr) {
    PatternPaintTileSpan(p.canvas, cy, x0, x1, p.tile);
  } else if (p.rgbRows != nullptr) {
    PictPaintRgbRun(p.canvas, cy, x0, x1, p.rgbRows);
  } else {
    PictPaintSpan(p.canvas, cy, x0, x1, &p.ink);
  }
}

// A null clip means that the region is no more than its bounds, or that there is none; the
// Player's bounds, which the shape code receives, then do all the cutting. Otherwise the row's
// clip spans are fetched into the state's scratch and the span is painted once for each overlap.
void PaintClipped(Painter& p, int32_t cy, int32_t cx0, int32_t cx1) {
  if (p.clip == nullptr) {
    PaintCanvasSpan(p, cy, cx0, cx1);
    return;
  }
  const uint32_t n = PictCanvasClipSpans(p.canvas, p.clip, cy, p.clipSpans);
  for (uint32_t i = 0; i + 1 < n; i += 2) {
    const int32_t x0 = std::max(p.clipSpans[i], cx0);
    const int32_t x1 = std::min(p.clipSpans[i + 1], cx1);
    if (x0 < x1) PaintCanvasSpan(p, cy, x0, x1);
  }
}

// The SpanSink callback: turns a span of one point row into canvas pixels. Spans may reach past
// the canvas, so both ways limit the columns before narrowing to 32 bits. At scale 1 it only
// subtracts the frame's corner: with frame.left 10, a span from 5 to 14 becomes columns 0 to 4.
void PaintSpan(void* context, int32_t py, int32_t px0, int32_t px1) {
  Painter& p = *static_cast<Painter*>(context);
  PictCanvas* c = p.canvas;
  if (p.unit) {
    const int64_t cy = int64_t{py} - c->frame.top;
    const int64_t cx0 = std::max<int64_t>(0, int64_t{px0} - c->frame.left);
    const int64_t cx1 = std::min<int64_t>(c->width, int64_t{px1} - c->frame.left);
    if (cy < 0 || cy >= c->height || cx0 >= cx1) return;
    PaintClipped(p, static_cast<int32_t>(cy), static_cast<int32_t>(cx0), static_cast<int32_t>(cx1));
    return;
  }
  // The exact column is limited here rather than by PictCanvasColumn, so that the arithmetic stays
  // in 64 bits until the span is known not to be empty.
  const int64_t cx0 = std::max<int64_t>(0, PictCanvasColumnExact(c, px0));
  const int64_t cx1 = std::min<int64_t>(c->width, PictCanvasColumnExact(c, px1));
  if (cx0 >= cx1) return;
  // A point row may cover several canvas rows: at two rows a point with frame.top 0, py 3 paints
  // rows 6 and 7. PictCanvasRow limits to the canvas, so a point row outside it gives an empty
  // loop.
  const int32_t cyEnd = PictCanvasRow(c, py + 1);
  for (int32_t cy = PictCanvasRow(c, py); cy < cyEnd; ++cy) {
    PaintClipped(p, cy, static_cast<int32_t>(cx0), static_cast<int32_t>(cx1));
  }
}

// The sink for a painter: the direct path when it applies, else the
// general one.
SpanSink SinkFor(Painter& p) {
  // The direct target gets no clip cursor and no tile, so it may be used only when neither is
  // needed. The sink keeps pointers to the painter and to its `direct` member: the painter must
  // stay where it is until drawing ends, which is why callers store it in a local before calling
  // this.
  if (p.unit && p.clip == nullptr && p.rgbRows != nullptr && p.tile == nullptr) {
    p.direct = RgbSpanTargetFor(p.canvas, p.rgbRows);
    return SpanSink{&p, PaintSpan, &p.direct};
  }
  return SpanSink{&p, PaintSpan};
}

// What one opcode needs while it plays. DrawOpcode makes it afresh each time, so an origin or clip
// set by one opcode takes effect from the next, and the clip cursor starts again at the region's
// top.
struct Player {
  DrawState* state;
  PictCanvas canvas;  // moved by the origin
  const DrawTarget* target;
  ShapeRect bounds;  // what may be drawn, current coordinates
  PictRegionCursor clipCursor;
  bool hasClipCursor;
};

// Whether two inks paint a direct canvas alike: a colour that the ink's
// mode and pattern never put is not compared (an erase with a plain
// pattern puts only the back colour, so a new fore colour keeps its rows).
bool SameInk(const PictInk& a, const PictInk& b) {
  if (std::memcmp(a.pattern, b.pattern, sizeof a.pattern) != 0 || a.operation != b.operation ||
      a.solid != b.solid) {
    return false;
  }
  const uint8_t op = a.operation;
  // Copy puts fore for 1 bits and back for 0 bits, or puts only fore, bic puts only back, and xor
  // puts neither. Solid 1 means no 0 bits and solid 2 no 1 bits, which rules out the matching
  // colour. Looking at `a` alone is enough, since pattern, operation and solid are equal by now.
  const bool foreUsed = (op == kPictOpCopy || op == kPictOpOr) && a.solid != 2;
  const bool backUsed = (op == kPictOpCopy && a.solid != 1) || (op == kPictOpBic && a.solid != 2);
  return (!foreUsed || a.fore == b.fore) && (!backUsed || a.back == b.back);
}

// Finds or makes the prepared rows for an ink, so that repeated drawing with the same paint keeps
// the rows already built. A miss fills the slot at inkNext, and a full cache is overwritten in
// turn, by order of filling and not of use. The pointer holds its ink only until a later miss
// reuses the slot, so a painter should not be kept across opcodes.
PictRgbInkRows* RgbRowsFor(DrawState* s, const PictInk& ink) {
  for (uint32_t i = 0; i < s->inkCount; ++i) {
    if (SameInk(s->inks[i].ink, ink)) return &s->inks[i];
  }
  PictRgbInkRows* rows = &s->inks[s->inkNext];
  s->inkNext = (s->inkNext + 1) % DrawState::kInkCache;
  if (s->inkCount < DrawState::kInkCache) ++s->inkCount;
  PictRgbInkRowsFrom(&ink, rows);
  return rows;
}

// Resolves a pattern, colours and mode for this canvas and picks how the spans will be painted.
// `tile` is kept as a pointer, so it must outlive the painter; null means the ink is used.
void SetPaint(Player& pl, Painter* p, const uint8_t pattern[8], PictRgb fore, PictRgb back,
              uint16_t mode, const PixPatTile* tile) {
  PictPaint paint;
  std::memcpy(paint.pattern, pattern, 8);
  paint.fore = fore;
  paint.back = back;
  paint.mode = mode;
  PictInkFromPaint(&pl.canvas, &paint, &p->ink);
  p->tile = tile;
  const PictCanvas& c = pl.canvas;
  // Comparing numerator with denominator finds scale 1 without dividing, so 3/3 counts as well as
  // 1/1. Both axes must match.
  p->unit = c.xNum == c.xDen && c.yNum == c.yDen;
  p->rgbRows = p->unit && c.format == kPictCanvasRgb ? RgbRowsFor(pl.state, p->ink) : nullptr;
}

// Chooses the paint for a verb. Frame and paint take the pen's pattern and mode; erase and fill
// use their own pattern and always patCopy, whatever the pen mode is. The clip pointer leads into
// `pl`, which must therefore outlive the painter.
Painter PainterFor(Player& pl, Verb verb) {
  DrawState& s = *pl.state;
  Painter p{};
  p.canvas = &pl.canvas;
  p.clip = pl.hasClipCursor ? &pl.clipCursor : nullptr;
  p.clipSpans = s.clipSpans;
  switch (verb) {
    case kFrame:
    case kPaint:
      SetPaint(pl, &p, s.penPattern.rows, s.fore, s.back, s.penMode,
               s.penHasTile ? &s.penTile : nullptr);
      break;
    case kErase:
      SetPaint(pl, &p, s.backPattern.rows, s.fore, s.back, kPictModePatCopy,
               s.backHasTile ? &s.backTile : nullptr);
      break;
    case kFill:
      SetPaint(pl, &p, s.fillPattern.rows, s.fore, s.back, kPictModePatCopy,
               s.fillHasTile ? &s.fillTile : nullptr);
      break;
    case kInvert:
      // Xor puts neither colour, so the black and white given here have no effect on the result;
      // no tile is passed, since an invert must not paint one.
      SetPaint(pl, &p, kPatternBlack.rows, PictRgb{0, 0, 0}, PictRgb{255, 255, 255},
               kPictModePatXor, nullptr);
      break;
  }
  return p;
}

// The stored order is the file's (top, left, bottom, right), while ShapeRect starts with left: 10,
// 20, 30, 40 becomes left 20, top 10, right 40, bottom 30.
ShapeRect RectFrom(const int32_t r[4]) {
  return ShapeRect{r[1], r[0], r[3], r[2]};
}

void StoreRect(int32_t r[4], const uint8_t* p) {
  for (int i = 0; i < 4; ++i) r[i] = Signed16(p + 2 * i);
}

// Makes the window hold the opcode's data and points at it without stepping past it. The caller
// must read or copy what it needs and then call PictWalkSkip. On failure *data is left as it was.
PictReason Take(PictWalk* walk, const PictOpcode& op, const uint8_t** data) {
  if (!PictWindowEnsure(walk->window, op.dataBytes)) return PictReason::kTruncated;
  *data = PictWindowHere(*walk->window);
  return PictReason::kNone;
}

// Spans of `a` less `b`, both increasing pairs; out holds na + nb values.
uint32_t SubtractSpans(const int32_t* a, uint32_t na, const int32_t* b, uint32_t nb, int32_t* out) {
  // For a = [0, 4) [6, 10) and b = [2, 8) this writes [0, 2) [8, 10): the first pass emits 0 to 2
  // and moves `from` to 8, past its end; the second starts at 6, is pushed to 8 and emits the
  // rest.
  uint32_t n = 0;
  uint32_t j = 0;
  for (uint32_t i = 0; i + 1 < na; i += 2) {
    int32_t from = a[i];
    const int32_t to = a[i + 1];
    while (j + 1 < nb && b[j + 1] <= from) j += 2;
    // Walks with k and leaves j alone, because a span of `b` that reaches past this span of `a`
    // may also cut the next one.
    for (uint32_t k = j; k + 1 < nb && b[k] < to && from < to; k += 2) {
      if (b[k] > from) {
        out[n++] = from;
        out[n++] = b[k];
      }
      from = std::max(from, b[k + 1]);
    }
    if (from < to) {
      out[n++] = from;
      out[n++] = to;
    }
  }
  return n;
}

// Shrinks every span by `by` at both ends in place, dropping those left
// empty.
uint32_t ShrinkSpans(int32_t* spans, uint32_t count, int32_t by) {
  // Writing in place works because n never passes i. With `by` 2, [0, 5) becomes [2, 3) and [0, 4)
  // is dropped, as both ends meet at 2.
  uint32_t n = 0;
  for (uint32_t i = 0; i + 1 < count; i += 2) {
    const int64_t x0 = int64_t{spans[i]} + by;
    const int64_t x1 = int64_t{spans[i + 1]} - by;
    if (x0 < x1) {
      spans[n++] = static_cast<int32_t>(x0);
      spans[n++] = static_cast<int32_t>(x1);
    }
  }
  return n;
}

// Cuts the columns to the bounds but not the row: callers loop only over rows inside them.
void EmitSpans(const int32_t* spans, uint32_t n, int32_t y, const ShapeRect& bounds,
               const SpanSink& sink) {
  for (uint32_t i = 0; i + 1 < n; i += 2) {
    const int32_t x0 = std::max(spans[i], bounds.left);
    const int32_t x1 = std::min(spans[i + 1], bounds.right);
    if (x0 < x1) SpanSinkSend(sink, y, x0, x1);
  }
}

PictReason PaintRegion(Player& pl, const PictRegion& region, const SpanSink& sink) {
  DrawState& s = *pl.state;
  PictRegionCursor cursor;
  if (!PictRegionCursorStart(&cursor, &region, s.shapeCursorRoom,
                             sizeof s.shapeCursorRoom / sizeof s.shapeCursorRoom[0])) {
    return PictReason::kTooLarge;
  }
  // Rows outside either the region or the drawable bounds are not visited; if the two do not meet,
  // the loop does not run. Rows go upwards, the order in which a cursor walks fastest.
  const int32_t first = std::max<int32_t>(region.bounds.top, pl.bounds.top);
  const int32_t end = std::min<int32_t>(region.bounds.bottom, pl.bounds.bottom);
  for (int32_t y = first; y < end; ++y) {
    EmitSpans(s.shapeSpans, PictRegionRow(&cursor, y, s.shapeSpans), y, pl.bounds, sink);
  }
  return PictReason::kNone;
}

// A framed region: its pixels that have a pixel outside it within the
// pen's width across or its height down, that is the region less the
// region shrunk by the pen (as a framed rectangle is the rectangle less
// its inset). The rows within the pen's height of the row drawn are kept
// in a ring.
PictReason FrameRegion(Player& pl, const PictRegion& region, const SpanSink& sink) {
  DrawState& s = *pl.state;
  const int32_t pw = s.penWidth;
  const int32_t ph = s.penHeight;
  if (pw <= 0 || ph <= 0) return PictReason::kNone;
  const int64_t width = int64_t{region.bounds.right} - region.bounds.left;
  const int64_t height = int64_t{region.bounds.bottom} - region.bounds.top;
  // A pen of at least half the width or height leaves nothing after shrinking from both sides, so
  // the frame is the whole region: a region 6 wide with a pen 3 wide is simply painted.
  if (2 * int64_t{pw} >= width || 2 * int64_t{ph} >= height) return PaintRegion(pl, region, sink);
  // One slot for the row drawn and one for each row within the pen's height above and below: a pen
  // 2 high needs 5.
  const uint32_t slots = 2 * static_cast<uint32_t>(ph) + 1;
  const uint32_t room = region.maxPoints;
  if (uint64_t{slots} * room > kDrawFrameRegionValues) return PictReason::kTooLarge;
  PictRegionCursor cursor;
  if (!PictRegionCursorStart(&cursor, &region, s.shapeCursorRoom,
                             sizeof s.shapeCursorRoom / sizeof s.shapeCursorRoom[0])) {
    return PictReason::kTooLarge;
  }
  // Slot k holds a row at frameRows[k * room], its value count in
  // frameRowCounts[k].
  uint32_t* slotCount = s.frameRowCounts;
  const int32_t first = std::max<int32_t>(region.bounds.top, pl.bounds.top);
  const int32_t end = std::min<int32_t>(region.bounds.bottom, pl.bounds.bottom);
  if (first >= end) return PictReason::kNone;
  // The scratch row is split into three: the running intersection, the next shrunk row, and the
  // output of the intersection and later of the subtraction, neither of which writes over its
  // inputs.
  const uint32_t part = 2 * room + 2;
  int32_t* eroded = s.shapeSpans;
  int32_t* other = s.shapeSpans + part;
  int32_t* both = s.shapeSpans + 2 * part;
  // Set so that the first pass loads a full ring: with first 10 and a pen 1 high it starts at 8
  // and loads rows 9, 10 and 11. Each later pass loads one row.
  int32_t fetched = first - ph - 1;  // last row in the ring
  auto slotOf = [&](int32_t y) {
    // Rows can be negative and % then gives a negative remainder, so `slots` is added before the
    // second %. With 5 slots, row -1 goes to slot 4. Any run of `slots` successive rows gets
    // distinct slots, so loading a row replaces only one that is no longer needed.
    return static_cast<uint32_t>(((int64_t{y} % slots) + slots) % slots);
  };
  for (int32_t y = first; y < end; ++y) {
    while (fetched < y + ph) {
      ++fetched;
      const uint32_t k = slotOf(fetched);
      int32_t* row = s.frameRows + size_t{k} * room;
      // Rows above and below the region count as empty. They empty the intersection for rows near
      // the top and bottom, which are then painted whole.
      const bool inside = fetched >= region.bounds.top && fetched < region.bounds.bottom;
      slotCount[k] = inside ? PictRegionRow(&cursor, fetched, row) : 0;
    }
    // Shrunk rows y - ph .. y + ph, intersected.
    uint32_t n = slotCount[slotOf(y - ph)];
    // The row is copied before it is shrunk, because the ring must keep it unshrunk for the
    // following rows and for the subtraction below.
    std::memcpy(eroded, s.frameRows + size_t{slotOf(y - ph)} * room, n * sizeof(int32_t));
    n = ShrinkSpans(eroded, n, pw);
    // Stops early once nothing is left, since further intersections cannot bring anything back.
    for (int32_t d = -ph + 1; d <= ph && n > 0; ++d) {
      const uint32_t k = slotOf(y + d);
      uint32_t m = slotCount[k];
      std::memcpy(other, s.frameRows + size_t{k} * room, m * sizeof(int32_t));
      m = ShrinkSpans(other, m, pw);
      n = PictIntersectSpans(eroded, n, other, m, both);
      std::memcpy(eroded, both, n * sizeof(int32_t));
    }
    const uint32_t k = slotOf(y);
    // Takes the shrunk part out of the full row. For a 10 by 10 square at 0 and a 2 by 2 pen, row
    // 5 loses [2, 8) and keeps [0, 2) and [8, 10); row 1 reaches row -1, so nothing is taken out
    // and [0, 10) is painted.
    const uint32_t f = SubtractSpans(s.frameRows + size_t{k} * room, slotCount[k], eroded, n, both);
    EmitSpans(both, f, y, pl.bounds, sink);
  }
  return PictReason::kNone;
}

// Draws the family's last shape from the state, so an opcode with data and a "same" opcode run the
// same code. Paint, erase, invert and fill share one geometry; they differ only in the paint
// already bound to the sink.
PictReason DrawShape(Player& pl, Family family, Verb verb, const SpanSink& sink) {
  DrawState& s = *pl.state;
  const ShapeRect& b = pl.bounds;
  switch (family) {
    case kRect:
      if (verb == kFrame) {
        ShapeFrameRect(RectFrom(s.lastRect), s.penWidth, s.penHeight, b, sink);
      } else {
        ShapePaintRect(RectFrom(s.lastRect), b, sink);
      }
      return PictReason::kNone;
    case kRoundRect:
      if (verb == kFrame) {
        ShapeFrameRoundRect(RectFrom(s.lastRoundRect), s.ovalWidth, s.ovalHeight, s.penWidth,
                            s.penHeight, b, sink);
      } else {
        ShapePaintRoundRect(RectFrom(s.lastRoundRect), s.ovalWidth, s.ovalHeight, b, sink);
      }
      return PictReason::kNone;
    case kOval:
      if (verb == kFrame) {
        ShapeFrameOval(RectFrom(s.lastOval), s.penWidth, s.penHeight, b, sink);
      } else {
        ShapePaintOval(RectFrom(s.lastOval), b, sink);
      }
      return PictReason::kNone;
    case kArc:
      if (verb == kFrame) {
        ShapeFrameArc(RectFrom(s.lastArc), s.lastArcStart, s.lastArcExtent, s.penWidth, s.penHeight,
                      b, sink);
      } else {
        ShapePaintArc(RectFrom(s.lastArc), s.lastArcStart, s.lastArcExtent, b, sink);
      }
      return PictReason::kNone;
    case kPoly: {
      // Points start after 10 bytes and take 4 bytes each, so 18 bytes hold two points. Anything
      // shorter than those 10 bytes draws nothing, which also keeps the subtraction below from
      // wrapping.
      if (s.lastPolyBytes < 10) return PictReason::kNone;
      const PolyPoints points{s.lastPoly + 10, (s.lastPolyBytes - 10) / 4, 0, 0};
      if (verb == kFrame) {
        // The outline as drawn: a line from each point to the next, not
        // closed unless the last point is the first.
        for (uint32_t i = 0; i + 1 < points.count; ++i) {
          const ShapePoint a = PolyPoint(points, i);
          const ShapePoint c = PolyPoint(points, i + 1);
          ShapeLine(a.h, a.v, c.h, c.v, s.penWidth, s.penHeight, b, sink);
        }
        return PictReason::kNone;
      }
      ShapePaintPoly(points, b, s.polyRoom, sizeof s.polyRoom / sizeof s.polyRoom[0], sink);
      return PictReason::kNone;
    }
    case kRegion: {
      // No region stored: a "same" opcode then draws nothing and is not an error.
      if (s.lastRegionBytes == 0) return PictReason::kNone;
      PictRegion region;
      if (!PictRegionParse(s.lastRegion, s.lastRegionBytes, &region)) {
        return PictReason::kDamagedOpcodes;
      }
      return verb == kFrame ? FrameRegion(pl, region, sink) : PaintRegion(pl, region, sink);
    }
  }
  return PictReason::kNone;
}

// Splits the opcode into family, "same" flag and verb. For 0x59, (0x59 - 0x30) >> 4 is 2, an oval,
// and the low digit 9 means the same shape with verb 1, paint. New data replaces the family's last
// shape before drawing, so later "same" opcodes find it.
PictReason PlayShape(Player& pl, PictWalk* walk, const PictOpcode& op) {
  DrawState& s = *pl.state;
  const auto family = static_cast<Family>((op.opcode - kOpFirstShape) >> 4);
  const uint32_t low = op.opcode & 0x0F;
  const bool same = low >= 8;
  const uint32_t verb = low & 7;
  if (verb > kFill) return PictWalkSkip(walk, op);  // reserved: data as the family's
  if (!same) {
    const uint8_t* p = nullptr;
    PictReason r = Take(walk, op, &p);
    if (r != PictReason::kNone) return r;
    switch (family) {
      case kRect:
        StoreRect(s.lastRect, p);
        break;
      case kRoundRect:
        StoreRect(s.lastRoundRect, p);
        break;
      case kOval:
        StoreRect(s.lastOval, p);
        break;
      case kArc:
        StoreRect(s.lastArc, p);
        s.lastArcStart = Signed16(p + 8);
        s.lastArcExtent = Signed16(p + 10);
        break;
      case kPoly:
        std::memcpy(s.lastPoly, p, op.dataBytes);
        s.lastPolyBytes = op.dataBytes;
        break;
      case kRegion:
        std::memcpy(s.lastRegion, p, op.dataBytes);
        s.lastRegionBytes = op.dataBytes;
        break;
    }
  } else if (family == kArc) {
    // A "same" arc still brings data of its own: the rectangle is reused, but the start and extent
    // angles are read anew.
    const uint8_t* p = nullptr;
    PictReason r = Take(walk, op, &p);
    if (r != PictReason::kNone) return r;
    s.lastArcStart = Signed16(p);
    s.lastArcExtent = Signed16(p + 2);
  }
  // The walk can step on before drawing because the shape now lives in the state. If the step
  // fails nothing is drawn, though the last shape has already changed.
  PictReason r = PictWalkSkip(walk, op);
  if (r != PictReason::kNone) return r;
  Painter painter = PainterFor(pl, static_cast<Verb>(verb));
  return DrawShape(pl, family, static_cast<Verb>(verb), SinkFor(painter));
}

// Draws with the pen's paint, as framing does, and leaves the pen at the line's end, where the
// next "from" opcode starts. Full points come with v before h.
PictReason PlayLine(Player& pl, const uint8_t* p, uint16_t opcode) {
  DrawState& s = *pl.state;
  int32_t h1 = s.penH;
  int32_t v1 = s.penV;
  int32_t h2;
  int32_t v2;
  switch (opcode) {
    case kOpLine:
      v1 = Signed16(p), h1 = Signed16(p + 2);
      v2 = Signed16(p + 4), h2 = Signed16(p + 6);
      break;
    case kOpLineFrom:
      v2 = Signed16(p), h2 = Signed16(p + 2);
      break;
    case kOpShortLine:
      v1 = Signed16(p), h1 = Signed16(p + 2);
      // The short offsets are signed bytes with h first, the reverse of the point before them. The
      // start is a 16-bit point, so these sums cannot overflow; ShortLineFrom adds to a pen that
      // can travel over many opcodes and needs Moved.
      h2 = h1 + static_cast<int8_t>(p[4]), v2 = v1 + static_cast<int8_t>(p[5]);
      break;
    default:  // ShortLineFrom
      h2 = Moved(h1, static_cast<int8_t>(p[0])), v2 = Moved(v1, static_cast<int8_t>(p[1]));
      break;
  }
  Painter painter = PainterFor(pl, kFrame);
  ShapeLine(h1, v1, h2, v2, s.penWidth, s.penHeight, pl.bounds, SinkFor(painter));
  s.penH = h2;
  s.penV = v2;
  return PictReason::kNone;
}

// Moves the text location, then draws the string. The location is separate from the pen and stays
// at the start of the string, so the next relative opcode counts from there and not from the end
// of the text.
PictReason PlayText(Player& pl, const uint8_t* p, const PictOpcode& op) {
  DrawState& s = *pl.state;
  uint32_t at = 0;
  switch (op.opcode) {
    case kOpLongText:
      s.textV = Signed16(p), s.textH = Signed16(p + 2);
      at = 4;
      break;
    case kOpDhText:
      // Text offsets are unsigned bytes, 0 to 255, unlike those of short lines: they move only
      // right or down.
      s.textH = Moved(s.textH, p[0]);
      at = 1;
      break;
    case kOpDvText:
      s.textV = Moved(s.textV, p[0]);
      at = 1;
      break;
    default:  // DHDVText
      s.textH = Moved(s.textH, p[0]), s.textV = Moved(s.textV, p[1]);
      at = 2;
      break;
  }
  const uint32_t count = p[at];
  // The string's length byte must agree with the opcode's data: with 10 bytes of LongText, 4 go to
  // the point and 1 to the length, so at most 5 characters fit.
  if (at + 1 + count > op.dataBytes) return PictReason::kDamagedOpcodes;
  // An empty string still moves the location. Testing it before the glyph source lets a picture
  // with no actual text play without fonts.
  if (count == 0) return PictReason::kNone;
  if (pl.target->glyphs == nullptr) return PictReason::kNoFont;
  TextRun run;
  // A name from the picture counts only while the font it was given for is the current one;
  // otherwise, or when that name is empty, the name comes from the font number.
  run.fontName = (s.namedFontNumber == s.fontNumber && s.fontName[0] != 0)
                     ? s.fontName
                     : FontNameForNumber(s.fontNumber);
  run.size = s.textSize;
  run.face = s.textFace;
  run.h = s.textH;
  run.v = s.textV;
  run.chars = p + at + 1;
  run.count = count;
  Painter painter{};
  painter.canvas = &pl.canvas;
  painter.clip = pl.hasClipCursor ? &pl.clipCursor : nullptr;
  painter.clipSpans = s.clipSpans;
  SetPaint(pl, &painter, kPatternBlack.rows, s.fore, s.back, s.textMode, nullptr);
  switch (TextDrawInk(*pl.target->glyphs, run, pl.bounds, SinkFor(painter), nullptr)) {
    case TextStatus::kDrawn:
      return PictReason::kNone;
    case TextStatus::kTooLarge:
      return PictReason::kTooLarge;
    case TextStatus::kNoFont:
    case TextStatus::kGlyphFailed:
      return PictReason::kNoFont;
  }
  return PictReason::kNoFont;
}

// The tile is resolved for this canvas as soon as it is read, ready for PaintCanvasSpan. The
// reader works on the window itself, so PlayState returns its result without calling PictWalkSkip.
PictReason ReadPixPat(Player& pl, PictWalk* walk, Pattern8* bits, PixPatTile* tile, bool* hasTile) {
  const PictReason r = PatternReadPixPat(walk->window, bits, tile, hasTile);
  if (r == PictReason::kNone && *hasTile) PatternTileResolve(&pl.canvas, tile);
  return r;
}

// Must list each opcode that the second switch of PlayState handles: one missing here would be
// stepped over unread.
bool ReadsData(uint16_t opcode) {
  switch (opcode) {
    case kOpClip:
    case kOpBkPat:
    case kOpTxFont:
    case kOpTxFace:
    case kOpTxMode:
    case kOpPnSize:
    case kOpPnMode:
    case kOpPnPat:
    case kOpFillPat:
    case kOpOvSize:
    case kOpOrigin:
    case kOpTxSize:
    case kOpFgColor:
    case kOpBkColor:
    case kOpRgbFgCol:
    case kOpRgbBkCol:
    case kOpLine:
    case kOpLineFrom:
    case kOpShortLine:
    case kOpShortLineFrom:
    case kOpLongText:
    case kOpDhText:
    case kOpDvText:
    case kOpDhDvText:
    case kOpFontName:
      return true;
    default:
      return false;
  }
}

// Plays whatever is not a shape. Lines and text are drawn while their data is still in the window,
// so the step past the opcode comes last; after an error the walk is not moved on.
PictReason PlayState(Player& pl, PictWalk* walk, const PictOpcode& op) {
  DrawState& s = *pl.state;
  switch (op.opcode) {
    case kOpBkPixPat:
      return ReadPixPat(pl, walk, &s.backPattern, &s.backTile, &s.backHasTile);
    case kOpPnPixPat:
      return ReadPixPat(pl, walk, &s.penPattern, &s.penTile, &s.penHasTile);
    case kOpFillPixPat:
      return ReadPixPat(pl, walk, &s.fillPattern, &s.fillTile, &s.fillHasTile);
    default:
      break;
  }
  // Only the opcodes read here are held in the window; the others
  // (comments, spacing, reserved ones) may be longer than it holds and are
  // stepped over. A font name is read up to its Pascal string's end.
  if (!ReadsData(op.opcode)) return PictWalkSkip(walk, op);
  // A font name needs at most 260 bytes: 5 before the characters and up to 255 of them. Only this
  // copy is shortened; the final skip uses `op` and so passes the full data.
  PictOpcode held = op;
  if (op.opcode == kOpFontName) held.dataBytes = std::min<uint32_t>(op.dataBytes, 5 + 255);
  const uint8_t* p = nullptr;
  PictReason r = Take(walk, held, &p);
  if (r != PictReason::kNone) return r;
  switch (op.opcode) {
    case kOpClip:
      // Copied into the state because the clip is walked again for later opcodes, when the window
      // has moved on.
      std::memcpy(s.clipBytes, p, op.dataBytes);
      if (!PictRegionParse(s.clipBytes, op.dataBytes, &s.clip)) return PictReason::kDamagedOpcodes;
      s.hasClip = true;
      break;
    case kOpBkPat:
      std::memcpy(s.backPattern.rows, p, 8);
      // A plain pattern must switch off an earlier tile, since painting prefers the tile when
      // there is one.
      s.backHasTile = false;
      break;
    case kOpPnPat:
      std::memcpy(s.penPattern.rows, p, 8);
      s.penHasTile = false;
      break;
    case kOpFillPat:
      std::memcpy(s.fillPattern.rows, p, 8);
      s.fillHasTile = false;
      break;
    case kOpTxFont:
      s.fontNumber = Signed16(p);
      break;
    case kOpTxFace:
      s.textFace = p[0];
      break;
    case kOpTxMode:
      s.textMode = ReadBE16(p);
      break;
    case kOpTxSize:
      s.textSize = ReadBE16(p);
      break;
    case kOpPnSize:
      // Height comes first here and in OvSize, but Origin below gives its horizontal step first.
      s.penHeight = Signed16(p), s.penWidth = Signed16(p + 2);
      break;
    case kOpPnMode:
      s.penMode = ReadBE16(p);
      break;
    case kOpOvSize:
      s.ovalHeight = Signed16(p), s.ovalWidth = Signed16(p + 2);
      break;
    case kOpOrigin:
      s.originH = Moved(s.originH, Signed16(p));
      s.originV = Moved(s.originV, Signed16(p + 2));
      break;
    case kOpFgColor:
      s.fore = DrawOldColour((uint32_t{ReadBE16(p)} << 16) | ReadBE16(p + 2));
      break;
    case kOpBkColor:
      s.back = DrawOldColour((uint32_t{ReadBE16(p)} << 16) | ReadBE16(p + 2));
      break;
    case kOpRgbFgCol:
      s.fore = Rgb48(p);
      break;
    case kOpRgbBkCol:
      s.back = Rgb48(p);
      break;
    case kOpFontName:
      if (held.dataBytes >= 5) {
        s.namedFontNumber = Signed16(p + 2);
        // The name's length is limited three ways: by its own length byte, by the data held, and
        // by the buffer less one byte for the closing zero.
        uint32_t length = std::min<uint32_t>(p[4], held.dataBytes - 5);
        length = std::min<uint32_t>(length, kDrawFontNameBytes - 1);
        std::memcpy(s.fontName, p + 5, length);
        s.fontName[length] = 0;
      }
      break;
    case kOpLine:
    case kOpLineFrom:
    case kOpShortLine:
    case kOpShortLineFrom:
      r = PlayLine(pl, p, op.opcode);
      break;
    case kOpLongText:
    case kOpDhText:
    case kOpDvText:
    case kOpDhDvText:
      r = PlayText(pl, p, op);
      break;
    default:
      break;
  }
  if (r != PictReason::kNone) return r;
  return PictWalkSkip(walk, op);
}

}  // namespace

bool DrawPlays(uint16_t opcode, uint8_t version) {
  // The same numbers in both versions; those version 1 lacks never reach
  // here, its walk refuses them.
  (void)version;
  if (opcode >= 0x01 && opcode <= kOpLastShape) return opcode != 0x11;  // not the version
  return opcode == kOpCommentShort || opcode == kOpCommentLong;
}

// Shifts the frame instead of each coordinate: with a frame from 0 to 100 and originH 50, the
// frame becomes 50 to 150 and point 50 falls on column 0. The pixels stay where they are, and so
// do patterns, which are aligned to the frame's corner.
bool DrawStateCanvas(const DrawState& state, const PictCanvas& canvas, PictCanvas* moved) {
  *moved = canvas;
  const int64_t left = int64_t{canvas.frame.left} + state.originH;
  const int64_t top = int64_t{canvas.frame.top} + state.originV;
  const int64_t right = int64_t{canvas.frame.right} + state.originH;
  const int64_t bottom = int64_t{canvas.frame.bottom} + state.originV;
  // The frame is stored in 16 bits, so an origin that pushes it beyond them is refused. One test
  // for each side is enough as long as left <= right and top <= bottom.
  if (left < INT16_MIN || top < INT16_MIN || right > INT16_MAX || bottom > INT16_MAX) return false;
  moved->frame = PictRect{static_cast<int16_t>(top), static_cast<int16_t>(left),
                          static_cast<int16_t>(bottom), static_cast<int16_t>(right)};
  return true;
}

PictReason DrawOpcode(DrawState* state, PictWalk* walk, const PictOpcode& op,
                      const DrawTarget& target) {
  Player pl;
  pl.state = state;
  pl.target = &target;
  // Checked at each opcode, including those that draw nothing: an Origin opcode that goes too far
  // succeeds itself, and the next opcode is refused.
  if (!DrawStateCanvas(*state, *target.canvas, &pl.canvas)) return PictReason::kDamagedOpcodes;
  const PictRect& f = pl.canvas.frame;
  pl.bounds = ShapeRect{f.left, f.top, f.right, f.bottom};
  pl.hasClipCursor = false;
  if (state->hasClip) {
    // The clip keeps the coordinates it was given in, while the frame follows the origin, so the
    // two are intersected again for each opcode. The bounds may come out empty, and then nothing
    // is drawn.
    const PictRect& c = state->clip.bounds;
    pl.bounds.left = std::max<int32_t>(pl.bounds.left, c.left);
    pl.bounds.top = std::max<int32_t>(pl.bounds.top, c.top);
    pl.bounds.right = std::min<int32_t>(pl.bounds.right, c.right);
    pl.bounds.bottom = std::min<int32_t>(pl.bounds.bottom, c.bottom);
    // A clip of more than its bounds needs its rows walked.
    if (state->clip.size > kPictRegionHeaderBytes) {
      if (!PictRegionCursorStart(&pl.clipCursor, &state->clip, state->clipCursorRoom,
                                 sizeof state->clipCursorRoom / sizeof state->clipCursorRoom[0])) {
        return PictReason::kTooLarge;
      }
      pl.hasClipCursor = true;
    }
  }
  if (op.opcode >= kOpFirstShape && op.opcode <= kOpLastShape) return PlayShape(pl, walk, op);
  return PlayState(pl, walk, op);
}
