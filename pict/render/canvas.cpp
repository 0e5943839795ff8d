#include "pict/render/canvas.h"

#include <cstring>

#include "pict/render/rgb_run.h"

namespace {

int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t CeilDiv(int64_t a, int64_t b) {
  return -FloorDiv(-a, b);
}

int32_t Clamp(int64_t v, int32_t high) {
  if (v < 0) return 0;
  if (v > high) return high;
  return static_cast<int32_t>(v);
}

uint32_t Luminance(PictRgb c) {
  return (299u * c.red + 587u * c.green + 114u * c.blue) / 1000u;
}

uint8_t NearestEntry(const PictCanvas* canvas, PictRgb c) {
  uint32_t best = 0;
  uint32_t bestDistance = UINT32_MAX;
  for (uint32_t i = 0; i < canvas->paletteEntries; ++i) {
    const uint8_t* e = canvas->palette + 3 * i;
    const int32_t dr = e[0] - c.red;
    const int32_t dg = e[1] - c.green;
    const int32_t db = e[2] - c.blue;
    const auto distance = static_cast<uint32_t>(dr * dr + dg * dg + db * db);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
      if (distance == 0) break;
    }
  }
  return static_cast<uint8_t>(best);
}

uint8_t* RowAt(PictCanvas* canvas, int32_t cy) {
  return PictCanvasRowAddress(canvas, cy);
}

bool PatternBit(const PictCanvas* canvas, const PictInk* ink, int32_t cx, int32_t row) {
  const auto column = static_cast<uint32_t>(PictPictureX(canvas, cx) - canvas->frame.left) & 7u;
  return ((ink->pattern[row] >> (7u - column)) & 1u) != 0;
}

}  // namespace

uint32_t PictCanvasRowBytes(uint8_t format, int32_t width) {
  if (width <= 0 || width > kPictCanvasMaxSide) return 0;
  const auto w = static_cast<uint32_t>(width);
  uint32_t bytes = 0;
  switch (format) {
    case kPictCanvasBilevel:
      bytes = (w + 7) / 8;
      break;
    case kPictCanvasIndexed:
      bytes = w;
      break;
    case kPictCanvasRgb:
      bytes = 3 * w;
      break;
    default:
      return 0;
  }
  return (bytes + 3u) & ~3u;
}

bool PictCanvasBytes(uint8_t format, int32_t width, int32_t height, uint64_t* bytes) {
  const uint32_t row = PictCanvasRowBytes(format, width);
  if (row == 0 || height <= 0 || height > kPictCanvasMaxSide) return false;
  const uint64_t total = static_cast<uint64_t>(row) * static_cast<uint64_t>(height);
  if (total > kPictCanvasMaxBytes) return false;
  *bytes = total;
  return true;
}

bool PictCanvasInit(PictCanvas* canvas, uint64_t bytes, bool white) {
  uint64_t need = 0;
  if (canvas == nullptr || canvas->pixels == nullptr ||
      !PictCanvasBytes(canvas->format, canvas->width, canvas->height, &need) || bytes < need) {
    return false;
  }
  if (canvas->xDen == 0 || canvas->yDen == 0 || canvas->xNum < canvas->xDen ||
      canvas->yNum < canvas->yDen) {
    return false;
  }
  if (canvas->format == kPictCanvasIndexed &&
      (canvas->palette == nullptr || canvas->paletteEntries == 0 || canvas->paletteEntries > 256 ||
       canvas->whiteIndex >= canvas->paletteEntries)) {
    return false;
  }
  canvas->stride = PictCanvasRowBytes(canvas->format, canvas->width);
  const auto width = static_cast<size_t>(canvas->width);
  if (canvas->format == kPictCanvasBilevel) {
    // White is 0, and so are the bits after a row's pixels: cleared even
    // when every pixel will be painted (a bit a pixel costs little).
    std::memset(canvas->pixels, 0, static_cast<size_t>(need));
    return true;
  }
  // White pixels; the bytes after a row's pixels stay 0, as a host's rows
  // are padded.
  const size_t used = canvas->format == kPictCanvasIndexed ? width : 3 * width;
  const int value = canvas->format == kPictCanvasIndexed ? canvas->whiteIndex : 0xFF;
  for (int32_t y = 0; y < canvas->height; ++y) {
    uint8_t* row = PictCanvasRowAddress(canvas, y);
    if (white) std::memset(row, value, used);
    std::memset(row + used, 0, canvas->stride - used);
  }
  return true;
}

