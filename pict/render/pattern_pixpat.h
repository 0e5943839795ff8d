#pragma once
// Pixel patterns (the data of BkPixPat, PnPixPat and FillPixPat): a type,
// the one-bit pattern older systems use, and for a colour pattern (type 1)
// a pixel map of 1, 2, 4 or 8 bits per pixel with its colour table and
// rows, for a dither pattern (type 2) an RGB colour.
#include "pict/common/byte_window.h"
#include "pict/common/reason.h"
#include "pict/render/pattern.h"

// Reads the pattern at the window and leaves the window after it, having
// stepped over exactly what the opcode walk steps over. `*hasTile` tells
// whether `tile` now holds the pattern's colours (a dither pattern is a
// tile of its one colour); otherwise only `bits` counts. Patterns wider or
// higher than kPixPatMaxSide are kTooLarge, other depths
// kUnsupportedDepth; what does not hold together kDamagedOpcodes.
PictReason PatternReadPixPat(PictByteWindow* window, Pattern8* bits, PixPatTile* tile,
                             bool* hasTile);
