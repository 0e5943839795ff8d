// FreeType glyphs from the faces of Debian's font packages, rendered as
// one-bit images.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <new>

#include "platform/glyphs/system_glyphs.h"

namespace {

// Faces by class (sans, serif, mono) and style (regular, bold, italic,
// bold italic): Liberation first, its metrics match the classic families;
// DejaVu where Liberation is missing.
constexpr const char* kFaceFiles[3][4][2] = {
    {{"liberation2/LiberationSans-Regular.ttf", "dejavu/DejaVuSans.ttf"},
     {"liberation2/LiberationSans-Bold.ttf", "dejavu/DejaVuSans-Bold.ttf"},
     {"liberation2/LiberationSans-Italic.ttf", "dejavu/DejaVuSans-Oblique.ttf"},
     {"liberation2/LiberationSans-BoldItalic.ttf", "dejavu/DejaVuSans-BoldOblique.ttf"}},
    {{"liberation2/LiberationSerif-Regular.ttf", "dejavu/DejaVuSerif.ttf"},
     {"liberation2/LiberationSerif-Bold.ttf", "dejavu/DejaVuSerif-Bold.ttf"},
     {"liberation2/LiberationSerif-Italic.ttf", "dejavu/DejaVuSerif-Italic.ttf"},
     {"liberation2/LiberationSerif-BoldItalic.ttf", "dejavu/DejaVuSerif-BoldItalic.ttf"}},
    {{"liberation2/LiberationMono-Regular.ttf", "dejavu/DejaVuSansMono.ttf"},
     {"liberation2/LiberationMono-Bold.ttf", "dejavu/DejaVuSansMono-Bold.ttf"},
     {"liberation2/LiberationMono-Italic.ttf", "dejavu/DejaVuSansMono-Oblique.ttf"},
     {"liberation2/LiberationMono-BoldItalic.ttf", "dejavu/DejaVuSansMono-BoldOblique.ttf"}},
};
constexpr const char* kFontFolder = "/usr/share/fonts/truetype/";

}  // namespace

struct SystemGlyphs {
  FT_Library library = nullptr;
  FT_Face faces[3][4] = {};
  bool tried[3][4] = {};
  FT_Face current = nullptr;
};

namespace {

FT_Face FaceFor(SystemGlyphs& glyphs, int fontClass, int style) {
  if (!glyphs.tried[fontClass][style]) {
    glyphs.tried[fontClass][style] = true;
    for (const char* file : kFaceFiles[fontClass][style]) {
      char path[160];
      std::strcpy(path, kFontFolder);
      std::strcat(path, file);
      FT_Face face = nullptr;
      if (FT_New_Face(glyphs.library, path, 0, &face) == 0) {
        glyphs.faces[fontClass][style] = face;
        break;
      }
    }
  }
  return glyphs.faces[fontClass][style];
}

bool SelectFont(void* context, const FontRequest* request) {
  SystemGlyphs& glyphs = *static_cast<SystemGlyphs*>(context);
  glyphs.current = nullptr;
  if (request->size == 0 || request->size > kTextMaxSize) return false;
  const int fontClass = static_cast<int>(request->fontClass) % 3;
  const int style = (request->bold ? 1 : 0) + (request->italic ? 2 : 0);
  FT_Face face = FaceFor(glyphs, fontClass, style);
  if (face == nullptr) face = FaceFor(glyphs, fontClass, 0);
  if (face == nullptr) face = FaceFor(glyphs, 0, 0);
  if (face == nullptr) return false;
  // A size in points is pixels per em at 72 dots per inch.
  if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(request->size) * 64, 72, 72) != 0) {
    return false;
  }
  glyphs.current = face;
  return true;
}

bool Glyph(void* context, uint32_t codePoint, GlyphImage* image) {
  SystemGlyphs& glyphs = *static_cast<SystemGlyphs*>(context);
  if (glyphs.current == nullptr) return false;
  FT_Face face = glyphs.current;
  const FT_UInt index = FT_Get_Char_Index(face, codePoint);
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) {
    return false;
  }
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  *image = GlyphImage{};
  if (bitmap.width > 0 && bitmap.rows > 0) {
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.pitch <= 0) return false;
    image->bits = bitmap.buffer;
    image->width = static_cast<int32_t>(bitmap.width);
    image->height = static_cast<int32_t>(bitmap.rows);
    image->rowBytes = bitmap.pitch;
  }
  image->left = slot->bitmap_left;
  image->top = slot->bitmap_top;
  image->advance = static_cast<int32_t>(slot->advance.x);
  return true;
}

}  // namespace

SystemGlyphs* SystemGlyphsOpen() {
  SystemGlyphs* glyphs = new (std::nothrow) SystemGlyphs;
  if (glyphs == nullptr) return nullptr;
  if (FT_Init_FreeType(&glyphs->library) != 0) {
    delete glyphs;
    return nullptr;
  }
  if (FaceFor(*glyphs, 0, 0) == nullptr) {
    SystemGlyphsClose(glyphs);
    return nullptr;
  }
  return glyphs;
}

void SystemGlyphsClose(SystemGlyphs* glyphs) {
  if (glyphs == nullptr) return;
  for (auto& byStyle : glyphs->faces) {
    for (FT_Face face : byStyle) {
      if (face != nullptr) FT_Done_Face(face);
    }
  }
  FT_Done_FreeType(glyphs->library);
  delete glyphs;
}

GlyphSource SystemGlyphsSource(SystemGlyphs* glyphs) {
  GlyphSource source;
  source.context = glyphs;
  source.selectFont = SelectFont;
  source.glyph = Glyph;
  return source;
}
