#include "pict/render/draw_budget.h"

#include <algorithm>

#include "pict/common/big_endian.h"
#include "pict/render/region.h"

namespace {

// Work beyond this is as good as infinite; sums stop here.
constexpr uint64_t kSaturated = uint64_t{1} << 62;

// A canvas may take this many times its pixels in drawing, plus
// kBudgetConstant, and never more than kBudgetMost: real pictures paint
// each pixel a few times at most (a background, shapes over it, their
// frames), the drawings of the test pictures under 16 times; 64 leaves a
// wide margin for layered clip art, while a tiny file of "paint the same"
// opcodes over the canvas is refused at once instead of drawing for
// seconds. The constant lets small canvases take busy drawing (charts of
// many thin lines, pen-sized dots); the ceiling, about a second of
// drawing, keeps the largest canvases from taking minutes.
constexpr uint64_t kBudgetCovers = 64;
constexpr uint64_t kBudgetConstant = uint64_t{1} << 24;
constexpr uint64_t kBudgetMost = uint64_t{1} << 30;
// A filled polygon's edges are set up and sorted every time it is drawn: a
// sort's steps an edge, for the most edges a polygon holds.
constexpr uint64_t kSortCost = 16;
// A character of text: its glyph made by the font renderer, costly beside
// a pixel painted.
constexpr uint64_t kGlyphCost = 1024;

enum : uint16_t {
  kAtClip = 0x01,
  kAtPnSize = 0x07,
  kAtOrigin = 0x0C,
  kAtTxSize = 0x0D,
  kAtLine = 0x20,
  kAtLineFrom = 0x21,
  kAtShortLine = 0x22,
  kAtShortLineFrom = 0x23,
  kAtLongText = 0x28,
  kAtDhDvText = 0x2B,
  kAtFirstShape = 0x30,
  kAtFirstPoly = 0x70,
  kAtFirstRegion = 0x80,
  kAtLastShape = 0x8F,
};

int32_t Signed16(const uint8_t* p) {
  return static_cast<int16_t>(ReadBE16(p));
}

void Add(DrawBudget* b, uint64_t work) {
  b->work = std::min(kSaturated, b->work + std::min(work, kSaturated));
}

// Walking a region's lines from its top: each line is merged into a row
// state of up to maxPoints values; a line takes at least 4 bytes. Checking
// the record takes its size.
uint64_t WalkCost(const PictRegion& region) {
  if (region.size <= kPictRegionHeaderBytes) return 1;
  const uint64_t lines = region.size / 4;
  return region.size + lines * region.maxPoints;
}

// As the drawing moves its pen and origin: held within +-2^30.
int32_t Moved(int32_t at, int32_t by) {
  constexpr int64_t kFar = int64_t{1} << 30;
  return static_cast<int32_t>(std::max(-kFar, std::min(kFar, int64_t{at} + by)));
}

uint64_t Abs(int64_t v) {
  return static_cast<uint64_t>(v < 0 ? -v : v);
}

// What may be drawn now, in current coordinates: the frame moved by the
// origin, cut to the clip's bounds.
ShapeRect Drawable(const DrawBudget& b, const PictRect& frame) {
  ShapeRect r{frame.left + b.originH, frame.top + b.originV, frame.right + b.originH,
              frame.bottom + b.originV};
  if (b.hasClip) {
    r.left = std::max(r.left, b.clip.left);
    r.top = std::max(r.top, b.clip.top);
    r.right = std::min(r.right, b.clip.right);
    r.bottom = std::min(r.bottom, b.clip.bottom);
  }
  return r;
}

// Pixels and rows of `shape` inside `bounds`.
uint64_t Area(const ShapeRect& shape, const ShapeRect& bounds, uint64_t* rows = nullptr) {
  const int64_t w =
      int64_t{std::min(shape.right, bounds.right)} - std::max(shape.left, bounds.left);
  const int64_t h =
      int64_t{std::min(shape.bottom, bounds.bottom)} - std::max(shape.top, bounds.top);
  if (rows != nullptr) *rows = h > 0 ? static_cast<uint64_t>(h) : 0;
  if (w <= 0 || h <= 0) return 0;
  return static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
}

// A line of the pen from (h1, v1) to (h2, v2): the pen's rectangle swept
// along it, no more than its bounds inside the drawable area, and a span a
// row.
uint64_t LineWork(const DrawBudget& b, int64_t h1, int64_t v1, int64_t h2, int64_t v2,
                  const ShapeRect& bounds, uint64_t* rowsOut) {
  *rowsOut = 0;
  if (b.penWidth <= 0 || b.penHeight <= 0) return 0;
  const uint64_t pw = static_cast<uint64_t>(b.penWidth);
  const uint64_t ph = static_cast<uint64_t>(b.penHeight);
  const int64_t left = std::min(h1, h2);
  const int64_t top = std::min(v1, v2);
  const int64_t right = std::max(h1, h2) + b.penWidth;
  const int64_t bottom = std::max(v1, v2) + b.penHeight;
  const ShapeRect box{static_cast<int32_t>(std::max<int64_t>(left, INT32_MIN)),
                      static_cast<int32_t>(std::max<int64_t>(top, INT32_MIN)),
                      static_cast<int32_t>(std::min<int64_t>(right, INT32_MAX)),
                      static_cast<int32_t>(std::min<int64_t>(bottom, INT32_MAX))};
  uint64_t& rows = *rowsOut;
  const uint64_t inside = Area(box, bounds, &rows);
  const uint64_t swept = pw * ph + Abs(h2 - h1) * ph + Abs(v2 - v1) * pw;
  return std::min(inside, swept) + rows;
}

void PolygonOf(DrawBudget* b, const uint8_t* data, uint32_t held, uint32_t dataBytes) {
  b->polyValid = false;
  if (held < dataBytes || dataBytes < 10) return;
  const uint32_t count = (dataBytes - 10) / 4;
  const uint8_t* points = data + 10;
  if (count == 0) return;
  ShapeRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  uint64_t edgeRows = 0;
  uint64_t spanH = 0;
  uint64_t spanV = 0;
  int32_t lastV = Signed16(points + 4 * (count - 1));
  int32_t lastH = Signed16(points + 4 * (count - 1) + 2);
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t v = Signed16(points + 4 * i);
    const int32_t h = Signed16(points + 4 * i + 2);
    box.left = std::min(box.left, h);
    box.right = std::max(box.right, h);
    box.top = std::min(box.top, v);
    box.bottom = std::max(box.bottom, v);
    edgeRows += Abs(int64_t{v} - lastV);
    spanH += Abs(int64_t{h} - lastH);
    lastV = v;
    lastH = h;
  }
  spanV = edgeRows;
  b->polyValid = true;
  b->polyBounds = box;
  b->polyEdges = count;
  b->polyEdgeRows = edgeRows;
  b->polyEdgeSpanH = spanH;
  b->polyEdgeSpanV = spanV;
}