int64_t PictCanvasColumnExact(const PictCanvas* canvas, int32_t px) {
  const int64_t offset = static_cast<int64_t>(px) - canvas->frame.left;
  return CeilDiv(offset * canvas->xNum, canvas->xDen);
}

int64_t PictCanvasRowExact(const PictCanvas* canvas, int32_t py) {
  const int64_t offset = static_cast<int64_t>(py) - canvas->frame.top;
  return CeilDiv(offset * canvas->yNum, canvas->yDen);
}

int32_t PictCanvasColumn(const PictCanvas* canvas, int32_t px) {
  return Clamp(PictCanvasColumnExact(canvas, px), canvas->width);
}

int32_t PictCanvasRow(const PictCanvas* canvas, int32_t py) {
  return Clamp(PictCanvasRowExact(canvas, py), canvas->height);
}

int32_t PictPictureX(const PictCanvas* canvas, int32_t cx) {
  if (canvas->xNum == canvas->xDen) return canvas->frame.left + cx;
  return static_cast<int32_t>(canvas->frame.left +
                              FloorDiv(static_cast<int64_t>(cx) * canvas->xDen, canvas->xNum));
}

int32_t PictPictureY(const PictCanvas* canvas, int32_t cy) {
  if (canvas->yNum == canvas->yDen) return canvas->frame.top + cy;
  return static_cast<int32_t>(canvas->frame.top +
                              FloorDiv(static_cast<int64_t>(cy) * canvas->yDen, canvas->yNum));
}

uint32_t PictCanvasClipSpans(const PictCanvas* canvas, PictRegionCursor* clip, int32_t cy,
                             int32_t* spans) {
  if (cy < 0 || cy >= canvas->height) return 0;
  if (clip == nullptr) {
    spans[0] = 0;
    spans[1] = canvas->width;
    return 2;
  }
  const uint32_t count = PictRegionRow(clip, PictPictureY(canvas, cy), spans);
  uint32_t n = 0;
  for (uint32_t i = 0; i + 1 < count; i += 2) {
    const int32_t x0 = PictCanvasColumn(canvas, spans[i]);
    const int32_t x1 = PictCanvasColumn(canvas, spans[i + 1]);
    if (x0 >= x1) continue;
    spans[n++] = x0;
    spans[n++] = x1;
  }
  return n;
}

PictModeOperation PictOperationOfMode(uint16_t mode) {
  const auto m = static_cast<uint16_t>(mode & ~kPictModeDitherCopy);
  if (m < 16) {
    return PictModeOperation{static_cast<uint8_t>(m & 3u), (m & 4u) != 0, false};
  }
  if (m == kPictModeTransparent) return PictModeOperation{kPictOpOr, false, true};
  // Arithmetic modes and hilite: drawn as a plain copy.
  return PictModeOperation{kPictOpCopy, false, false};
}

uint32_t PictCanvasValue(const PictCanvas* canvas, PictRgb colour) {
  switch (canvas->format) {
    case kPictCanvasBilevel:
      return Luminance(colour) < 128 ? 1u : 0u;
    case kPictCanvasIndexed:
      return NearestEntry(canvas, colour);
    default:
      return (static_cast<uint32_t>(colour.red) << 16) |
             (static_cast<uint32_t>(colour.green) << 8) | colour.blue;
  }
}

void PictInkFromPaint(const PictCanvas* canvas, const PictPaint* paint, PictInk* ink) {
  const PictModeOperation op = PictOperationOfMode(paint->mode);
  uint8_t all = 0xFF;
  uint8_t any = 0;
  for (int i = 0; i < 8; ++i) {
    const auto bits = static_cast<uint8_t>(op.invert ? ~paint->pattern[i] : paint->pattern[i]);
    ink->pattern[i] = bits;
    all &= bits;
    any |= bits;
  }
  ink->solid = all == 0xFF ? 1 : (any == 0 ? 2 : 0);
  ink->fore = PictCanvasValue(canvas, paint->fore);
  ink->back = PictCanvasValue(canvas, paint->back);
  ink->operation = op.operation;
}

