#pragma once
#include <cstdint>

#include "pict/common/opcode_walk.h"
#include "pict/render/region.h"
#include "pict/render/rgb_run.h"

// The canvas: a picture's frame drawn in memory its caller owns. The codec
// never allocates it; the caller asks PictCanvasBytes how much it needs,
// allocates that, and hands it to PictCanvasInit, which paints it white.
//
// Coordinates. Everything in a picture (rectangles, regions, pen positions)
// is in picture coordinates, QuickDraw points. The canvas covers `frame` at
// xScale = xNum / xDen canvas pixels per point across and yNum / yDen down
// (each at least 1: a canvas never has fewer pixels than its frame has
// points). The picture point (px, py) covers the canvas columns
//   [PictCanvasColumn(c, px), PictCanvasColumn(c, px + 1))
// and rows likewise; a canvas pixel (cx, cy) belongs to the point
//   (PictPictureX(c, cx), PictPictureY(c, cy)).
// At scale 1 (the usual case) cx = px - frame.left and cy = py - frame.top.
//
// Painting a shape, one row at a time (what a shape, pattern or text stage
// does):
//
//   PictInk ink;
//   PictPaint paint{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},  // pattern
//                   fore, back, kPictModePatCopy};
//   PictInkFromPaint(canvas, &paint, &ink);
//   PictRegionCursor clip;                        // the picture's clip region
//   PictRegionCursorStart(&clip, &clipRegion, cursorScratch, cursorCount);
//   for (cy = top row; cy < bottom row; ++cy) {   // canvas rows, increasing
//     n = PictCanvasClipSpans(canvas, &clip, cy, clipSpans);
//     // the shape's columns on this row, canvas pixels:
//     PictPaintSpans(canvas, cy, clipSpans, n, cx0, cx1, &ink);
//   }
//
// PictCanvasClipSpans needs room for clipRegion.maxPoints values (at least
// 2); a null clip means the whole row. PictPaintSpan paints one span with no
// clip beyond the canvas itself. Rows may be painted in any order, but a
// cursor walks its region fastest when its rows increase.
//
// Transfer modes: the pattern's bit for a pixel selects the fore colour (1)
// or the back colour (0); modes 0-7 (srcCopy ... notSrcBic) and 8-15
// (patCopy ... notPatBic) then act as QuickDraw's, by the low three bits:
//   copy: 1 -> fore, 0 -> back        or:  1 -> fore, 0 -> unchanged
//   xor:  1 -> inverted, 0 -> unchanged  bic: 1 -> back, 0 -> unchanged
//   not forms (4-7, 12-15): the same with the bit inverted first.
// transparent (36) acts as or; ditherCopy (64, or 64 added to a mode) as the
// mode without it; any other mode as copy. A solid colour is the pattern of
// all ones with that fore colour. Inverting a pixel complements its red,
// green and blue on a direct canvas and its bit on a bilevel one; on an
// indexed canvas it takes the palette entry nearest the complemented colour.
//
// Patterns are aligned to the frame's top-left point: the pixel of point
// (px, py) takes bit (7 - (px - frame.left) % 8) of
// pattern[(py - frame.top) % 8], so a scaled canvas shows the pattern at its
// size in points.
//
// Colours on a bilevel canvas: a colour darker than middle grey (luminance
// below 128) is black. On an indexed canvas a colour takes the nearest entry
// of the palette. A stage that draws colours should let the renderer's plan
// choose a direct canvas for such pictures.

enum PictCanvasFormat : uint8_t {
  kPictCanvasBilevel = 1,  // 1 bit a pixel, leftmost in the high bit: 1 black, 0 white
  kPictCanvasIndexed = 2,  // 1 byte a pixel: an entry of `palette`
  kPictCanvasRgb = 3,      // 3 bytes a pixel: blue, green, red, as the host takes them
};

// The largest canvas drawn: 256 MiB, checked before anything is allocated.
constexpr uint64_t kPictCanvasMaxBytes = 256ull << 20;
// Canvas sides are limited to what the codec block's 16-bit sizes hold.
constexpr int32_t kPictCanvasMaxSide = 0xFFFF;