uint64_t PolygonWork(const DrawBudget& b, bool frame, const ShapeRect& bounds, uint64_t* rowsOut) {
  *rowsOut = 0;
  if (!b.polyValid) return 0;
  const ShapeRect& p = b.polyBounds;
  if (frame) {
    // A line along each edge: the swept pens, each no more than the
    // polygon's bounds grown by the pen.
    if (b.penWidth <= 0 || b.penHeight <= 0) return 0;
    const uint64_t pw = static_cast<uint64_t>(b.penWidth);
    const uint64_t ph = static_cast<uint64_t>(b.penHeight);
    const ShapeRect grown{
        p.left, p.top, static_cast<int32_t>(std::min<int64_t>(int64_t{p.right} + pw, INT32_MAX)),
        static_cast<int32_t>(std::min<int64_t>(int64_t{p.bottom} + ph, INT32_MAX))};
    uint64_t rows = 0;
    const uint64_t inside = Area(grown, bounds, &rows);
    const uint64_t swept = b.polyEdges * pw * ph + b.polyEdgeSpanH * ph + b.polyEdgeSpanV * pw;
    *rowsOut = rows * b.polyEdges;
    return std::min(inside * b.polyEdges, swept) + rows * b.polyEdges + b.polyEdges;
  }
  // Filled: its bounds, on each row the edges that cross it, and the edges
  // set up and sorted once a draw (wherever the polygon lies).
  const ShapeRect filled{p.left, p.top, p.right, p.bottom};
  return Area(filled, bounds, rowsOut) + b.polyEdgeRows + kSortCost * b.polyEdges;
}

