// GDI glyphs from the system's own fonts, as one-bit outlines rendered by
// GetGlyphOutline (never anti-aliased).
#include <windows.h>

#include <cstdlib>
#include <new>

#include "platform/glyphs/system_glyphs.h"

namespace {

// The system's faces that share the classic families' metrics.
constexpr const char* kFaceNames[3] = {"Arial", "Times New Roman", "Courier New"};

}  // namespace

struct SystemGlyphs {
  HDC dc = nullptr;
  HFONT font = nullptr;
  HGDIOBJ original = nullptr;
  unsigned char* bits = nullptr;
  DWORD capacity = 0;
};

namespace {

void DropFont(SystemGlyphs& glyphs) {
  if (glyphs.font == nullptr) return;
  SelectObject(glyphs.dc, glyphs.original);
  DeleteObject(glyphs.font);
  glyphs.font = nullptr;
}

bool SelectFont(void* context, const FontRequest* request) {
  SystemGlyphs& glyphs = *static_cast<SystemGlyphs*>(context);
  DropFont(glyphs);
  if (request->size == 0 || request->size > kTextMaxSize) return false;
  const int fontClass = static_cast<int>(request->fontClass) % 3;
  // A negative height asks for the em size, as a size in points at 72 dpi.
  glyphs.font =
      CreateFontA(-static_cast<int>(request->size), 0, 0, 0, request->bold ? FW_BOLD : FW_NORMAL,
                  request->italic ? TRUE : FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                  CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                  (fontClass == 2 ? FIXED_PITCH : VARIABLE_PITCH) | (fontClass == 1   ? FF_ROMAN
                                                                     : fontClass == 2 ? FF_MODERN
                                                                                      : FF_SWISS),
                  kFaceNames[fontClass]);
  if (glyphs.font == nullptr) return false;
  glyphs.original = SelectObject(glyphs.dc, glyphs.font);
  return glyphs.original != nullptr && glyphs.original != HGDI_ERROR;
}

bool Glyph(void* context, uint32_t codePoint, GlyphImage* image) {
  SystemGlyphs& glyphs = *static_cast<SystemGlyphs*>(context);
  if (glyphs.font == nullptr || codePoint > 0xFFFF) return false;
  const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS metrics{};
  const UINT code = static_cast<UINT>(codePoint);
  const DWORD size = GetGlyphOutlineW(glyphs.dc, code, GGO_BITMAP, &metrics, 0, nullptr, &identity);
  if (size == GDI_ERROR) return false;
  *image = GlyphImage{};
  image->advance = metrics.gmCellIncX * 64;
  if (size == 0) return true;  // a blank such as the space
  if (size > glyphs.capacity) {
    unsigned char* bigger = static_cast<unsigned char*>(std::realloc(glyphs.bits, size));
    if (bigger == nullptr) return false;
    glyphs.bits = bigger;
    glyphs.capacity = size;
  }
  if (GetGlyphOutlineW(glyphs.dc, code, GGO_BITMAP, &metrics, size, glyphs.bits, &identity) ==
      GDI_ERROR) {
    return false;
  }
  // Rows are top down and padded to whole double words.
  const int32_t width = static_cast<int32_t>(metrics.gmBlackBoxX);
  const int32_t height = static_cast<int32_t>(metrics.gmBlackBoxY);
  const int32_t rowBytes = ((width + 31) / 32) * 4;
  if (static_cast<int64_t>(rowBytes) * height > static_cast<int64_t>(size)) return false;
  image->bits = glyphs.bits;
  image->width = width;
  image->height = height;
  image->rowBytes = rowBytes;
  image->left = metrics.gmptGlyphOrigin.x;
  image->top = metrics.gmptGlyphOrigin.y;
  return true;
}

}  // namespace

SystemGlyphs* SystemGlyphsOpen() {
  SystemGlyphs* glyphs = new (std::nothrow) SystemGlyphs;
  if (glyphs == nullptr) return nullptr;
  glyphs->dc = CreateCompatibleDC(nullptr);
  if (glyphs->dc == nullptr) {
    delete glyphs;
    return nullptr;
  }
  return glyphs;
}

void SystemGlyphsClose(SystemGlyphs* glyphs) {
  if (glyphs == nullptr) return;
  DropFont(*glyphs);
  DeleteDC(glyphs->dc);
  std::free(glyphs->bits);
  delete glyphs;
}

GlyphSource SystemGlyphsSource(SystemGlyphs* glyphs) {
  GlyphSource source;
  source.context = glyphs;
  source.selectFont = SelectFont;
  source.glyph = Glyph;
  return source;
}