struct PictRgb {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

struct PictCanvas {
  uint8_t* pixels;  // the caller's memory: height rows, stride bytes apart (see bottomUp)
  uint32_t stride;  // PictCanvasRowBytes(format, width)
  int32_t width;    // pixels, 1 .. kPictCanvasMaxSide
  int32_t height;
  uint8_t format;           // PictCanvasFormat
  uint8_t whiteIndex;       // indexed: the palette entry the canvas starts as
  uint16_t paletteEntries;  // indexed: entries of palette in use, 1 .. 256
  const uint8_t* palette;   // indexed: 256 red, green, blue triples; else null
  PictRect frame;           // picture coordinates the canvas covers
  uint32_t xNum, xDen;      // canvas columns per point: xNum / xDen >= 1
  uint32_t yNum, yDen;
  // The rows lie bottom row first, as in a host's device-independent
  // bitmap, so that a picture can be drawn straight into the host's rows;
  // false: top row first.
  bool bottomUp;
};

// The first byte of canvas row cy (0: the top row), 0 <= cy < height.
inline uint8_t* PictCanvasRowAddress(const PictCanvas* canvas, int32_t cy) {
  const auto row = static_cast<size_t>(canvas->bottomUp ? canvas->height - 1 - cy : cy);
  return canvas->pixels + row * canvas->stride;
}

// Bytes of one canvas row (each row starts on a 4-byte boundary; the bytes
// after its pixels are 0): the stride of the host's rows of that form.
uint32_t PictCanvasRowBytes(uint8_t format, int32_t width);

// The memory a canvas of this format and size needs, in *bytes. False when
// a side is below 1 or above kPictCanvasMaxSide, or the canvas would be
// larger than kPictCanvasMaxBytes.
bool PictCanvasBytes(uint8_t format, int32_t width, int32_t height, uint64_t* bytes);

// Fills the canvas record and paints every pixel white (whiteIndex on an
// indexed canvas). The record's pixels, format, width, height, frame,
// scales and, for an indexed canvas, palette, paletteEntries and whiteIndex
// must be set; `bytes` is the memory at pixels. False, touching nothing,
// when the memory is smaller than PictCanvasBytes or a field is out of range.
// With `white` false only the row padding is set: for a caller that knows
// every pixel will be painted.
bool PictCanvasInit(PictCanvas* canvas, uint64_t bytes, bool white = true);

// Canvas column where picture x `px` starts, limited to [0, width]; rows
// likewise.
int32_t PictCanvasColumn(const PictCanvas* canvas, int32_t px);
int32_t PictCanvasRow(const PictCanvas* canvas, int32_t py);
// The same without the limit: where the column or row would be on a canvas
// without edges (for rectangles that reach past the frame).
int64_t PictCanvasColumnExact(const PictCanvas* canvas, int32_t px);
int64_t PictCanvasRowExact(const PictCanvas* canvas, int32_t py);
// The picture point a canvas column or row belongs to.
int32_t PictPictureX(const PictCanvas* canvas, int32_t cx);
int32_t PictPictureY(const PictCanvas* canvas, int32_t cy);

// The canvas columns of row cy that the clip region lets drawing touch, as
// increasing pairs [x0, x1) inside the canvas, written to `spans` (room for
// clip->region->maxPoints values, at least 2). A null clip gives the whole
// row. Returns the number of values written.
uint32_t PictCanvasClipSpans(const PictCanvas* canvas, PictRegionCursor* clip, int32_t cy,
                             int32_t* spans);

// Transfer modes as stored in the file.
enum : uint16_t {
  kPictModeSrcCopy = 0,
  kPictModeSrcOr = 1,
  kPictModeSrcXor = 2,
  kPictModeSrcBic = 3,
  kPictModeNotSrcCopy = 4,
  kPictModeNotSrcOr = 5,
  kPictModeNotSrcXor = 6,
  kPictModeNotSrcBic = 7,
  kPictModePatCopy = 8,
  kPictModePatOr = 9,
  kPictModePatXor = 10,
  kPictModePatBic = 11,
  kPictModeNotPatCopy = 12,
  kPictModeNotPatOr = 13,
  kPictModeNotPatXor = 14,
  kPictModeNotPatBic = 15,
  kPictModeTransparent = 36,
  kPictModeDitherCopy = 64,
};

// What a mode does to a pixel, once the source bit (or colour) is known.
enum PictOperation : uint8_t {
  kPictOpCopy = 0,
  kPictOpOr = 1,
  kPictOpXor = 2,
  kPictOpBic = 3,
};

// A mode as an operation and whether the source is inverted first. Modes
// other than 0-15 and 36 (with or without the ditherCopy flag) give copy.
struct PictModeOperation {
  uint8_t operation;  // PictOperation
  bool invert;        // the not forms
  bool transparent;   // mode 36: a source pixel of the back colour is not drawn
};
PictModeOperation PictOperationOfMode(uint16_t mode);

// A pattern, colours and a mode, as the picture gives them.
struct PictPaint {
  uint8_t pattern[8];  // row r of the 8x8 pattern, leftmost pixel in the high bit
  PictRgb fore;
  PictRgb back;
  uint16_t mode;
};

// A paint resolved for one canvas: the colours as canvas pixel values.
struct PictInk {
  uint8_t pattern[8];  // already inverted for the not forms
  uint32_t fore;       // bilevel: 0 or 1; indexed: entry; direct: 0xRRGGBB
  uint32_t back;
  uint8_t operation;  // PictOperation
  uint8_t solid;      // 1: every pattern bit is 1; 2: every bit is 0; 0: a pattern
};

void PictInkFromPaint(const PictCanvas* canvas, const PictPaint* paint, PictInk* ink);

// A colour as a pixel value of the canvas (see PictInk::fore).
uint32_t PictCanvasValue(const PictCanvas* canvas, PictRgb colour);

// Paints canvas row cy from column cx0 up to cx1, limited to the canvas.
void PictPaintSpan(PictCanvas* canvas, int32_t cy, int32_t cx0, int32_t cx1, const PictInk* ink);

// An ink made ready for many spans of a direct canvas: for each pattern
// row, made when first used, its effect on the bytes of sixteen pixels,
// p = (p & keep) ^ put.
struct PictRgbInkRows {
  PictInk ink;
  uint8_t built;  // bit r: row r is made
  uint8_t keep[8][kRgbRunRowBytes];
  uint8_t put[8][kRgbRunRowBytes];
};
void PictRgbInkRowsFrom(const PictInk* ink, PictRgbInkRows* rows);
// Makes pattern row r of `rows` (0 .. 7).
void PictRgbInkRowsBuild(PictRgbInkRows* rows, uint32_t r);
// Makes every pattern row of `rows` not made yet.
void PictRgbInkRowsBuildAll(PictRgbInkRows* rows);

// Paints [cx0, cx1) of a direct canvas row at `row` with pattern row r:
// inline for the drawing stages' runs.
inline void PictRgbInkRowsPaint(uint8_t* row, uint32_t r, int32_t cx0, int32_t cx1,
                                PictRgbInkRows* rows) {
  if ((rows->built & (1u << r)) == 0) PictRgbInkRowsBuild(rows, r);
  RgbRunPaint(row, cx0, cx1, rows->keep[r], rows->put[r]);
}
// PictPaintSpan on a direct canvas of one column per point (xNum == xDen),
// with [cx0, cx1) already inside the canvas.
void PictPaintRgbRun(PictCanvas* canvas, int32_t cy, int32_t cx0, int32_t cx1,
                     PictRgbInkRows* rows);

// Paints the part of [cx0, cx1) that the spans (as PictCanvasClipSpans
// gives them) cover.
void PictPaintSpans(PictCanvas* canvas, int32_t cy, const int32_t* spans, uint32_t count,
                    int32_t cx0, int32_t cx1, const PictInk* ink);

// One pixel set to a canvas value, or inverted. No bounds check: the caller
// has clipped.
void PictCanvasSet(PictCanvas* canvas, int32_t cx, int32_t cy, uint32_t value);
void PictCanvasInvert(PictCanvas* canvas, int32_t cx, int32_t cy);

// The canvas pixel at (cx, cy) as a colour (tests and delivery).
PictRgb PictCanvasPixel(const PictCanvas* canvas, int32_t cx, int32_t cy);
