#pragma once
// The drawing state QuickDraw keeps while a picture plays: the pen, the
// patterns, the colours, the origin, the clip, the text settings and the
// last shape of each family for the "same" opcodes. Coordinates are kept
// as the picture gives them: the canvas's frame moved by the Origin
// opcodes' sum (`originH`, `originV`) turns them into canvas pixels. The caller owns the record (it
// is large: the pixel patterns and the last polygon and region are held in it).
#include <cstdint>

#include "pict/render/canvas.h"
#include "pict/render/pattern.h"
#include "pict/render/region.h"
#include "pict/render/shape_span.h"

constexpr uint32_t kDrawMaxShapeBytes = 0xFFFF;  // a polygon or region's size word
constexpr uint32_t kDrawMaxPolyPoints = (kDrawMaxShapeBytes - 10) / 4;
// Most inversion points one row of a region can hold.
constexpr uint32_t kDrawRegionMaxPoints = kDrawMaxShapeBytes / 2;
// Values of the rows a framed region keeps at once: the rows within the
// pen's height above and below the row drawn.
constexpr uint32_t kDrawFrameRegionValues = 1u << 18;
constexpr uint32_t kDrawFontNameBytes = 64;  // a Pascal string's 255 cut to what names need

struct DrawState {
  uint8_t version;  // 1 or 2

  int32_t penH, penV;  // picture coordinates
  int32_t penWidth, penHeight;
  uint16_t penMode;
  int32_t originH, originV;  // the Origin opcodes' sum
  int32_t ovalWidth, ovalHeight;

  Pattern8 penPattern, fillPattern, backPattern;
  bool penHasTile, fillHasTile, backHasTile;
  PictRgb fore, back;

  // The Clip opcode's region (its bytes in clipBytes), in the coordinates
  // of the time it is used, as QuickDraw keeps a port's clip; the frame
  // until a picture sets one.
  bool hasClip;
  PictRegion clip;

  // Text.
  int32_t fontNumber;
  int32_t namedFontNumber;  // the number the last FontName named, or -1
  char fontName[kDrawFontNameBytes];
  uint16_t textSize;
  uint8_t textFace;
  uint16_t textMode;
  int32_t textH, textV;  // picture coordinates

  // Last shapes, picture coordinates: rectangle, round rectangle, oval,
  // arc (top, left, bottom, right) and the arc's angles; the last polygon
  // and region as stored.
  int32_t lastRect[4], lastRoundRect[4], lastOval[4], lastArc[4];
  int32_t lastArcStart, lastArcExtent;
  uint32_t lastPolyBytes, lastRegionBytes;  // 0: none yet

  // The direct canvas's forms of the last inks painted with, so that
  // shapes drawn alike do not make them again.
  static constexpr uint32_t kInkCache = 4;
  PictRgbInkRows inks[kInkCache];
  uint32_t inkCount;  // entries in use
  uint32_t inkNext;   // the entry replaced next

  PixPatTile penTile, fillTile, backTile;
  uint8_t lastPoly[kDrawMaxShapeBytes];
  uint8_t lastRegion[kDrawMaxShapeBytes];
  uint8_t clipBytes[kDrawMaxShapeBytes];
  // Working room: a polygon's edges and crossings, the clip's and a region shape's
  // cursors and spans, a framed region's rows.
  int32_t polyRoom[7 * (kDrawMaxPolyPoints + 1)];
  int32_t clipCursorRoom[2 * kDrawRegionMaxPoints];
  int32_t clipSpans[kDrawRegionMaxPoints + 2];
  int32_t shapeCursorRoom[2 * kDrawRegionMaxPoints];
  int32_t shapeSpans[6 * kDrawRegionMaxPoints + 8];
  int32_t frameRows[kDrawFrameRegionValues];
  uint32_t frameRowCounts[kDrawFrameRegionValues / 2];
};

// QuickDraw's state at the start of a picture.
void DrawStateReset(DrawState* state, uint8_t version);

// The eight colours of the old colour model (FgColor, BkColor) as Color
// QuickDraw gives them; black for a value that names none.
PictRgb DrawOldColour(uint32_t value);
