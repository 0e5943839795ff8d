#pragma once
// The ink of a line of text: glyph after glyph from the source, each
// placed with its image's offsets from the pen on the baseline, the pen
// moving by the glyph's advance. Bold and italic come from the face the
// source picks; underline, condense and extend are applied here; outline
// and shadow are drawn as plain text. Ink is sent glyph by glyph, each
// glyph's spans disjoint and in order.
#include <cstddef>

#include "pict/render/glyph_source.h"
#include "pict/render/shape_span.h"

// QuickDraw's face bits.
constexpr uint8_t kFaceBold = 0x01;
constexpr uint8_t kFaceItalic = 0x02;
constexpr uint8_t kFaceUnderline = 0x04;
constexpr uint8_t kFaceOutline = 0x08;
constexpr uint8_t kFaceShadow = 0x10;
constexpr uint8_t kFaceCondense = 0x20;  // one pixel less between characters
constexpr uint8_t kFaceExtend = 0x40;    // one pixel more

struct TextRun {
  const char* fontName = "";  // the family to ask for
  uint16_t size = 12;         // 0 asks for the default size, 12
  uint8_t face = 0;
  int32_t h = 0;  // the pen on the baseline where the text starts
  int32_t v = 0;
  const uint8_t* chars = nullptr;  // Mac Roman
  size_t count = 0;
};

enum class TextStatus : uint8_t {
  kDrawn = 0,
  kNoFont = 1,       // the source has no face for the request
  kTooLarge = 2,     // size above kTextMaxSize
  kGlyphFailed = 3,  // the source failed or gave an image that does not hold together
};

// `endH` (may be null) receives where the pen stops.
TextStatus TextDrawInk(const GlyphSource& source, const TextRun& run, const ShapeRect& bounds,
                       const SpanSink& ink, int32_t* endH);