void RegionOf(DrawBudget* b, const uint8_t* data, uint32_t held, uint32_t dataBytes) {
  PictRegion region;
  b->regionValid = held >= dataBytes && PictRegionParse(data, dataBytes, &region);
  if (!b->regionValid) return;
  b->regionBounds =
      ShapeRect{region.bounds.left, region.bounds.top, region.bounds.right, region.bounds.bottom};
  b->regionPoints = region.maxPoints;
  b->regionWalk = WalkCost(region);
}

uint64_t RegionWork(const DrawBudget& b, bool frame, const ShapeRect& bounds, uint64_t* rowsOut) {
  *rowsOut = 0;
  if (!b.regionValid) return 0;
  uint64_t& rows = *rowsOut;
  const uint64_t area = Area(b.regionBounds, bounds, &rows);
  // Each row walks the region's points; a frame intersects the rows
  // within the pen's height above and below.
  uint64_t perRow = b.regionPoints;
  if (frame && b.penWidth > 0 && b.penHeight > 0) {
    perRow *= 2 * static_cast<uint64_t>(b.penHeight) + 1;
  }
  // Every draw checks the record again and walks its lines from the top.
  return area + rows * perRow + b.regionWalk;
}

// A clip region of more than its bounds: each drawing opcode walks it from
// its top, and each row drawn takes its spans.
uint64_t ClipWork(const DrawBudget& b, uint64_t rows) {
  if (!b.hasClip || b.clipPoints == 0) return 0;
  return b.clipWalk + rows * b.clipPoints;
}

}  // namespace

void DrawBudgetReset(DrawBudget* budget) {
  *budget = DrawBudget{};
  budget->penWidth = budget->penHeight = 1;
}

