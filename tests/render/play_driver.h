#pragma once
// Plays a drawing-only picture onto a white canvas the size of its frame,
// through the opcode walk and the drawing player, for the drawing tests.
#include <cstdint>
#include <memory>
#include <vector>

#include "pict/common/reason.h"
#include "pict/render/canvas.h"
#include "pict/render/glyph_source.h"
#include "tests/support/fixtures.h"

struct PlayedPicture {
  PictReason reason = PictReason::kNone;
  RgbImage image;  // the canvas, as RGB
};

// `file` holds the 512-byte preamble and the picture. `format` is the
// canvas's (kPictCanvasRgb unless a test asks for another; an indexed
// canvas gets white, black, red, green, blue, cyan, magenta, yellow).
PlayedPicture PlayDrawing(const std::vector<uint8_t>& file, const GlyphSource* glyphs = nullptr,
                          uint8_t format = kPictCanvasRgb);

// The system's glyph source, opened once for the test program.
const GlyphSource* SystemGlyphSource();

// Writes `image` as a binary PPM (for looking at results).
bool WritePpm(const std::string& path, const RgbImage& image);
