#include "tests/render/render_driver.h"

#include "pict/common/format.h"
#include "pict/decode/container.h"
#include "platform/glyphs/system_glyphs.h"
#include "tests/support/memory_io.h"

namespace {

PictByteWindow Rewind(MemoryReader& reader, const std::vector<uint8_t>& file, uint32_t chunk,
                      std::vector<uint8_t>& buffer, uint32_t start) {
  InitReader(reader, file, chunk);
  PictByteWindow w =
      PictWindowOverInput(buffer.data(), static_cast<uint32_t>(buffer.size()), 0, 0, &reader.block);
  PictWindowSkip(&w, start);
  return w;
}

}  // namespace

RenderResult RenderPicture(const std::vector<uint8_t>& file, uint32_t start, uint32_t chunk,
                           uint32_t window) {
  RenderResult result;
  MemoryReader reader;
  std::vector<uint8_t> buffer(window);
  PictByteWindow w = Rewind(reader, file, chunk, buffer, start);
  result.reason = PictPlanPicture(&w, start, &result.plan);
  if (result.reason != PictReason::kNone) return result;
  const PictRenderPlan& plan = result.plan;
  result.canvas.assign(static_cast<size_t>(plan.canvasBytes), 0xA5);
  std::vector<uint32_t> scratch(plan.scratchBytes / 4 + 1, 0xA5A5A5A5u);
  PictCanvas canvas;
  if (!PictCanvasFromPlan(plan, result.canvas.data(), plan.palette, &canvas)) {
    result.reason = PictReason::kBadGeometry;
    return result;
  }
  w = Rewind(reader, file, chunk, buffer, start);
  // Text is drawn with the system's fonts, as the plug-in draws it.
  static SystemGlyphs* glyphs = SystemGlyphsOpen();
  static const GlyphSource source = SystemGlyphsSource(glyphs);
  result.reason =
      PictRenderPicture(&w, start, &plan, &canvas, reinterpret_cast<uint8_t*>(scratch.data()),
                        plan.scratchBytes, glyphs != nullptr ? &source : nullptr);
  if (result.reason != PictReason::kNone) return result;
  result.image.width = static_cast<uint32_t>(plan.width);
  result.image.height = static_cast<uint32_t>(plan.height);
  for (int32_t y = 0; y < plan.height; ++y) {
    for (int32_t x = 0; x < plan.width; ++x) {
      const PictRgb c = PictCanvasPixel(&canvas, x, y);
      result.image.pixels.push_back(c.red);
      result.image.pixels.push_back(c.green);
      result.image.pixels.push_back(c.blue);
    }
  }
  return result;
}

RenderResult RenderFile(const std::vector<uint8_t>& file, uint32_t chunk) {
  PictByteWindow w = PictWindowOverBytes(file.data(), static_cast<uint32_t>(file.size()));
  PictPictureStart start{};
  if (!PictFindPicture(&w, &start)) {
    RenderResult none;
    none.reason = PictReason::kNotPicture;
    return none;
  }
  return RenderPicture(file, start.offset, chunk);
}
