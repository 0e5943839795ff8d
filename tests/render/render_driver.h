#pragma once
// Runs both passes of the renderer over a picture in memory, read through
// a codec block's readProc as the plug-in reads a file.
#include <cstdint>
#include <vector>

#include "pict/render/render.h"
#include "tests/support/fixtures.h"

struct RenderResult {
  PictReason reason = PictReason::kNone;
  PictRenderPlan plan{};
  RgbImage image;               // the canvas as RGB
  std::vector<uint8_t> canvas;  // the canvas memory as drawn
};

// Renders the picture that starts at `start`. `chunk` limits each read
// (0: none); `window` is the I/O buffer's size.
RenderResult RenderPicture(const std::vector<uint8_t>& file, uint32_t start, uint32_t chunk = 0,
                           uint32_t window = kPictRenderWindowBytes);

// The same wherever the picture is in the file (after the preamble, at
// offset 0, in a container).
RenderResult RenderFile(const std::vector<uint8_t>& file, uint32_t chunk = 0);
