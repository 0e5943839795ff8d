// The renderer on arbitrary bytes taken as a picture from its size word:
// the plan, then the drawing pass into a canvas and a scratch of exactly
// the sizes the plan states, each followed by guard bytes that must stay
// untouched. Compressed images go through the system's image decoders.
// Text goes through a glyph source of plain boxes, so that every
// drawing opcode is reached without a font renderer in the loop. A picture
// drawn twice, once on rows top first and once bottom first, must come out
// the same (nothing read that was not written, no row mistaken for
// another).
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "pict/common/byte_window.h"
#include "pict/render/render.h"
#include "platform/images/image_decoders.h"

namespace {

// A host would not draw pictures this large in one go; larger plans are
// dropped after planning so that each input stays fast. The drawing on a
// canvas within it is bounded by the plan's own work budget, which the
// harness leaves to the renderer to enforce.
constexpr uint64_t kCanvasBudget = 1u << 18;
constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xC5;

// Box glyphs: (size / 2 + code % 3) wide, 3/4 of the size high, every
// other row inked.
struct BoxGlyphs {
  uint16_t size = 12;
  std::vector<uint8_t> bits;
};

bool SelectBox(void* context, const FontRequest* request) {
  auto* g = static_cast<BoxGlyphs*>(context);
  FUZZ_CHECK(request->size >= 1 && request->size <= kTextMaxSize, "font size within the limit");
  FUZZ_CHECK(request->name != nullptr, "a font name, perhaps empty");
  g->size = request->size;
  return request->size != 777;  // one size that no font has
}

bool BoxGlyph(void* context, uint32_t code, GlyphImage* image) {
  auto* g = static_cast<BoxGlyphs*>(context);
  const int32_t width = g->size / 2 + static_cast<int32_t>(code % 3);
  const int32_t height = g->size * 3 / 4 + 1;
  const int32_t rowBytes = (width + 7) / 8;
  // A glyph of no width (size 1, code a multiple of 3) has no bits at all.
  g->bits.assign(static_cast<size_t>(rowBytes) * static_cast<size_t>(height) + 1, 0);
  for (int32_t y = 0; y < height && rowBytes > 0; y += 2) {
    std::memset(g->bits.data() + static_cast<size_t>(y) * rowBytes, 0xFF,
                static_cast<size_t>(rowBytes));
  }
  *image = GlyphImage{g->bits.data(), width, height, rowBytes, 1, height - 1, (width + 1) * 64};
  return true;
}

// `used` bytes followed by the guard, at the end of a block kept from one
// input to the next (a fresh block of several megabytes for every input
// would spend the run in page faults). The bytes before the guard are left
// as the last input left them, as a caller's memory may hold anything.
uint8_t* Guarded(std::vector<uint64_t>& block, size_t used) {
  const size_t words = (used + kGuard) / 8 + 2;
  if (block.size() < words) block.resize(words);
  uint8_t* end = reinterpret_cast<uint8_t*>(block.data() + block.size());
  // Aligned for the scratch's 32-bit values, the guard right after `used`.
  uintptr_t start = reinterpret_cast<uintptr_t>(end) - kGuard - used;
  start &= ~uintptr_t{7};
  uint8_t* bytes = reinterpret_cast<uint8_t*>(start);
  std::memset(bytes + used, kGuardByte, kGuard);
  return bytes;
}

bool GuardIntact(const uint8_t* bytes, size_t used) {
  for (size_t i = used; i < used + kGuard; ++i) {
    if (bytes[i] != kGuardByte) return false;
  }
  return true;
}

// What a caller sizes its memory by: the canvas within the documented
// bounds, a depth the host takes, a palette whose white entry is white.
void CheckPlan(const PictRenderPlan& plan) {
  FUZZ_CHECK(plan.width <= kPictCanvasMaxSide && plan.height <= kPictCanvasMaxSide,
             "canvas sides within the largest canvas");
  uint64_t bytes = 0;
  FUZZ_CHECK(PictCanvasBytes(plan.format, plan.width, plan.height, &bytes) &&
                 bytes == plan.canvasBytes && bytes <= kPictCanvasMaxBytes,
             "canvas bytes as the format gives them, within the largest canvas");
  FUZZ_CHECK(plan.xNum >= plan.xDen && plan.yNum >= plan.yDen, "never fewer pixels than points");
  FUZZ_CHECK(plan.depth == 1 || plan.depth == 4 || plan.depth == 8 || plan.depth == 24,
             "a depth the host takes");
  if (plan.format == kPictCanvasIndexed) {
    FUZZ_CHECK(plan.paletteEntries >= 1 && plan.paletteEntries <= 256 &&
                   plan.whiteIndex < plan.paletteEntries,
               "white is an entry of the palette");
    const uint8_t* white = plan.palette + 3 * plan.whiteIndex;
    FUZZ_CHECK(white[0] == 255 && white[1] == 255 && white[2] == 255, "the white entry is white");
    FUZZ_CHECK(plan.depth == 8 || plan.paletteEntries <= 16, "4-bit pictures have 16 entries");
  }
}

// The bytes after each row's pixels are the host's row padding: 0, and
// never drawn on.
bool PaddingZero(const PictCanvas& canvas) {
  if (canvas.format == kPictCanvasBilevel) return true;
  const uint32_t used =
      static_cast<uint32_t>(canvas.width) * (canvas.format == kPictCanvasRgb ? 3u : 1u);
  for (int32_t y = 0; y < canvas.height; ++y) {
    const uint8_t* row = PictCanvasRowAddress(&canvas, y);
    for (uint32_t x = used; x < canvas.stride; ++x) {
      if (row[x] != 0) return false;
    }
  }
  return true;
}

// Draws the planned picture (on a canvas of rows top first, or bottom
// first as in a host's bitmap); returns the canvas rows top first, empty
// when the drawing pass refused the picture.
std::vector<uint8_t> Draw(const uint8_t* data, size_t size, const PictRenderPlan& plan,
                          bool bottomUp, PictReason* reason) {
  static std::vector<uint64_t> canvasBlock;
  static std::vector<uint64_t> scratchBlock;
  const size_t canvasBytes = static_cast<size_t>(plan.canvasBytes);
  uint8_t* pixels = Guarded(canvasBlock, canvasBytes);
  uint8_t* scratch = Guarded(scratchBlock, plan.scratchBytes);
  PictCanvas canvas;
  FUZZ_CHECK(PictCanvasFromPlan(plan, pixels, plan.palette, &canvas, bottomUp),
             "a planned canvas can be made");
  BoxGlyphs glyphs;
  GlyphSource source{&glyphs, SelectBox, BoxGlyph};
  PictByteWindow w = PictWindowOverBytes(data, static_cast<uint32_t>(size), 0);
  // The system's image decoders, for the compressed images of QuickTime opcodes.
  static PictImageDecoder images{};
  if (images.start == nullptr) PlatImageDecoders(&images);
  *reason = PictRenderPicture(&w, 0, &plan, &canvas, scratch, plan.scratchBytes, &source, &images);
  FUZZ_CHECK(GuardIntact(pixels, canvasBytes), "nothing written past the canvas");
  FUZZ_CHECK(GuardIntact(scratch, plan.scratchBytes), "nothing written past the scratch");
  FUZZ_CHECK(PaddingZero(canvas), "row padding stays 0");
  if (*reason != PictReason::kNone) return {};
  std::vector<uint8_t> rows;
  rows.reserve(canvasBytes);
  for (int32_t y = 0; y < canvas.height; ++y) {
    const uint8_t* row = PictCanvasRowAddress(&canvas, y);
    rows.insert(rows.end(), row, row + canvas.stride);
  }
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x100000) return 0;
  PictByteWindow w = PictWindowOverBytes(data, static_cast<uint32_t>(size), 0);
  // The plan lives on the heap: it is large.
  std::unique_ptr<PictRenderPlan> plan(new PictRenderPlan);
  const PictReason planned = PictPlanPicture(&w, 0, plan.get());
  FUZZ_CHECK(planned == plan->reason, "the plan records its answer");
  if (planned != PictReason::kNone) return 0;
  FUZZ_CHECK(plan->width > 0 && plan->height > 0, "a planned canvas has pixels");
  CheckPlan(*plan);
  if (plan->canvasBytes > kCanvasBudget) return 0;
  PictReason first = PictReason::kNone;
  const std::vector<uint8_t> once = Draw(data, size, *plan, false, &first);
  PictReason second = PictReason::kNone;
  const std::vector<uint8_t> again = Draw(data, size, *plan, true, &second);
  FUZZ_CHECK(first == second, "the same answer twice, rows top first and bottom first");
  FUZZ_CHECK(once == again, "the same pixels twice, rows top first and bottom first");
  return 0;
}