void PictCanvasSet(PictCanvas* canvas, int32_t cx, int32_t cy, uint32_t value) {
  uint8_t* row = RowAt(canvas, cy);
  const auto x = static_cast<uint32_t>(cx);
  switch (canvas->format) {
    case kPictCanvasBilevel: {
      const auto bit = static_cast<uint8_t>(0x80u >> (x & 7u));
      if (value != 0) {
        row[x >> 3] = static_cast<uint8_t>(row[x >> 3] | bit);
      } else {
        row[x >> 3] = static_cast<uint8_t>(row[x >> 3] & ~bit);
      }
      break;
    }
    case kPictCanvasIndexed:
      row[x] = static_cast<uint8_t>(value);
      break;
    default: {
      uint8_t* p = row + 3 * x;
      p[0] = static_cast<uint8_t>(value);
      p[1] = static_cast<uint8_t>(value >> 8);
      p[2] = static_cast<uint8_t>(value >> 16);
      break;
    }
  }
}

void PictCanvasInvert(PictCanvas* canvas, int32_t cx, int32_t cy) {
  uint8_t* row = RowAt(canvas, cy);
  const auto x = static_cast<uint32_t>(cx);
  switch (canvas->format) {
    case kPictCanvasBilevel:
      row[x >> 3] = static_cast<uint8_t>(row[x >> 3] ^ (0x80u >> (x & 7u)));
      break;
    case kPictCanvasIndexed: {
      const uint8_t* e = canvas->palette + 3 * row[x];
      const PictRgb inverse{static_cast<uint8_t>(~e[0]), static_cast<uint8_t>(~e[1]),
                            static_cast<uint8_t>(~e[2])};
      row[x] = NearestEntry(canvas, inverse);
      break;
    }
    default: {
      uint8_t* p = row + 3 * x;
      p[0] = static_cast<uint8_t>(~p[0]);
      p[1] = static_cast<uint8_t>(~p[1]);
      p[2] = static_cast<uint8_t>(~p[2]);
      break;
    }
  }
}

PictRgb PictCanvasPixel(const PictCanvas* canvas, int32_t cx, int32_t cy) {
  const uint8_t* row = PictCanvasRowAddress(canvas, cy);
  const auto x = static_cast<uint32_t>(cx);
  switch (canvas->format) {
    case kPictCanvasBilevel: {
      const bool black = ((row[x >> 3] >> (7u - (x & 7u))) & 1u) != 0;
      const uint8_t v = black ? 0 : 255;
      return PictRgb{v, v, v};
    }
    case kPictCanvasIndexed: {
      const uint8_t* e = canvas->palette + 3 * row[x];
      return PictRgb{e[0], e[1], e[2]};
    }
    default: {
      const uint8_t* p = row + 3 * x;
      return PictRgb{p[2], p[1], p[0]};
    }
  }
}

