#pragma once
// Plays a picture's drawing opcodes: the state opcodes (pen, patterns,
// colours, origin, clip, text settings), the lines, rectangles, rounded
// rectangles, ovals, arcs, polygons and regions with the verbs frame,
// paint, erase, invert and fill and their "same" forms, and the text.
//
// Verbs: frame and paint draw with the pen pattern in the pen mode, erase
// with the background pattern and fill with the fill pattern in patCopy;
// invert complements each pixel. Pixel patterns are drawn in their own
// colours. Everything is limited to the frame and the clip region.
//
// Picture comments change nothing: the polygon comments (PolyBegin,
// PolyEnd, PolyClose, PolySmooth, PolyIgnore) and the text comments
// (TextBegin, TextEnd, TextCenter, StringBegin, StringEnd, the rotation
// ones), PostScript and application comments are stepped over; the
// drawing opcodes that go with them are drawn as they stand.
#include <cstdint>

#include "pict/common/opcode_walk.h"
#include "pict/common/reason.h"
#include "pict/render/canvas.h"
#include "pict/render/draw_state.h"
#include "pict/render/glyph_source.h"

struct DrawTarget {
  PictCanvas* canvas;
  const GlyphSource* glyphs;  // null: a picture with text is refused
};

// Whether DrawOpcode plays `opcode` of a picture of `version`. The others
// (header, version, pixel opcodes, QuickTime, the end) are the caller's.
bool DrawPlays(uint16_t opcode, uint8_t version);

// Plays `op`, the walk's window standing at its data, and leaves the
// window after it. A reason other than kNone ends the picture.
PictReason DrawOpcode(DrawState* state, PictWalk* walk, const PictOpcode& op,
                      const DrawTarget& target);

// The canvas as the state sees it: its frame moved by the origin, so that
// the picture's current coordinates land on the right pixels. False when
// the origin moves the frame out of 16-bit coordinates.
bool DrawStateCanvas(const DrawState& state, const PictCanvas& canvas, PictCanvas* moved);
