#pragma once
#include <cstdint>

#include "pict/common/opcode_walk.h"

// QuickDraw regions as a picture stores them (clip regions, the mask of
// BitsRgn / PackBitsRgn / DirectBitsRgn, the shapes of the region opcodes):
//
//   size      2 bytes, unsigned: the whole record's length, this word included
//   bounds    8 bytes: top, left, bottom, right
//   (only when size > 10) scan lines, each:
//     y       2 bytes
//     x ...   2 bytes each, strictly increasing: inversion points
//     7FFF    ends the line
//   7FFF      ends the region
//
// A region of size 10 is its bounds. Otherwise each line at y inverts, from
// row y down, the inside-ness of the columns between successive pairs of its
// points; the region's row y is the XOR of every line at or above y,
// limited to the bounds.

constexpr uint32_t kPictRegionHeaderBytes = 10;
constexpr uint32_t kPictRegionMaxBytes = 0xFFFF;
constexpr int16_t kPictRegionEnd = 0x7FFF;

// A region whose bytes were checked by PictRegionParse. The bytes are not
// copied: they must stay where they are while the region is in use.
struct PictRegion {
  const uint8_t* bytes;  // the record from its size word; null for a rectangle
  uint32_t size;         // bytes of the record; 0 for a rectangle
  PictRect bounds;
  uint32_t maxPoints;  // most inversion points one row can hold (even, >= 2)
};

// Checks a region record at `bytes`, of which `available` bytes are there.
// False when the size word is below 10, odd or beyond `available`, the
// bounds are inverted, a line's y or points do not increase, a line has an
// odd number of points, or the lines run past the size without the end
// mark. Data after the end mark is ignored.
bool PictRegionParse(const uint8_t* bytes, uint32_t available, PictRegion* region);

// The region that is `rect` (an inverted rectangle gives the empty region).
PictRegion PictRegionFromRect(const PictRect& rect);

// Values of scratch a cursor over `region` needs.
inline uint32_t PictRegionCursorScratch(const PictRegion& region) {
  return 2 * region.maxPoints;
}

// Walks a region's rows in order without allocating. Rows asked for in
// increasing order cost one pass over the record; asking for an earlier row
// starts the pass again.
struct PictRegionCursor {
  const PictRegion* region;
  uint32_t next;      // offset in the record of the next scan line
  int32_t nextY;      // its y; INT32_MAX when no line follows
  int32_t stateY;     // y of the last line applied; INT32_MIN before the first
  int32_t* points;    // the inversion state at the current row, increasing
  uint32_t count;     // values in points
  int32_t* spare;     // room for the next state
  uint32_t capacity;  // values points and spare can each hold
};

// `scratch` holds PictRegionCursorScratch(*region) values (more is fine).
// False when it is too small; the cursor is then unusable.
bool PictRegionCursorStart(PictRegionCursor* cursor, const PictRegion* region, int32_t* scratch,
                           uint32_t scratchCount);

// The spans of row y: pairs of columns [x0, x1), increasing, disjoint and
// inside the bounds, written to `spans` (room for region->maxPoints values).
// Returns the number of values written (twice the number of spans).
uint32_t PictRegionRow(PictRegionCursor* cursor, int32_t y, int32_t* spans);

// The spans both `a` and `b` cover (same form as PictRegionRow gives),
// written to `out`, which holds na + nb values and overlaps neither.
uint32_t PictIntersectSpans(const int32_t* a, uint32_t na, const int32_t* b, uint32_t nb,
                            int32_t* out);

// Cuts spans to [left, right) in place, dropping those left empty.
uint32_t PictClampSpans(int32_t* spans, uint32_t count, int32_t left, int32_t right);
