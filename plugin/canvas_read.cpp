#include "plugin/canvas_read.h"

#include <cstring>

#include "pict/decode/container.h"
#include "pict/render/render.h"
#include "platform/glyphs/system_glyphs.h"
#include "plugin/header_read.h"
#include "plugin/session.h"

namespace {

PictByteWindow InputWindow(PictCodecBlock& block) {
  return PictWindowOverInput(block.ioBuffer, block.ioBufferSize, 0, 0, &block);
}

}  // namespace

bool CanvasMends(PictReason reason) {
  switch (reason) {
    case PictReason::kNoPixels:
    case PictReason::kBandsDoNotStack:
    case PictReason::kMapPlaced:
    case PictReason::kClipped:
    case PictReason::kColourTablesDiffer:
    case PictReason::kDrawnOver:
    case PictReason::kQuickTimePlaced:
      return true;
    default:
      return false;
  }
}

PictReason PlanCanvasPicture(bool onlyWhereMasksHide) {
  PluginSession& s = pluginSession;
  PictCodecBlock& block = s.decoderBlock;
  s.canvasPicture = false;
  const uint32_t openedIo = block.ioBufferSize;
  // The renderer keeps a map's record and mask in view at once. (A failed
  // open may have asked for a size the buffer does not have yet: the block
  // is given a buffer of the renderer's own size.)
  ReleaseBuffer(s.ioHandle);
  if (!AllocateLocked(s.ioHandle, kPictRenderWindowBytes, block.ioBuffer)) {
    return PictReason::kTooLarge;
  }
  block.ioBufferSize = kPictRenderWindowBytes;
  if (!RewindReadFile()) return PictReason::kTruncated;
  PictByteWindow window = InputWindow(block);
  PictPictureStart found{};
  if (!PictFindPicture(&window, &found)) return PictReason::kNotPicture;
  const uint32_t start = found.offset;
  PictRenderPlan& plan = s.canvasPlan;
  const PictReason reason = PictPlanPicture(&window, start, &plan);
  if (onlyWhereMasksHide && (reason != PictReason::kNone || !plan.masksHide)) {
    // The stream delivers it: the header read grows the I/O buffer back to
    // what the open asked for.
    block.ioBufferSize = openedIo;
    return PictReason::kNone;
  }
  if (reason != PictReason::kNone) return reason;

  block.width = static_cast<uint16_t>(plan.width);
  block.height = static_cast<uint16_t>(plan.height);
  block.xRes = plan.xRes;
  block.yRes = plan.yRes;
  block.bitsPerPixel = plan.depth;
  switch (plan.depth) {
    case 1: {
      block.colourClass = kPictClassBilevel;
      static const uint8_t kWhiteBlack[6] = {255, 255, 255, 0, 0, 0};
      std::memcpy(block.paletteBuffer, kWhiteBlack, sizeof kWhiteBlack);
      break;
    }
    case 4:
    case 8:
      block.colourClass = kPictClassIndexed;
      std::memcpy(block.paletteBuffer, plan.palette, sizeof plan.palette);
      break;
    default:
      block.colourClass = kPictClassDirect;
      break;
  }
  block.rowBytes = HostPixelBytes(static_cast<uint32_t>(plan.width), plan.depth);
  block.rowBufferSize = block.rowBytes;
  s.canvasPicture = true;
  s.canvasStart = start;
  return PictReason::kNone;
}

bool CanvasDrawsIntoHostRows() {
  const PluginSession& s = pluginSession;
  // 4-bit host rows pack two pixels a byte; the canvas keeps one a byte.
  return s.canvasPicture && s.canvasPlan.depth != 4 &&
         PictCanvasRowBytes(s.canvasPlan.format, s.canvasPlan.width) == s.hostStride;
}

PictReason DrawCanvasPicture(uint8_t* hostRows) {
  PluginSession& s = pluginSession;
  PictCodecBlock& block = s.decoderBlock;
  const PictRenderPlan& plan = s.canvasPlan;
  if (!s.canvasPicture || s.canvasHandle != nullptr) return PictReason::kBadGeometry;
  if (hostRows != nullptr && !CanvasDrawsIntoHostRows()) return PictReason::kBadGeometry;
  uint8_t* pixels = hostRows;
  uint8_t* scratch = nullptr;
  // The plan bounded the canvas to kPictCanvasMaxBytes, which 32 bits hold.
  if ((hostRows == nullptr &&
       (!AllocateLocked(s.canvasHandle, static_cast<uint32_t>(plan.canvasBytes), pixels) ||
        !AllocateLocked(s.rowBufferHandle, s.hostStride, block.rowBuffer))) ||
      !AllocateLocked(s.canvasScratchHandle, plan.scratchBytes, scratch)) {
    return PictReason::kTooLarge;
  }
  if (!PictCanvasFromPlan(plan, pixels, plan.palette, &s.canvas, hostRows != nullptr)) {
    return PictReason::kBadGeometry;
  }
  if (!RewindReadFile()) return PictReason::kTruncated;
  PictByteWindow window = InputWindow(block);
  // Fonts only for pictures that draw: opening the system's renderer costs.
  SystemGlyphs* glyphs = plan.drawingOpcodes != 0 ? SystemGlyphsOpen() : nullptr;
  const GlyphSource source = glyphs != nullptr ? SystemGlyphsSource(glyphs) : GlyphSource{};
  const PictReason reason =
      PictRenderPicture(&window, s.canvasStart, &plan, &s.canvas, scratch, plan.scratchBytes,
                        glyphs != nullptr ? &source : nullptr, block.imageDecoder);
  if (glyphs != nullptr) SystemGlyphsClose(glyphs);
  // The drawing's working memory is not needed while the rows go out.
  ReleaseBuffer(s.canvasScratchHandle);
  s.canvasRowsRead = 0;
  return reason;
}

const uint8_t* CanvasHostRow(uint32_t row) {
  PluginSession& s = pluginSession;
  const PictCanvas& canvas = s.canvas;
  const uint8_t* in = canvas.pixels + static_cast<size_t>(row) * canvas.stride;
  uint8_t* out = s.decoderBlock.rowBuffer;
  const auto width = static_cast<uint32_t>(canvas.width);
  switch (s.canvasPlan.depth) {
    case 4: {
      std::memset(out, 0, s.hostStride);
      for (uint32_t x = 0; x < width; ++x) {
        const auto entry = static_cast<uint8_t>(in[x] & 0x0F);
        out[x / 2] = static_cast<uint8_t>(out[x / 2] | ((x & 1u) != 0 ? entry : entry << 4));
      }
      return out;
    }
    default:
      // Bilevel, 8-bit and direct canvas rows are the host's rows, padding
      // included.
      return in;
  }
}
