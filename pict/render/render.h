#pragma once
// The renderer: a picture drawn the way a classic viewer shows it, every
// bitmap and pixel map placed, scaled, clipped and masked on a canvas the
// size of the picture frame that starts white.
//
//   PictRenderPlan plan;                           // two passes over the picture
//   PictPlanPicture(&window, start, &plan);        // 1: sizes, colours, limits
//   allocate plan.canvasBytes and plan.scratchBytes
//   PictCanvasFromPlan(&plan, pixels, &canvas);
//   rewind; PictRenderPicture(&window, start, &plan, &canvas, scratch);   // 2: draw
//
// Both passes take the bytes through the one opcode walk
// (pict/common/opcode_walk.h) and allocate nothing. The window must stand at
// file offset `start`, the picture's size word, and should hold at least
// kPictRenderWindowBytes (a mask region is kept while its map's record is
// read).
//
// What the plan decides:
//   - the frame: the picture frame, or where an extended version-2 header
//     gives one (a rectangle of pixels at its resolution), that rectangle
//     in points: real files need it where the two differ;
//   - resolution: the canvas has as many pixels per point as the most
//     detailed map was drawn with (its source over its destination, at least
//     one), so that no map loses pixels; a 300 dpi map drawn into a 72 dpi
//     frame gives a canvas of the map's own pixels, reported at 300 dpi;
//   - colour: bitmaps only (black on white) give a bilevel canvas, indexed
//     maps of one colour table an indexed one, anything else 24-bit;
//   - old writers' rounding: a frame at most 7 points wider than its only
//     map, with the same top-left corner and height, is the map's: those
//     writers rounded the frame's width up to the row's whole bytes, and the
//     extra columns were never drawn.
#include <cstdint>

#include "pict/common/byte_window.h"
#include "pict/common/image_decoder.h"
#include "pict/common/opcode_walk.h"
#include "pict/common/reason.h"
#include "pict/render/canvas.h"
#include "pict/render/glyph_source.h"

constexpr uint32_t kPictRenderOpaqueMaps = 16;
constexpr uint32_t kPictRenderWindowBytes = 0x10000 + 0x100;
// Rooms of the scratch: the clip region and a map's mask region, each at
// most what the walk accepts for a region.
constexpr uint32_t kPictRenderRegionRoom = 0x8000;

struct PictRenderPlan {
  PictReason reason;  // kNone, or why the picture cannot be drawn
  PictRect frame;     // picture coordinates the canvas covers
  int32_t width;      // canvas pixels
  int32_t height;
  uint32_t xNum, xDen;  // canvas pixels per point (see canvas.h)
  uint32_t yNum, yDen;
  uint16_t xRes, yRes;  // dots per inch of the canvas
  uint8_t format;       // PictCanvasFormat
  uint8_t depth;        // bits per pixel to deliver: 1, 4, 8 or 24
  uint16_t paletteEntries;
  uint8_t whiteIndex;
  uint8_t palette[768];   // indexed canvas: red, green, blue triples
  uint64_t canvasBytes;   // memory of the canvas
  uint32_t scratchBytes;  // working memory of the drawing pass
  uint32_t pixelOpcodes;  // bitmaps and pixel maps drawn
  // Gathered while planning.
  uint32_t clipPoints;  // most inversion points of a clip region
  uint32_t maskPoints;  // of a mask region
  uint32_t rowScratch;  // most working bytes of one map's rows
  uint8_t sources;      // bits: 1 bilevel, 2 indexed, 4 direct
  bool colouredBits;    // a bitmap drawn in colours other than black on white
  bool tablesDiffer;    // indexed maps of more than one colour table
  bool indexedModes;    // an indexed map drawn in a mode other than copy
  uint8_t indexedDepth;
  bool extendedFrame;       // the frame came from the extended header
  uint32_t drawingOpcodes;  // lines, shapes and text
  uint64_t drawingWork;     // pixels and rows the drawing may touch (draw_budget.h)
  bool drawingColours;      // drawing in colours other than black and white
  // Maps that paint every pixel of their destination (copied whole, no
  // mask, a rectangular clip at most), up to kPictRenderOpaqueMaps of them:
  // when they cover the frame, the canvas need not be painted white first.
  uint16_t opaqueCount;
  bool opaqueAll;  // every map so far was one of those
  PictRect opaque[16];
  bool covered;           // the frame is covered: the canvas starts unpainted
  bool masksHide;         // a mask region hides part of its map's destination
  uint32_t refusedCodec;  // with reason kQuickTimeCodec: the image's four-character code
};

// First pass: walks the whole picture, stepping over every row, and fills
// the plan. Returns plan->reason: kTooLarge for a canvas beyond the
// documented bounds (kPictCanvasMaxBytes, kPictCanvasMaxSide),
// kTooMuchDrawing for drawing beyond DrawBudgetLimit, kNoPixels for
// a picture with neither a bitmap or pixel map nor any drawing, or the
// walk's reason.
PictReason PictPlanPicture(PictByteWindow* window, uint32_t start, PictRenderPlan* plan);

// Fills the canvas record of a plan over `pixels` (plan.canvasBytes) and
// paints it white. `palette` (768 bytes) must outlive the canvas: the
// plan's palette copied where the canvas lives. With `bottomUp` the rows lie
// bottom row first (a host's own rows).
bool PictCanvasFromPlan(const PictRenderPlan& plan, uint8_t* pixels, const uint8_t* palette,
                        PictCanvas* canvas, bool bottomUp = false);

// Second pass: draws the picture into the canvas. `scratch` holds
// plan.scratchBytes bytes, aligned for 32-bit values. kDamagedRows or
// kTruncated when rows the plan stepped over do not unpack, kNoFont for
// text without `glyphs` (drawing opcodes: pict/render/draw_opcode.h),
// kQuickTimeJpeg or kQuickTimeOther for a compressed image without
// `images` and kDamagedRows for one that does not decode; the canvas is
// then not a picture to deliver.
PictReason PictRenderPicture(PictByteWindow* window, uint32_t start, const PictRenderPlan* plan,
                             PictCanvas* canvas, uint8_t* scratch, uint32_t scratchBytes,
                             const GlyphSource* glyphs = nullptr,
                             const PictImageDecoder* images = nullptr);
