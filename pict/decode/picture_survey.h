#pragma once
// The survey of a whole picture at open: a walk from the first pixel
// opcode's rows to the end of the picture that reads only opcodes, records
// and row counts, and decides how the picture can be delivered.
//
//   streams      one pixel map, or one stack of bands (same columns, each
//                starting where the one above ended), filling the frame:
//                the row loop delivers it top to bottom in constant memory
//   needs canvas the maps must be drawn into the frame (placed, scaled in
//                part, out of order, clipped, drawn over); `reason` says why
//   refused      the picture cannot be delivered; `reason` says why
#include <cstdint>

#include "pict/common/opcode_walk.h"
#include "pict/common/reason.h"
#include "pict/decode/header_parse.h"
#include "pict/decode/pixel_opcode.h"
#include "pict/decode/row_format.h"

enum class PictLayout : uint8_t {
  kStreams = 0,
  kNeedsCanvas = 1,
  kRefused = 2,
};

struct PictSurvey {
  PictLayout layout;
  PictReason reason;      // kNone when the picture streams
  bool shortRowsPacked;   // rows under 8 bytes of a packing opcode: packed, not plain
  uint16_t bands;         // pixel opcodes of the stack (1 for one map)
  uint32_t pixelOpcodes;  // all pixel opcodes of the picture
  int32_t rows;           // rows of the stack
  uint32_t endOffset;     // file offset of the end-of-picture opcode
};

// With the walk's window standing at `first.dataOffset` (the header parse
// done), steps over the first map's rows and walks the rest of the picture.
// `format` is the first map's row format with packed short rows; the survey
// says in shortRowsPacked which form the data has. Answers kNone when the
// whole picture was walked (the layout then says what it is), else the
// reason the walk stopped (truncated or damaged: the survey is refused).
PictReason PictSurveyPicture(PictWalk* walk, const PictHeaderInfo& info,
                             const PictPixelOpcode& first, const PictRowFormat& format,
                             PictSurvey* survey);

// Steps over the rows of `record` in `format` (the window at its first row
// byte), checking every count against the bytes there are.
PictReason PictSkipRows(PictByteWindow* window, const PictPixelOpcode& record,
                        const PictRowFormat& format);

// Decides for a map with rows under 8 bytes under a packing opcode whether
// they are packed: the reading that consumes the rows exactly up to a
// plausible next opcode wins (packed first: its every row must unpack to
// exactly the row). Moves the window past the rows either way.
PictReason PictDecideShortRows(PictWalk* walk, const PictPixelOpcode& record,
                               const PictRowFormat& packedFormat, bool* packed);

// Whether `next` continues a stack whose first map is `first` and whose
// next band must start at bounds row `nextTop`, drawn at `nextDestTop`.
bool PictMapContinues(const PictPixelOpcode& first, int32_t nextTop, int32_t nextDestTop,
                      const PictPixelOpcode& next);