namespace {

// Spans of a canvas with as many columns as points, where canvas column cx
// takes pattern column cx & 7: whole runs at a time rather than pixel by
// pixel. Same pixels as the general loop below.
void PaintBilevelRun(uint8_t* row, int32_t cx0, int32_t cx1, uint8_t bits, const PictInk* ink) {
  const uint8_t fore = ink->fore != 0 ? 0xFF : 0x00;
  const uint8_t back = ink->back != 0 ? 0xFF : 0x00;
  for (int32_t byte = cx0 >> 3; byte <= (cx1 - 1) >> 3; ++byte) {
    uint8_t mask = 0xFF;
    if (byte == cx0 >> 3) mask = static_cast<uint8_t>(mask & (0xFFu >> (cx0 & 7)));
    if (byte == (cx1 - 1) >> 3)
      mask = static_cast<uint8_t>(mask & (0xFF00u >> (((cx1 - 1) & 7) + 1)));
    uint8_t& d = row[byte];
    uint8_t value = d;
    switch (ink->operation) {
      case kPictOpCopy:
        value = static_cast<uint8_t>((bits & fore) | (~bits & back));
        break;
      case kPictOpOr:
        value = static_cast<uint8_t>((d & ~bits) | (bits & fore));
        break;
      case kPictOpXor:
        value = static_cast<uint8_t>(d ^ bits);
        break;
      default:
        value = static_cast<uint8_t>((d & ~bits) | (bits & back));
        break;
    }
    d = static_cast<uint8_t>((d & ~mask) | (value & mask));
  }
}

// An ink's effect on one pattern row of a direct canvas, as
// p = (p & keep) ^ put per byte, for 24 pixels (the row three times over,
// kRgbRunRowBytes) as RgbRunPaint takes it.
void RgbRowOf(const PictInk* ink, uint8_t bits, uint8_t* keep, uint8_t* put) {
  // A pixel's three bytes in the canvas's order, blue, green, red, as the
  // low bytes of a word; each pixel is written as four bytes, the fourth
  // overwritten by the next pixel and, for the last, by the copies below.
  const uint32_t fore = ink->fore & 0xFFFFFFu;
  const uint32_t back = ink->back & 0xFFFFFFu;
  constexpr uint32_t kNone = 0;
  constexpr uint32_t kAll = 0xFFFFFFu;
  // For a set and a clear pattern bit: what is kept, what is put.
  uint32_t keepSet = kNone;
  uint32_t keepClear = kAll;
  uint32_t putSet = kNone;
  uint32_t putClear = kNone;
  switch (ink->operation) {
    case kPictOpCopy:
      keepClear = kNone, putSet = fore, putClear = back;
      break;
    case kPictOpOr:
      putSet = fore;
      break;
    case kPictOpXor:
      keepSet = kAll, putSet = kAll;
      break;
    default:
      putSet = back;
      break;
  }
  for (int k = 0; k < 8; ++k) {
    const bool bit = ((bits >> (7 - k)) & 1u) != 0;
    const uint32_t keepWord = bit ? keepSet : keepClear;
    const uint32_t putWord = bit ? putSet : putClear;
    const uint8_t keepBytes[4] = {static_cast<uint8_t>(keepWord),
                                  static_cast<uint8_t>(keepWord >> 8),
                                  static_cast<uint8_t>(keepWord >> 16), 0};
    const uint8_t putBytes[4] = {static_cast<uint8_t>(putWord), static_cast<uint8_t>(putWord >> 8),
                                 static_cast<uint8_t>(putWord >> 16), 0};
    std::memcpy(keep + 3 * k, keepBytes, 4);
    std::memcpy(put + 3 * k, putBytes, 4);
  }
  for (size_t copy = kRgbRunPeriodBytes; copy < kRgbRunRowBytes; copy += kRgbRunPeriodBytes) {
    std::memcpy(keep + copy, keep, kRgbRunPeriodBytes);
    std::memcpy(put + copy, put, kRgbRunPeriodBytes);
  }
}

}  // namespace

void PictPaintSpan(PictCanvas* canvas, int32_t cy, int32_t cx0, int32_t cx1, const PictInk* ink) {
  if (cy < 0 || cy >= canvas->height) return;
  if (cx0 < 0) cx0 = 0;
  if (cx1 > canvas->width) cx1 = canvas->width;
  if (cx0 >= cx1) return;
  const auto patternRow = static_cast<uint32_t>(PictPictureY(canvas, cy) - canvas->frame.top) & 7u;
  // One column a point, or an ink of one bit throughout: runs of the whole
  // span.
  if ((canvas->xNum == canvas->xDen || ink->solid != 0) &&
      (canvas->format == kPictCanvasRgb || canvas->format == kPictCanvasBilevel)) {
    // Patterns are aligned to the frame's left: canvas column cx takes
    // pattern column cx & 7.
    const uint8_t bits = ink->solid == 1 ? 0xFF : ink->solid == 2 ? 0x00 : ink->pattern[patternRow];
    if (canvas->format == kPictCanvasRgb) {
      uint8_t keep[kRgbRunRowBytes];
      uint8_t put[kRgbRunRowBytes];
      RgbRowOf(ink, bits, keep, put);
      RgbRunPaint(RowAt(canvas, cy), cx0, cx1, keep, put);
    } else {
      PaintBilevelRun(RowAt(canvas, cy), cx0, cx1, bits, ink);
    }
    return;
  }
  if (canvas->format == kPictCanvasRgb || canvas->format == kPictCanvasBilevel) {
    // More columns than points: the columns of one point share its pattern
    // bit, so each point's columns are one run.
    const uint8_t bits = ink->solid == 1 ? 0xFF : ink->solid == 2 ? 0x00 : ink->pattern[patternRow];
    uint8_t keep[2][kRgbRunRowBytes];
    uint8_t put[2][kRgbRunRowBytes];
    if (canvas->format == kPictCanvasRgb) {
      RgbRowOf(ink, 0x00, keep[0], put[0]);
      RgbRowOf(ink, 0xFF, keep[1], put[1]);
    }
    uint8_t* row = RowAt(canvas, cy);
    for (int32_t cx = cx0; cx < cx1;) {
      const int32_t px = PictPictureX(canvas, cx);
      int32_t end = PictCanvasColumn(canvas, px + 1);
      if (end > cx1) end = cx1;
      if (end <= cx) end = cx + 1;
      const auto column = static_cast<uint32_t>(px - canvas->frame.left) & 7u;
      const int bit = (bits >> (7u - column)) & 1;
      if (canvas->format == kPictCanvasRgb) {
        RgbRunPaint(row, cx, end, keep[bit], put[bit]);
      } else {
        PaintBilevelRun(row, cx, end, bit ? 0xFF : 0x00, ink);
      }
      cx = end;
    }
    return;
  }
  for (int32_t cx = cx0; cx < cx1; ++cx) {
    const bool bit =
        ink->solid == 1 ||
        (ink->solid == 0 && PatternBit(canvas, ink, cx, static_cast<int32_t>(patternRow)));
    switch (ink->operation) {
      case kPictOpCopy:
        PictCanvasSet(canvas, cx, cy, bit ? ink->fore : ink->back);
        break;
      case kPictOpOr:
        if (bit) PictCanvasSet(canvas, cx, cy, ink->fore);
        break;
      case kPictOpXor:
        if (bit) PictCanvasInvert(canvas, cx, cy);
        break;
      default:
        if (bit) PictCanvasSet(canvas, cx, cy, ink->back);
        break;
    }
  }
}

