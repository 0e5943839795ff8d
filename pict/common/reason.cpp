#include "pict/common/reason.h"

const char* to_string(PictReason reason) {
  switch (reason) {
    case PictReason::kNone:
      return "no failure";
    case PictReason::kNotPicture:
      return "not a PICT picture";
    case PictReason::kTruncated:
      return "truncated: the file ends before the picture does";
    case PictReason::kDamagedOpcodes:
      return "damaged picture: an opcode no writer makes";
    case PictReason::kNoPixels:
      return "drawing commands only: no bitmap or pixel map";
    case PictReason::kQuickTimeJpeg:
      return "QuickTime-compressed (JPEG) picture: not supported";
    case PictReason::kQuickTimeOther:
      return "QuickTime-compressed picture: not supported";
    case PictReason::kBandsDoNotStack:
      return "pixel maps that do not stack into one picture";
    case PictReason::kMapPlaced:
      return "pixel map placed in a larger frame or drawn in part: not supported";
    case PictReason::kClipped:
      return "pixel map drawn through a clip region: not supported";
    case PictReason::kUnsupportedDepth:
      return "pixel depth or layout not supported";
    case PictReason::kBadGeometry:
      return "damaged picture: bounds or row length give no picture";
    case PictReason::kDamagedRows:
      return "damaged pixel data";
    case PictReason::kTooLarge:
      return "picture too large";
    case PictReason::kColourTablesDiffer:
      return "bands with different colour tables: not supported";
    case PictReason::kQuickTimeCodec:
      return "QuickTime-compressed picture in a codec other than JPEG, PNG or raw: not supported";
    case PictReason::kQuickTimePlaced:
      return "QuickTime image scaled, placed in a larger frame, masked or in pieces: not supported";
    case PictReason::kNoFont:
      return "text, and no font to draw it with";
    case PictReason::kTooMuchDrawing:
      return "too much drawing: its shapes would cover the canvas dozens of times over";
    case PictReason::kQuickTimeMatrix:
      return "QuickTime image rotated, sheared, mirrored or drawn in perspective: not supported";
    case PictReason::kQuickTimeMatte:
      return "QuickTime image with a matte: not supported";
    case PictReason::kDrawnOver:
      return "drawing commands over the pixel map: not supported";
  }
  return "unknown reason";
}
