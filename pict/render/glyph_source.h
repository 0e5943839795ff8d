#pragma once
// Text is drawn from glyph images that the codec's caller supplies: the
// codec rasterises nothing itself. The plug-in fills a GlyphSource from
// the system's font renderer; tests fill it with fakes.
#include <cstdint>

// What a system lacking the named family should draw with.
enum class FontClass : uint8_t {
  kSans = 0,
  kSerif = 1,
  kMono = 2,
};

struct FontRequest {
  const char* name = "";  // family the picture names, NUL-terminated; may be empty
  FontClass fontClass = FontClass::kSans;
  uint16_t size = 12;  // pixels per em (points at 72 dpi), 1 .. kTextMaxSize
  bool bold = false;
  bool italic = false;
};

// One glyph, one bit per pixel (most significant bit first, 1 = ink), rows
// top down. The bits belong to the source and stay valid until its next
// call.
struct GlyphImage {
  const uint8_t* bits = nullptr;  // may be null when width or height is 0
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowBytes = 0;  // at least (width + 7) / 8
  int32_t left = 0;      // from the pen to the image's first column
  int32_t top = 0;       // from the baseline up to the image's first row
  int32_t advance = 0;   // pen movement, in 1/64 pixel
};

struct GlyphSource {
  void* context = nullptr;
  // Chooses the face for the glyphs that follow; false when there is none.
  bool (*selectFont)(void* context, const FontRequest* request) = nullptr;
  // The glyph of a Unicode character in the chosen face (a character the
  // face lacks gets its missing-glyph image); false on failure.
  bool (*glyph)(void* context, uint32_t codePoint, GlyphImage* image) = nullptr;
};

// Largest text size drawn; the limit bounds what a source must render.
constexpr uint16_t kTextMaxSize = 1024;
