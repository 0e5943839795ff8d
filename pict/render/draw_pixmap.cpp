#include "pict/render/draw_pixmap.h"

#include <cstring>

#include "pict/common/image_decoder.h"

namespace {

constexpr uint32_t kWhiteRgb = 0xFFFFFFu;

int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t CeilDiv(int64_t a, int64_t b) {
  return -FloorDiv(-a, b);
}

uint32_t Pack(uint8_t r, uint8_t g, uint8_t b) {
  return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
}

uint32_t Pack(PictRgb c) {
  return Pack(c.red, c.green, c.blue);
}

PictRgb Unpack(uint32_t v) {
  return PictRgb{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                 static_cast<uint8_t>(v)};
}

uint32_t ValueOf(const PictCanvas* canvas, uint32_t rgb) {
  return canvas->format == kPictCanvasRgb ? rgb : PictCanvasValue(canvas, Unpack(rgb));
}

// The colour modes act on colours with black as all bits set, as they act
// on the entries of a classic colour table (white 0, black all ones).
uint32_t Combine(uint8_t operation, uint32_t destination, uint32_t source) {
  switch (operation) {
    case kPictOpOr:
      return destination & source;
    case kPictOpBic:
      return (destination | ~source) & kWhiteRgb;
    case kPictOpXor:
      return ~(destination ^ source) & kWhiteRgb;
    default:
      return source;
  }
}

uint32_t SourceIndex(const uint8_t* row, int64_t sx, uint32_t depth) {
  const auto bit = static_cast<uint64_t>(sx) * depth;
  const uint32_t shift = 8u - depth - static_cast<uint32_t>(bit & 7u);
  return (row[bit >> 3] >> shift) & ((1u << depth) - 1u);
}

void DrawBit(PictPixmapDraw* d, int32_t cx, int32_t cy, bool bit) {
  if (d->invert) bit = !bit;
  switch (d->operation) {
    case kPictOpCopy:
      PictCanvasSet(d->canvas, cx, cy, bit ? d->fore : d->back);
      break;
    case kPictOpOr:
      if (bit) PictCanvasSet(d->canvas, cx, cy, d->fore);
      break;
    case kPictOpXor:
      if (bit) PictCanvasInvert(d->canvas, cx, cy);
      break;
    default:
      if (bit) PictCanvasSet(d->canvas, cx, cy, d->back);
      break;
  }
}

// One pixel of colour `rgb` whose canvas value is `value`.
void DrawColour(PictPixmapDraw* d, int32_t cx, int32_t cy, uint32_t rgb, uint32_t value) {
  PictCanvas* canvas = d->canvas;
  if (d->transparent) {
    if (rgb != Pack(d->source.back)) PictCanvasSet(canvas, cx, cy, value);
    return;
  }
  if (d->invert) {
    rgb = ~rgb & kWhiteRgb;
    value = ValueOf(canvas, rgb);
  }
  if (d->operation == kPictOpCopy) {
    PictCanvasSet(canvas, cx, cy, value);
    return;
  }
  const uint32_t under = Pack(PictCanvasPixel(canvas, cx, cy));
  PictCanvasSet(canvas, cx, cy, ValueOf(canvas, Combine(d->operation, under, rgb)));
}

void DrawPixel(PictPixmapDraw* d, int32_t cx, int32_t cy, const uint8_t* row, int64_t sx) {
  const uint32_t depth = d->source.depth;
  if (depth == 1) {
    DrawBit(d, cx, cy, SourceIndex(row, sx, 1) != 0);
  } else if (depth == 24) {
    const uint8_t* p = row + 3 * sx;  // blue, green, red
    const uint32_t rgb = Pack(p[2], p[1], p[0]);
    DrawColour(d, cx, cy, rgb, ValueOf(d->canvas, rgb));
  } else if (depth == 32) {
    const uint8_t* p = row + 4 * sx;  // blue, green, red, alpha
    const PictRgb under = PictCanvasPixel(d->canvas, cx, cy);
    const uint32_t rgb =
        Pack(PictAlphaOver(p[2], p[3], under.red), PictAlphaOver(p[1], p[3], under.green),
             PictAlphaOver(p[0], p[3], under.blue));
    DrawColour(d, cx, cy, rgb, ValueOf(d->canvas, rgb));
  } else {
    const uint32_t index = SourceIndex(row, sx, depth);
    const uint8_t* e = d->source.palette + 3 * index;
    DrawColour(d, cx, cy, Pack(e[0], e[1], e[2]), d->values[index]);
  }
}

// Copies without scaling: whole runs of pixels for the common layouts.
bool CopySpan(PictPixmapDraw* d, int32_t cy, int32_t x0, int32_t x1, const uint8_t* row,
              int64_t sx) {
  PictCanvas* canvas = d->canvas;
  const uint32_t depth = d->source.depth;
  const int64_t width = d->source.bounds.right - d->source.bounds.left;
  if (d->operation != kPictOpCopy || d->invert || d->transparent || sx < 0 ||
      sx + (x1 - x0) > width) {
    return false;
  }
  uint8_t* out = PictCanvasRowAddress(canvas, cy);
  const auto n = static_cast<size_t>(x1 - x0);
  const auto s = static_cast<size_t>(sx);
  if (canvas->format == kPictCanvasRgb && depth == 24) {
    std::memcpy(out + 3 * static_cast<size_t>(x0), row + 3 * s, 3 * n);
    return true;
  }
  if (depth != 8) return false;
  const uint8_t* in = row + s;
  if (canvas->format == kPictCanvasRgb) {
    uint8_t* p = out + 3 * static_cast<size_t>(x0);
    for (size_t i = 0; i < n; ++i, p += 3) {
      const uint32_t v = d->values[in[i]];
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      p[2] = static_cast<uint8_t>(v >> 16);
    }
    return true;
  }
  if (canvas->format == kPictCanvasIndexed) {
    uint8_t* p = out + x0;
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(d->values[in[i]]);
    return true;
  }
  return false;
}

void DrawSpan(PictPixmapDraw* d, int32_t cy, int32_t x0, int32_t x1, const uint8_t* row) {
  const int64_t across = d->right - d->left;
  const int64_t width = d->source.bounds.right - d->source.bounds.left;
  if (across == d->sourceWidth) {
    const int64_t sx = d->firstColumn + (x0 - d->left);
    if (CopySpan(d, cy, x0, x1, row, sx)) return;
    for (int32_t cx = x0; cx < x1; ++cx) {
      const int64_t at = sx + (cx - x0);
      if (at >= 0 && at < width) DrawPixel(d, cx, cy, row, at);
    }
    return;
  }
  for (int32_t cx = x0; cx < x1; ++cx) {
    const int64_t at = d->firstColumn + FloorDiv((cx - d->left) * d->sourceWidth, across);
    if (at >= 0 && at < width) DrawPixel(d, cx, cy, row, at);
  }
}

// The source column drawn at canvas column cx: nearest-neighbour, as
// DrawSpan takes it.
int64_t SourceColumn(const PictPixmapDraw* d, int64_t cx) {
  const int64_t across = d->right - d->left;
  if (across == d->sourceWidth) return d->firstColumn + (cx - d->left);
  return d->firstColumn + FloorDiv((cx - d->left) * d->sourceWidth, across);
}

// Bitmaps in or, bic and xor on a bilevel canvas: the run row holds the
// source bits (the not forms' complemented), and each canvas row takes
// them through the operation a byte at a time.
bool MaskRuns(const PictPixmapDraw* d) {
  return d->source.depth == 1 && d->canvas->format == kPictCanvasBilevel &&
         d->operation != kPictOpCopy;
}

// Whether this source row is drawn by runs: the copy modes (the not forms
// of bitmaps too), where a pixel's new value depends on the source alone,
// for bitmaps and for scaled maps (unscaled 8-bit and direct rows are
// copied straight from the source row by CopySpan).
bool DrawnByRuns(const PictPixmapDraw* d) {
  if (d->runRow == nullptr) return false;
  if (MaskRuns(d)) return true;
  if (d->operation != kPictOpCopy || d->transparent) return false;
  if (d->source.depth == 1) return true;
  if (d->invert) return false;
  return d->right - d->left != d->sourceWidth || d->bottom - d->top != d->sourceHeight;
}

// The run row of an unscaled bitmap on a bilevel canvas: the source bits
// shifted to the canvas columns a byte at a time (complemented where the
// value of a 1 bit is 0 and of a 0 bit 1). Bits of the end bytes outside
// [x0, x1) are left as they come: the copy masks them off.
void MakeBitRunRow(PictPixmapDraw* d, const uint8_t* row, int32_t x0, int32_t x1, uint32_t fore,
                   uint32_t back) {
  if (d->invert) {
    const uint32_t one = fore;
    fore = back;
    back = one;
  }
  const auto firstByte = static_cast<uint32_t>(x0) >> 3;
  const auto lastByte = static_cast<uint32_t>(x1 - 1) >> 3;
  if (fore == back) {
    std::memset(d->runRow + firstByte, fore != 0 ? 0xFF : 0x00, lastByte - firstByte + 1);
    return;
  }
  const uint8_t flip = fore != 0 ? 0x00 : 0xFF;
  const int64_t rowBytes = d->rowBytes;
  // Source bit of canvas column cx: cx + delta.
  const int64_t delta = SourceColumn(d, x0) - x0;
  const auto at = [&](int64_t i) -> uint32_t { return i >= 0 && i < rowBytes ? row[i] : 0u; };
  for (uint32_t b = firstByte; b <= lastByte; ++b) {
    const int64_t bit = static_cast<int64_t>(b) * 8 + delta;
    const int64_t index = FloorDiv(bit, 8);
    const auto shift = static_cast<uint32_t>(bit - index * 8);
    const uint32_t pair = (at(index) << 8) | at(index + 1);
    d->runRow[b] = static_cast<uint8_t>(((pair << shift) >> 8) ^ flip);
  }
}

// Makes the run row: canvas columns [x0, x1) (inside the canvas) hold the
// canvas values of the source pixels drawn there, laid out as a canvas row.
// Columns whose source pixel lies outside the map are narrowed off: *first
// and *last give the columns made.
void MakeRunRow(PictPixmapDraw* d, const uint8_t* row, int32_t x0, int32_t x1, int32_t* first,
                int32_t* last) {
  const int64_t width = d->source.bounds.right - d->source.bounds.left;
  // The source column grows with the canvas column: the columns of pixels
  // inside the map are one interval.
  while (x0 < x1 && SourceColumn(d, x0) < 0) ++x0;
  while (x1 > x0 && SourceColumn(d, x1 - 1) >= width) --x1;
  *first = x0;
  *last = x1;
  if (x0 >= x1) return;
  uint8_t* out = d->runRow;
  const uint32_t depth = d->source.depth;
  const PictCanvas* canvas = d->canvas;
  const int64_t across = d->right - d->left;
  // The values of a 1 bit and a 0 bit: the colours, or for the other
  // operations the bits themselves.
  uint32_t fore = MaskRuns(d) ? 1 : d->fore;
  uint32_t back = MaskRuns(d) ? 0 : d->back;
  if (depth == 1 && canvas->format == kPictCanvasBilevel && across == d->sourceWidth) {
    MakeBitRunRow(d, row, x0, x1, fore, back);
    return;
  }
  // The source column by steps: sx = firstColumn + floor((cx - left) * sw / across).
  const int64_t offset = static_cast<int64_t>(x0) - d->left;
  int64_t sx = d->firstColumn + FloorDiv(offset * d->sourceWidth, across);
  int64_t remainder = offset * d->sourceWidth - FloorDiv(offset * d->sourceWidth, across) * across;
  const int64_t whole = d->sourceWidth / across;
  const int64_t part = d->sourceWidth % across;
  if (d->invert) {
    const uint32_t one = fore;
    fore = back;
    back = one;
  }
  for (int32_t cx = x0; cx < x1; ++cx) {
    uint32_t value = 0;
    if (depth == 1) {
      value = SourceIndex(row, sx, 1) != 0 ? fore : back;
    } else if (depth == 24) {
      const uint8_t* p = row + 3 * sx;  // blue, green, red
      const uint32_t rgb = Pack(p[2], p[1], p[0]);
      value = canvas->format == kPictCanvasRgb ? rgb : ValueOf(canvas, rgb);
    } else {
      value = d->values[SourceIndex(row, sx, depth)];
    }
    switch (canvas->format) {
      case kPictCanvasRgb: {
        uint8_t* p = out + 3 * static_cast<size_t>(cx);
        p[0] = static_cast<uint8_t>(value);
        p[1] = static_cast<uint8_t>(value >> 8);
        p[2] = static_cast<uint8_t>(value >> 16);
        break;
      }
      case kPictCanvasIndexed:
        out[cx] = static_cast<uint8_t>(value);
        break;
      default: {
        const auto bit = static_cast<uint8_t>(0x80u >> (static_cast<uint32_t>(cx) & 7u));
        uint8_t& byte = out[static_cast<uint32_t>(cx) >> 3];
        byte = static_cast<uint8_t>(value != 0 ? byte | bit : byte & ~bit);
        break;
      }
    }
    sx += whole;
    remainder += part;
    if (remainder >= across) {
      remainder -= across;
      ++sx;
    }
  }
}

// Canvas row cy takes columns [x0, x1) of the run row.
void CopyRun(PictPixmapDraw* d, int32_t cy, int32_t x0, int32_t x1) {
  PictCanvas* canvas = d->canvas;
  uint8_t* out = PictCanvasRowAddress(canvas, cy);
  const uint8_t* in = d->runRow;
  const auto a = static_cast<size_t>(x0);
  const auto n = static_cast<size_t>(x1 - x0);
  switch (canvas->format) {
    case kPictCanvasRgb:
      std::memcpy(out + 3 * a, in + 3 * a, 3 * n);
      return;
    case kPictCanvasIndexed:
      std::memcpy(out + a, in + a, n);
      return;
    default:
      break;
  }
  // Bits: the partial bytes at either end through a mask, whole bytes
  // between them copied.
  const auto firstByte = static_cast<size_t>(x0) >> 3;
  const auto lastByte = static_cast<size_t>(x1 - 1) >> 3;
  const auto headMask = static_cast<uint8_t>(0xFFu >> (static_cast<uint32_t>(x0) & 7u));
  const auto tailMask = static_cast<uint8_t>(0xFFu << (7u - (static_cast<uint32_t>(x1 - 1) & 7u)));
  if (firstByte == lastByte) {
    const auto mask = static_cast<uint8_t>(headMask & tailMask);
    out[firstByte] = static_cast<uint8_t>((out[firstByte] & ~mask) | (in[firstByte] & mask));
    return;
  }
  out[firstByte] = static_cast<uint8_t>((out[firstByte] & ~headMask) | (in[firstByte] & headMask));
  if (lastByte > firstByte + 1) {
    std::memcpy(out + firstByte + 1, in + firstByte + 1, lastByte - firstByte - 1);
  }
  out[lastByte] = static_cast<uint8_t>((out[lastByte] & ~tailMask) | (in[lastByte] & tailMask));
}

// Canvas row cy takes columns [x0, x1) of the run row's bits through the
// bitmap's operation: or sets them to the fore colour, bic to the back
// colour, xor inverts them.
void CombineRun(PictPixmapDraw* d, int32_t cy, int32_t x0, int32_t x1) {
  uint8_t* out = PictCanvasRowAddress(d->canvas, cy);
  const uint8_t* in = d->runRow;
  const auto firstByte = static_cast<uint32_t>(x0) >> 3;
  const auto lastByte = static_cast<uint32_t>(x1 - 1) >> 3;
  const auto headMask = static_cast<uint8_t>(0xFFu >> (static_cast<uint32_t>(x0) & 7u));
  const auto tailMask = static_cast<uint8_t>(0xFFu << (7u - (static_cast<uint32_t>(x1 - 1) & 7u)));
  const uint32_t value = d->operation == kPictOpOr ? d->fore : d->back;
  for (uint32_t b = firstByte; b <= lastByte; ++b) {
    uint8_t m = in[b];
    if (b == firstByte) m = static_cast<uint8_t>(m & headMask);
    if (b == lastByte) m = static_cast<uint8_t>(m & tailMask);
    if (d->operation == kPictOpXor) {
      out[b] = static_cast<uint8_t>(out[b] ^ m);
    } else if (value != 0) {
      out[b] = static_cast<uint8_t>(out[b] | m);
    } else {
      out[b] = static_cast<uint8_t>(out[b] & ~m);
    }
  }
}

bool DepthDrawable(uint8_t depth) {
  return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 24 || depth == 32;
}

}  // namespace

