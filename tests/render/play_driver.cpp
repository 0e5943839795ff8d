#include "tests/render/play_driver.h"

#include <cstdio>

#include "pict/common/opcode_walk.h"
#include "pict/render/draw_opcode.h"
#include "platform/glyphs/system_glyphs.h"

PlayedPicture PlayDrawing(const std::vector<uint8_t>& file, const GlyphSource* glyphs,
                          uint8_t format) {
  PlayedPicture played;
  if (file.size() < 512) {
    played.reason = PictReason::kTruncated;
    return played;
  }
  PictByteWindow window =
      PictWindowOverBytes(file.data() + 512, static_cast<uint32_t>(file.size() - 512), 512);
  PictWalk walk;
  played.reason = PictWalkBegin(&walk, &window, 512);
  if (played.reason != PictReason::kNone) return played;
  const int32_t width = PictRectWidth(walk.frame);
  const int32_t height = PictRectHeight(walk.frame);
  uint64_t bytes = 0;
  if (!PictCanvasBytes(format, width, height, &bytes)) {
    played.reason = PictReason::kBadGeometry;
    return played;
  }
  std::vector<uint8_t> memory(static_cast<size_t>(bytes));
  static const uint8_t kEntries[] = {255, 255, 255, 0, 0,   0,   255, 0, 0,   0,   255, 0,
                                     0,   0,   255, 0, 255, 255, 255, 0, 255, 255, 255, 0};
  std::vector<uint8_t> palette(768, 0);
  std::copy(std::begin(kEntries), std::end(kEntries), palette.begin());
  PictCanvas canvas{};
  canvas.pixels = memory.data();
  canvas.format = format;
  canvas.width = width;
  canvas.height = height;
  canvas.frame = walk.frame;
  canvas.xNum = canvas.xDen = canvas.yNum = canvas.yDen = 1;
  if (format == kPictCanvasIndexed) {
    canvas.palette = palette.data();
    canvas.paletteEntries = 8;
    canvas.whiteIndex = 0;
  }
  if (!PictCanvasInit(&canvas, bytes)) {
    played.reason = PictReason::kBadGeometry;
    return played;
  }
  std::unique_ptr<DrawState> state(new DrawState);
  DrawStateReset(state.get(), walk.version);
  const DrawTarget target{&canvas, glyphs};
  for (;;) {
    PictOpcode op;
    played.reason = PictWalkNext(&walk, &op);
    if (played.reason != PictReason::kNone) return played;
    if (op.info.data == PictOpData::kEnd) break;
    if (op.info.data == PictOpData::kPixels) {
      played.reason = PictReason::kDamagedOpcodes;  // not a drawing picture
      return played;
    }
    played.reason = DrawPlays(op.opcode, walk.version) ? DrawOpcode(state.get(), &walk, op, target)
                                                       : PictWalkSkip(&walk, op);
    if (played.reason != PictReason::kNone) return played;
  }
  played.image.width = static_cast<uint32_t>(width);
  played.image.height = static_cast<uint32_t>(height);
  played.image.pixels.resize(static_cast<size_t>(width) * height * 3);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const PictRgb c = PictCanvasPixel(&canvas, x, y);
      uint8_t* p = &played.image.pixels[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = c.red, p[1] = c.green, p[2] = c.blue;
    }
  }
  return played;
}

const GlyphSource* SystemGlyphSource() {
  static SystemGlyphs* glyphs = SystemGlyphsOpen();
  static GlyphSource source = SystemGlyphsSource(glyphs);
  return glyphs != nullptr ? &source : nullptr;
}

bool WritePpm(const std::string& path, const RgbImage& image) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "P6\n%u %u\n255\n", image.width, image.height);
  const bool ok =
      std::fwrite(image.pixels.data(), 1, image.pixels.size(), f) == image.pixels.size();
  return std::fclose(f) == 0 && ok;
}
