#include "pict/render/text_draw.h"

#include <algorithm>

#include "pict/render/text_font.h"

namespace {

constexpr uint16_t kDefaultTextSize = 12;

bool ImageHoldsTogether(const GlyphImage& image, uint16_t size) {
  // A glyph is never many ems across; a larger image is a fault of the
  // source, not something to walk through.
  const int32_t limit = 8 * int32_t{size} + 64;
  if (image.width < 0 || image.height < 0 || image.width > limit || image.height > limit) {
    return false;
  }
  if (image.width == 0 || image.height == 0) return true;
  return image.bits != nullptr && image.rowBytes >= (image.width + 7) / 8;
}

void GlyphInk(const GlyphImage& image, int32_t x, int32_t y, const ShapeRect& bounds,
              const SpanSink& ink) {
  if (image.width == 0 || image.height == 0) return;  // its bits may be null
  const int32_t top = y - image.top;
  const int32_t first = std::max(0, bounds.top - top);
  const int32_t end = std::min(image.height, bounds.bottom - top);
  for (int32_t row = first; row < end; ++row) {
    const uint8_t* bits =
        image.bits + static_cast<size_t>(row) * static_cast<size_t>(image.rowBytes);
    int32_t column = 0;
    while (column < image.width) {
      while (column < image.width && !(bits[column >> 3] & (0x80 >> (column & 7)))) ++column;
      const int32_t from = column;
      while (column < image.width && (bits[column >> 3] & (0x80 >> (column & 7)))) ++column;
      if (column > from) {
        const int32_t x0 = std::max(x + from, bounds.left);
        const int32_t x1 = std::min(x + column, bounds.right);
        if (x0 < x1) SpanSinkSend(ink, top + row, x0, x1);
      }
    }
  }
}

}  // namespace

TextStatus TextDrawInk(const GlyphSource& source, const TextRun& run, const ShapeRect& bounds,
                       const SpanSink& ink, int32_t* endH) {
  if (endH != nullptr) *endH = run.h;
  const uint16_t size = run.size == 0 ? kDefaultTextSize : run.size;
  if (size > kTextMaxSize) return TextStatus::kTooLarge;
  FontRequest request;
  request.name = run.fontName;
  request.fontClass = FontClassForName(run.fontName);
  request.size = size;
  request.bold = (run.face & kFaceBold) != 0;
  request.italic = (run.face & kFaceItalic) != 0;
  if (!source.selectFont(source.context, &request)) return TextStatus::kNoFont;

  int32_t spacing = 0;
  if (run.face & kFaceCondense) spacing -= 64;
  if (run.face & kFaceExtend) spacing += 64;
  // The pen moves in 1/64 pixel so that fractional advances add up; a
  // glyph lands on the whole pixel nearest the pen.
  int64_t pen = int64_t{run.h} * 64;
  for (size_t i = 0; i < run.count; ++i) {
    GlyphImage image;
    if (!source.glyph(source.context, MacRomanToUnicode(run.chars[i]), &image) ||
        !ImageHoldsTogether(image, size)) {
      return TextStatus::kGlyphFailed;
    }
    const int64_t x = (pen + 32) >> 6;
    GlyphInk(image, static_cast<int32_t>(x) + image.left, run.v, bounds, ink);
    pen += std::clamp<int32_t>(image.advance, -64 * 8 * size, 64 * 8 * size) + spacing;
  }
  const int32_t stop = static_cast<int32_t>((pen + 32) >> 6);
  if ((run.face & kFaceUnderline) && run.v + 1 >= bounds.top && run.v + 1 < bounds.bottom) {
    const int32_t x0 = std::max(std::min(run.h, stop), bounds.left);
    const int32_t x1 = std::min(std::max(run.h, stop), bounds.right);
    if (x0 < x1) SpanSinkSend(ink, run.v + 1, x0, x1);
  }
  if (endH != nullptr) *endH = stop;
  return TextStatus::kDrawn;
}