uint32_t PictPixmapRowBytes(const PictPixmapSource& source) {
  const int64_t width = static_cast<int64_t>(source.bounds.right) - source.bounds.left;
  if (width <= 0 || !DepthDrawable(source.depth)) return 0;
  const int64_t bytes = (width * source.depth + 7) / 8;
  return bytes > UINT32_MAX ? 0 : static_cast<uint32_t>(bytes);
}

uint32_t PictPixmapDrawScratch(const PictPixmapSource& source) {
  const uint32_t clip = source.clip != nullptr ? source.clip->maxPoints : 0;
  const uint32_t mask = source.mask != nullptr ? source.mask->maxPoints : 0;
  // Two cursors, each region's spans, and the two intersections.
  return 2 * clip + 2 * mask + (clip + 2) + (mask + 2) + (clip + 2) + (clip + mask + 4);
}

bool PictPixmapDrawStart(PictPixmapDraw* draw, PictCanvas* canvas, const PictPixmapSource* source,
                         int32_t* scratch, uint32_t scratchCount, uint8_t* runRow,
                         uint32_t runRowBytes) {
  if (canvas == nullptr || source == nullptr || !DepthDrawable(source->depth)) return false;
  if (source->depth >= 2 && source->depth <= 8 && source->palette == nullptr) return false;
  const PictRect& b = source->bounds;
  if (b.right < b.left || b.bottom < b.top) return false;
  const uint32_t need = PictPixmapDrawScratch(*source);
  if (scratchCount < need || (need != 0 && scratch == nullptr)) return false;

  PictPixmapDraw& d = *draw;
  d.canvas = canvas;
  d.source = *source;
  d.left = PictCanvasColumnExact(canvas, source->destination.left);
  d.right = PictCanvasColumnExact(canvas, source->destination.right);
  d.top = PictCanvasRowExact(canvas, source->destination.top);
  d.bottom = PictCanvasRowExact(canvas, source->destination.bottom);
  d.sourceWidth = source->source.right - source->source.left;
  d.sourceHeight = source->source.bottom - source->source.top;
  d.firstColumn = source->source.left - b.left;
  d.rowBytes = PictPixmapRowBytes(*source);
  const PictModeOperation op = PictOperationOfMode(source->mode);
  d.operation = op.operation;
  d.invert = op.invert;
  d.transparent = op.transparent;
  d.fore = PictCanvasValue(canvas, source->fore);
  d.back = PictCanvasValue(canvas, source->back);
  d.identity = false;
  if (source->depth >= 2 && source->depth <= 8) {
    const uint32_t entries = 1u << source->depth;
    uint32_t same = 0;
    if (canvas->format == kPictCanvasIndexed &&
        std::memcmp(canvas->palette, source->palette, 3u * canvas->paletteEntries) == 0) {
      same = canvas->paletteEntries;
      d.identity = true;
    }
    for (uint32_t i = 0; i < 256; ++i) {
      if (i < same) {
        d.values[i] = i;
      } else if (i < entries) {
        const uint8_t* e = source->palette + 3 * i;
        d.values[i] = ValueOf(canvas, Pack(e[0], e[1], e[2]));
      } else {
        d.values[i] = 0;
      }
    }
  }

  const uint32_t clip = source->clip != nullptr ? source->clip->maxPoints : 0;
  const uint32_t mask = source->mask != nullptr ? source->mask->maxPoints : 0;
  int32_t* next = scratch;
  if (source->clip != nullptr) {
    if (!PictRegionCursorStart(&d.clipCursor, source->clip, next, 2 * clip)) return false;
    next += 2 * clip;
  }
  if (source->mask != nullptr) {
    if (!PictRegionCursorStart(&d.maskCursor, source->mask, next, 2 * mask)) return false;
    next += 2 * mask;
  }
  d.clipSpans = next;
  next += clip + 2;
  d.maskSpans = next;
  next += mask + 2;
  d.spansA = next;
  next += clip + 2;
  d.spansB = next;
  const bool roomy = runRow != nullptr && runRowBytes >= canvas->stride;
  d.runRow = roomy ? runRow : nullptr;
  d.runRowBytes = roomy ? runRowBytes : 0;
  return true;
}

