#pragma once
// The compressed image of a QuickTime opcode drawn on the canvas: placed by
// its matrix (translation and scale; nearest-neighbour like the pixel maps),
// decoded row by row through the caller's image decoder ('raw ' rows by our
// own conversion) and drawn through the same row drawer as a pixel map, so
// the clip region, the image's mask region and the origin apply alike.
#include <cstdint>

#include "pict/common/byte_window.h"
#include "pict/common/image_decoder.h"
#include "pict/common/reason.h"
#include "pict/decode/quicktime.h"
#include "pict/render/draw_pixmap.h"

// Where the image goes: its pixels as the map's bounds (image coordinates),
// the source rectangle it stores (the whole image where it stores none) and
// that rectangle through the matrix as the destination. kQuickTimeMatrix
// for a matrix that rotates, shears, mirrors or is in perspective;
// kBadGeometry for a source outside the image or a place outside 16-bit
// coordinates.
PictReason PictQuickTimePlace(const PictQuickTimeImage& image, PictPixmapSource* source);

// Whether the codec is one the canvas draws, and for 'raw ' whether its
// depth and data hold the rows: kNone, kQuickTimeCodec, kUnsupportedDepth
// or kDamagedRows.
PictReason PictQuickTimeDrawable(const PictQuickTimeImage& image);

// Bytes of row room a draw of `image` needs (its rows with alpha).
uint32_t PictQuickTimeRowRoom(const PictQuickTimeImage& image);

// With the window standing at the image's compressed data: decodes every
// row and draws it on `canvas` as `source` (from PictQuickTimePlace, with
// colours, clip and mask set) says, with `values` as the row drawer's
// scratch; an image with alpha is drawn over what lies below. Reads no
// byte past the image's data. `palette` (768 red-first triples)
// is read for 8-bit 'raw ' images only. kDamagedRows when the image does not decode whole
// or is not the size its description says, kQuickTimeJpeg or
// kQuickTimeOther without a decoder.
PictReason PictQuickTimeDrawImage(PictByteWindow* window, const PictQuickTimeImage& image,
                                  const PictImageDecoder* decoder, PictCanvas* canvas,
                                  PictPixmapSource source, int32_t* values, uint32_t valueCount,
                                  uint8_t* rowRoom, uint32_t rowRoomBytes, const uint8_t* palette);