void PictRgbInkRowsFrom(const PictInk* ink, PictRgbInkRows* rows) {
  rows->ink = *ink;
  rows->built = 0;
}

void PictRgbInkRowsBuild(PictRgbInkRows* rows, uint32_t r) {
  const PictInk& ink = rows->ink;
  const uint8_t bits = ink.solid == 1 ? 0xFF : ink.solid == 2 ? 0x00 : ink.pattern[r];
  RgbRowOf(&ink, bits, rows->keep[r], rows->put[r]);
  rows->built = static_cast<uint8_t>(rows->built | (1u << r));
}

void PictRgbInkRowsBuildAll(PictRgbInkRows* rows) {
  const PictInk& ink = rows->ink;
  for (uint32_t r = 0; r < 8; ++r) {
    if ((rows->built & (1u << r)) != 0) continue;
    const uint8_t bits = ink.solid == 1 ? 0xFF : ink.solid == 2 ? 0x00 : ink.pattern[r];
    // Most patterns repeat rows (a solid one is one row eight times): a row
    // like one made already is copied.
    uint32_t same = 0;
    while (same < 8 &&
           ((rows->built & (1u << same)) == 0 || (ink.solid == 0 && ink.pattern[same] != bits))) {
      ++same;
    }
    if (same < 8) {
      std::memcpy(rows->keep[r], rows->keep[same], kRgbRunRowBytes);
      std::memcpy(rows->put[r], rows->put[same], kRgbRunRowBytes);
    } else {
      RgbRowOf(&ink, bits, rows->keep[r], rows->put[r]);
    }
    rows->built = static_cast<uint8_t>(rows->built | (1u << r));
  }
}

void PictPaintRgbRun(PictCanvas* canvas, int32_t cy, int32_t cx0, int32_t cx1,
                     PictRgbInkRows* rows) {
  // At one row a point the pattern row is the canvas row's.
  const auto r = (canvas->yNum == canvas->yDen
                      ? static_cast<uint32_t>(cy)
                      : static_cast<uint32_t>(PictPictureY(canvas, cy) - canvas->frame.top)) &
                 7u;
  PictRgbInkRowsPaint(RowAt(canvas, cy), r, cx0, cx1, rows);
}

void PictPaintSpans(PictCanvas* canvas, int32_t cy, const int32_t* spans, uint32_t count,
                    int32_t cx0, int32_t cx1, const PictInk* ink) {
  for (uint32_t i = 0; i + 1 < count; i += 2) {
    const int32_t x0 = spans[i] > cx0 ? spans[i] : cx0;
    const int32_t x1 = spans[i + 1] < cx1 ? spans[i + 1] : cx1;
    if (x0 < x1) PictPaintSpan(canvas, cy, x0, x1, ink);
  }
}
