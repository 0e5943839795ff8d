#include "pict/render/draw_state.h"

#include <cstring>

void DrawStateReset(DrawState* s, uint8_t version) {
  s->version = version;
  s->penH = s->penV = 0;
  s->penWidth = s->penHeight = 1;
  s->penMode = kPictModePatCopy;
  s->originH = s->originV = 0;
  s->ovalWidth = s->ovalHeight = 0;
  s->penPattern = kPatternBlack;
  s->fillPattern = kPatternBlack;
  s->backPattern = kPatternWhite;
  s->penHasTile = s->fillHasTile = s->backHasTile = false;
  s->fore = PictRgb{0, 0, 0};
  s->back = PictRgb{255, 255, 255};
  s->hasClip = false;
  s->clip = PictRegion{};
  s->fontNumber = 0;
  s->namedFontNumber = -1;
  s->fontName[0] = 0;
  s->textSize = 0;
  s->textFace = 0;
  s->textMode = kPictModeSrcOr;
  s->textH = s->textV = 0;
  std::memset(s->lastRect, 0, sizeof s->lastRect);
  std::memset(s->lastRoundRect, 0, sizeof s->lastRoundRect);
  std::memset(s->lastOval, 0, sizeof s->lastOval);
  std::memset(s->lastArc, 0, sizeof s->lastArc);
  s->lastArcStart = s->lastArcExtent = 0;
  s->lastPolyBytes = s->lastRegionBytes = 0;
  s->inkCount = s->inkNext = 0;
}

PictRgb DrawOldColour(uint32_t value) {
  switch (value) {
    case 30:
      return PictRgb{0xFF, 0xFF, 0xFF};  // white
    case 69:
      return PictRgb{0xFC, 0xF3, 0x05};  // yellow
    case 137:
      return PictRgb{0xF2, 0x08, 0x84};  // magenta
    case 205:
      return PictRgb{0xDD, 0x08, 0x06};  // red
    case 273:
      return PictRgb{0x02, 0xAB, 0xEA};  // cyan
    case 341:
      return PictRgb{0x00, 0x64, 0x11};  // green
    case 409:
      return PictRgb{0x00, 0x00, 0xD4};  // blue
    default:
      return PictRgb{0, 0, 0};  // black (33) and what names no colour
  }
}