void PictPixmapDrawRow(PictPixmapDraw* draw, int32_t y, const uint8_t* row, uint32_t length) {
  PictPixmapDraw& d = *draw;
  const PictPixmapSource& s = d.source;
  if (y < s.bounds.top || y >= s.bounds.bottom || d.rowBytes == 0 || length < d.rowBytes) return;
  if (d.sourceWidth <= 0 || d.sourceHeight <= 0) return;
  const int64_t relative = static_cast<int64_t>(y) - s.source.top;
  if (relative < 0 || relative >= d.sourceHeight) return;
  const int64_t down = d.bottom - d.top;
  if (down <= 0 || d.right <= d.left) return;
  PictCanvas* canvas = d.canvas;
  int64_t cy0 = d.top + CeilDiv(relative * down, d.sourceHeight);
  int64_t cy1 = d.top + CeilDiv((relative + 1) * down, d.sourceHeight);
  if (cy0 < 0) cy0 = 0;
  if (cy1 > canvas->height) cy1 = canvas->height;
  const int32_t left = d.left < 0 ? 0 : static_cast<int32_t>(d.left);
  const int32_t right = d.right > canvas->width ? canvas->width : static_cast<int32_t>(d.right);
  if (left >= right || cy0 >= cy1) return;
  const bool runs = DrawnByRuns(&d);
  int32_t runFirst = 0;
  int32_t runLast = 0;
  if (runs) {
    MakeRunRow(&d, row, left, right, &runFirst, &runLast);
    if (runFirst >= runLast) return;
  }
  for (auto cy = static_cast<int32_t>(cy0); cy < cy1; ++cy) {
    int32_t whole[2] = {left, right};
    const int32_t* spans = whole;
    uint32_t count = 2;
    if (s.clip != nullptr) {
      const uint32_t n = PictCanvasClipSpans(canvas, &d.clipCursor, cy, d.clipSpans);
      count = PictIntersectSpans(spans, count, d.clipSpans, n, d.spansA);
      spans = d.spansA;
    }
    if (s.mask != nullptr) {
      const uint32_t n = PictCanvasClipSpans(canvas, &d.maskCursor, cy, d.maskSpans);
      count = PictIntersectSpans(spans, count, d.maskSpans, n, d.spansB);
      spans = d.spansB;
    }
    if (runs) {
      for (uint32_t i = 0; i + 1 < count; i += 2) {
        const int32_t x0 = spans[i] > runFirst ? spans[i] : runFirst;
        const int32_t x1 = spans[i + 1] < runLast ? spans[i + 1] : runLast;
        if (x0 >= x1) continue;
        if (MaskRuns(&d)) {
          CombineRun(&d, cy, x0, x1);
        } else {
          CopyRun(&d, cy, x0, x1);
        }
      }
      continue;
    }
    for (uint32_t i = 0; i + 1 < count; i += 2) DrawSpan(&d, cy, spans[i], spans[i + 1], row);
  }
}