void DrawBudgetOpcode(DrawBudget* b, const PictOpcode& op, const uint8_t* data, uint32_t held,
                      const PictRect& frame) {
  const uint16_t opcode = op.opcode;
  const ShapeRect bounds = Drawable(*b, frame);
  // An opcode whose data the window does not hold (the drawing pass
  // refuses it) is taken to cover everything.
  const bool whole = held >= op.dataBytes;
  if (opcode >= kAtFirstShape && opcode <= kAtLastShape) {
    const uint32_t family = (opcode - kAtFirstShape) >> 4;
    const uint32_t low = opcode & 0x0F;
    const bool same = low >= 8;
    const uint32_t verb = low & 7;
    if (verb > 4) return;  // reserved: nothing drawn
    const bool frameVerb = verb == 0;
    uint64_t rows = 0;
    if (opcode >= kAtFirstRegion) {
      if (!same) RegionOf(b, data, held, op.dataBytes);
      const uint64_t work = RegionWork(*b, frameVerb, bounds, &rows);
      Add(b, work + ClipWork(*b, rows));
      return;
    }
    if (opcode >= kAtFirstPoly) {
      if (!same) PolygonOf(b, data, held, op.dataBytes);
      const uint64_t work = PolygonWork(*b, frameVerb, bounds, &rows);
      Add(b, work + ClipWork(*b, rows));
      return;
    }
    if (!same) {
      if (!whole || op.dataBytes < 8) {
        Add(b, Area(bounds, bounds) + 1);
        return;
      }
      b->lastRect[family] =
          ShapeRect{Signed16(data + 2), Signed16(data), Signed16(data + 6), Signed16(data + 4)};
    }
    const uint64_t area = Area(b->lastRect[family], bounds, &rows);
    Add(b, area + rows + ClipWork(*b, rows));
    return;
  }
  if (!whole) {
    if (opcode >= kAtLine && opcode <= kAtDhDvText) Add(b, Area(bounds, bounds) + 1);
    return;
  }
  switch (opcode) {
    case kAtClip: {
      PictRegion region;
      if (PictRegionParse(data, op.dataBytes, &region)) {
        b->hasClip = true;
        b->clip = ShapeRect{region.bounds.left, region.bounds.top, region.bounds.right,
                            region.bounds.bottom};
        const bool lines = region.size > kPictRegionHeaderBytes;
        b->clipPoints = lines ? region.maxPoints : 0;
        b->clipWalk = lines ? WalkCost(region) : 0;
      }
      break;
    }
    case kAtPnSize:
      if (op.dataBytes >= 4) b->penHeight = Signed16(data), b->penWidth = Signed16(data + 2);
      break;
    case kAtOrigin:
      if (op.dataBytes >= 4) {
        b->originH = Moved(b->originH, Signed16(data));
        b->originV = Moved(b->originV, Signed16(data + 2));
      }
      break;
    case kAtTxSize:
      if (op.dataBytes >= 2) b->textSize = ReadBE16(data);
      break;
    case kAtLine:
    case kAtLineFrom:
    case kAtShortLine:
    case kAtShortLineFrom: {
      int32_t h1 = b->penH;
      int32_t v1 = b->penV;
      int32_t h2 = h1;
      int32_t v2 = v1;
      if (opcode == kAtLine && op.dataBytes >= 8) {
        v1 = Signed16(data), h1 = Signed16(data + 2), v2 = Signed16(data + 4),
        h2 = Signed16(data + 6);
      } else if (opcode == kAtLineFrom && op.dataBytes >= 4) {
        v2 = Signed16(data), h2 = Signed16(data + 2);
      } else if (opcode == kAtShortLine && op.dataBytes >= 6) {
        v1 = Signed16(data), h1 = Signed16(data + 2);
        h2 = h1 + static_cast<int8_t>(data[4]), v2 = v1 + static_cast<int8_t>(data[5]);
      } else if (opcode == kAtShortLineFrom && op.dataBytes >= 2) {
        h2 = Moved(h1, static_cast<int8_t>(data[0])), v2 = Moved(v1, static_cast<int8_t>(data[1]));
      }
      uint64_t rows = 0;
      const uint64_t work = LineWork(*b, h1, v1, h2, v2, bounds, &rows);
      Add(b, work + ClipWork(*b, rows));
      b->penH = h2;
      b->penV = v2;
      break;
    }
    default:
      if (opcode >= kAtLongText && opcode <= kAtDhDvText) {
        // Each character's glyph made, and its ink: at most a glyph box of
        // the size, and never more than the drawable area a run (the size
        // is limited where text is drawn).
        const uint64_t size = std::min<uint64_t>(b->textSize <= 0 ? 12 : b->textSize, 1024);
        const uint64_t chars = op.dataBytes;
        uint64_t rows = 0;
        const uint64_t area = Area(bounds, bounds, &rows);
        rows = std::min(rows, size);
        Add(b, kGlyphCost * chars + std::min(area, chars * size * size) + ClipWork(*b, rows));
      }
      break;
  }
}

uint64_t DrawBudgetLimit(uint64_t pixels) {
  return std::min(kBudgetMost, kBudgetCovers * pixels + kBudgetConstant);
}

uint64_t DrawBudgetWork(const DrawBudget& budget, uint32_t xNum, uint32_t xDen, uint32_t yNum,
                        uint32_t yDen) {
  // Rounded up per axis: a point is at most ceil(num / den) pixels.
  const uint64_t across = (uint64_t{xNum} + xDen - 1) / xDen;
  const uint64_t down = (uint64_t{yNum} + yDen - 1) / yDen;
  const uint64_t scale = across * down;
  if (budget.work != 0 && scale > kSaturated / budget.work) return kSaturated;
  return budget.work * scale;
}
