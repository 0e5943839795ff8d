#pragma once
// Pictures that do not stream (maps placed, scaled, clipped, masked, out of
// order, drawn over, drawing alone) are drawn on a canvas (pict/render) and
// their rows handed to the host from it. The canvas and the renderer's
// working memory are movable blocks the session holds like its other
// buffers; the largest canvas is kPictCanvasMaxBytes (256 MiB), refused
// with its reason before anything is allocated.
#include <cstdint>

#include "pict/common/reason.h"

// After the open refused the picture for a reason a canvas mends: finds
// the picture in the read file again (after a preamble, at offset 0 or in
// a container) and plans it (the I/O buffer grows to the renderer's window) and describes it in the
// decoder block as the open would (geometry, resolution, colour class and depth, palette triples),
// so the header read goes on as for any picture. The read file is left anywhere. kNone on success;
// else why it cannot be drawn. With `onlyWhereMasksHide` the picture streams after all (the block
// is left as the open described it, canvasPicture false) unless a mask region hides part of its
// map.
PictReason PlanCanvasPicture(bool onlyWhereMasksHide = false);

// Whether the open's refusal is one the canvas mends.
bool CanvasMends(PictReason reason);

// Whether the canvas can be the host's own rows: rows of the canvas's
// form and stride (bilevel, 8-bit and direct pictures).
bool CanvasDrawsIntoHostRows();

// Allocates the canvas, the renderer's scratch and a row for the host's
// form, draws the picture, and leaves them held in the session (released
// with its other buffers). With `hostRows` (where CanvasDrawsIntoHostRows)
// the picture is drawn there instead, as the host's bottom-up rows from its
// bottom row on, and no canvas or row is allocated. kNone on success; on
// failure the caller releases the session's buffers.
PictReason DrawCanvasPicture(uint8_t* hostRows = nullptr);

// The host's form of canvas row `row` (0: the top row), hostStride bytes:
// bilevel, 8-bit and direct rows as they lie, 4-bit entries packed two a
// byte.
const uint8_t* CanvasHostRow(uint32_t row);
