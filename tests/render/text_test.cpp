// Where the ink of text lies: glyph images placed from the pen on the
// baseline, first with a fake source whose glyphs are known boxes, then
// with the system's own fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pict/render/text_draw.h"
#include "pict/render/text_font.h"
#include "platform/glyphs/system_glyphs.h"
#include "tests/render/span_grid.h"

namespace {

// Each glyph a solid box `code % 4 + 2` wide and 5 high, one pixel right of
// the pen, its top 4 above the baseline; advance width + 1.5 pixels.
struct FakeSource {
  FontRequest last;
  std::string lastName;
  std::vector<uint32_t> asked;
  bool haveFont = true;
  bool breakImage = false;
  uint8_t bits[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
};

GlyphSource Fake(FakeSource& fake) {
  GlyphSource s;
  s.context = &fake;
  s.selectFont = [](void* c, const FontRequest* r) {
    FakeSource& f = *static_cast<FakeSource*>(c);
    f.last = *r;
    f.lastName = r->name;
    return f.haveFont;
  };
  s.glyph = [](void* c, uint32_t code, GlyphImage* image) {
    FakeSource& f = *static_cast<FakeSource*>(c);
    f.asked.push_back(code);
    const int32_t width = static_cast<int32_t>(code % 4 + 2);
    *image = GlyphImage{f.bits, width, 5, f.breakImage ? 0 : 1, 1, 4, width * 64 + 32};
    return true;
  };
  return s;
}

struct InkBox {
  int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  long pixels = 0;
};

InkBox InkOf(const SpanGrid& grid) {
  InkBox box;
  for (int32_t y = grid.bounds.top; y < grid.bounds.bottom; ++y) {
    for (int32_t x = grid.bounds.left; x < grid.bounds.right; ++x) {
      if (grid.At(x, y) == 0) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x + 1);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y + 1);
      ++box.pixels;
    }
  }
  return box;
}

TextRun TextOf(const char* text, int32_t h, int32_t v, uint8_t face = 0) {
  TextRun run;
  run.fontName = "Helvetica";
  run.size = 12;
  run.face = face;
  run.h = h;
  run.v = v;
  run.chars = reinterpret_cast<const uint8_t*>(text);
  run.count = std::strlen(text);
  return run;
}

TEST(TextInk, GlyphsSitOnTheBaselineAndAdvanceInFractions) {
  FakeSource fake;
  SpanGrid grid({0, 0, 40, 12});
  int32_t end = 0;
  // 'A' = 65: 3 wide, 'B' 4 wide; advances 3.5 and 4.5 pixels.
  ASSERT_EQ(TextDrawInk(Fake(fake), TextOf("AB", 2, 8), grid.bounds, grid.Sink(), &end),
            TextStatus::kDrawn);
  EXPECT_EQ(grid.Picture(),
            "........................................\n"
            "........................................\n"
            "........................................\n"
            "........................................\n"
            "...###.####.............................\n"
            "...###.####.............................\n"
            "...###.####.............................\n"
            "...###.####.............................\n"
            "...###.####.............................\n"
            "........................................\n"
            "........................................\n"
            "........................................\n");
  EXPECT_EQ(end, 10);  // 2 + 3.5 + 4.5
  EXPECT_EQ(fake.lastName, "Helvetica");
  EXPECT_EQ(fake.last.size, 12);
  EXPECT_EQ(fake.last.fontClass, FontClass::kSans);
}

TEST(TextInk, FaceBitsAndCharacterCodes) {
  struct Case {
    const char* name;
    uint8_t face;
    int32_t wantEnd;  // pen after "AB" from 2
    bool underline;
    bool bold, italic;
  };
  const Case cases[] = {
      {"plain", 0, 10, false, false, false},
      {"condense", kFaceCondense, 8, false, false, false},
      {"extend", kFaceExtend, 12, false, false, false},
      {"underline", kFaceUnderline, 10, true, false, false},
      {"bold italic outline shadow", kFaceBold | kFaceItalic | kFaceOutline | kFaceShadow, 10,
       false, true, true},
  };
  for (const Case& c : cases) {
    FakeSource fake;
    SpanGrid grid({0, 0, 40, 12});
    int32_t end = 0;
    ASSERT_EQ(TextDrawInk(Fake(fake), TextOf("AB", 2, 8, c.face), grid.bounds, grid.Sink(), &end),
              TextStatus::kDrawn)
        << c.name;
    EXPECT_EQ(end, c.wantEnd) << c.name;
    EXPECT_EQ(fake.last.bold, c.bold) << c.name;
    EXPECT_EQ(fake.last.italic, c.italic) << c.name;
    // The underline is the row below the baseline, from the start to the
    // pen's end.
    for (int32_t x = 0; x < 40; ++x) {
      EXPECT_EQ(grid.At(x, 9), c.underline && x >= 2 && x < c.wantEnd ? 1 : 0) << c.name << x;
    }
  }
  // Mac Roman to Unicode; size 0 is the default 12.
  FakeSource fake;
  SpanGrid grid({0, 0, 40, 12});
  TextRun run = TextOf("\x8A\xD2\xA5z", 0, 6);
  run.size = 0;
  run.fontName = "Courier";
  ASSERT_EQ(TextDrawInk(Fake(fake), run, grid.bounds, grid.Sink(), nullptr), TextStatus::kDrawn);
  EXPECT_EQ(fake.asked, (std::vector<uint32_t>{0x00E4, 0x201C, 0x2022, 'z'}));
  EXPECT_EQ(fake.last.size, 12);
  EXPECT_EQ(fake.last.fontClass, FontClass::kMono);
}

TEST(TextInk, FailuresDrawNothing) {
  SpanGrid grid({0, 0, 40, 12});
  FakeSource noFont;
  noFont.haveFont = false;
  EXPECT_EQ(TextDrawInk(Fake(noFont), TextOf("AB", 2, 8), grid.bounds, grid.Sink(), nullptr),
            TextStatus::kNoFont);
  FakeSource fake;
  TextRun huge = TextOf("AB", 2, 8);
  huge.size = kTextMaxSize + 1;
  EXPECT_EQ(TextDrawInk(Fake(fake), huge, grid.bounds, grid.Sink(), nullptr),
            TextStatus::kTooLarge);
  FakeSource broken;
  broken.breakImage = true;  // rows shorter than the image is wide
  EXPECT_EQ(TextDrawInk(Fake(broken), TextOf("AB", 2, 8), grid.bounds, grid.Sink(), nullptr),
            TextStatus::kGlyphFailed);
  EXPECT_EQ(grid.Covered(), 0);
  // Text far outside the bounds, and text partly outside: no span leaves them.
  EXPECT_EQ(TextDrawInk(Fake(fake), TextOf("ABAB", -1000000, 8), grid.bounds, grid.Sink(), nullptr),
            TextStatus::kDrawn);
  EXPECT_EQ(
      TextDrawInk(Fake(fake), TextOf("ABABABABABAB", 30, 2), grid.bounds, grid.Sink(), nullptr),
      TextStatus::kDrawn);
  // Glyphs come one after another, so only the bounds are checked across them.
  for (const std::string& f : grid.faults) {
    EXPECT_EQ(f.find("bounds"), std::string::npos) << f;
  }
  EXPECT_GT(grid.Covered(), 0);
}

TEST(FontNames, NumbersAndClasses) {
  EXPECT_STREQ(FontNameForNumber(0), "Chicago");
  EXPECT_STREQ(FontNameForNumber(3), "Geneva");
  EXPECT_STREQ(FontNameForNumber(4), "Monaco");
  EXPECT_STREQ(FontNameForNumber(20), "Times");
  EXPECT_STREQ(FontNameForNumber(21), "Helvetica");
  EXPECT_STREQ(FontNameForNumber(22), "Courier");
  EXPECT_STREQ(FontNameForNumber(-7), "");
  EXPECT_STREQ(FontNameForNumber(30000), "");
  EXPECT_EQ(FontClassForName("MONACO"), FontClass::kMono);
  EXPECT_EQ(FontClassForName("New York"), FontClass::kSerif);
  EXPECT_EQ(FontClassForName("times"), FontClass::kSerif);
  EXPECT_EQ(FontClassForName("Chicago"), FontClass::kSans);
  EXPECT_EQ(FontClassForName(""), FontClass::kSans);
  EXPECT_EQ(MacRomanToUnicode('A'), 'A');
  EXPECT_EQ(MacRomanToUnicode(0xDB), 0x20ACu);
  EXPECT_EQ(MacRomanToUnicode(0xFF), 0x02C7u);
}

// The system's fonts: the ink of each string lies where the text location
// and the font's size say, from one pixel left of the location to 0.75 em
// per character right of it, from an em above the baseline to the row
// below it, and it spans a fair part of that.
TEST(SystemText, InkLiesWhereTheLocationAndSizeSay) {
  SystemGlyphs* glyphs = SystemGlyphsOpen();
  ASSERT_NE(glyphs, nullptr);
  const GlyphSource source = SystemGlyphsSource(glyphs);
  struct Case {
    const char* font;
    uint16_t size;
    uint8_t face;
    const char* text;
    int32_t h, v;
  };
  const Case cases[] = {
      {"Helvetica", 12, 0, "Hello There", 6, 24},
      {"Times", 18, 0, "Times Line", 6, 32},
      {"Courier", 10, 0, "MONO", 20, 20},
      {"Geneva", 9, kFaceBold, "Bold", 4, 30},
      {"New York", 24, kFaceItalic, "Slant", 10, 40},
      {"Chicago", 12, 0, "Menu", 50, 14},
  };
  for (const Case& c : cases) {
    SpanGrid grid({0, 0, 220, 60});
    TextRun run = TextOf(c.text, c.h, c.v, c.face);
    run.fontName = c.font;
    run.size = c.size;
    ASSERT_EQ(TextDrawInk(source, run, grid.bounds, grid.Sink(), nullptr), TextStatus::kDrawn)
        << c.font;
    const InkBox ink = InkOf(grid);
    const int32_t n = static_cast<int32_t>(std::strlen(c.text));
    ASSERT_GT(ink.pixels, 0) << c.font;
    EXPECT_GE(ink.left, c.h - 1) << c.font;
    EXPECT_LE(ink.right, c.h + 1 + (3 * c.size * n + 3) / 4) << c.font;
    EXPECT_GE(ink.top, c.v - c.size) << c.font;
    EXPECT_LE(ink.bottom, c.v + 1) << c.font;
    EXPECT_GE(ink.right - ink.left, c.size * n / 4) << c.font;
    EXPECT_GE(ink.bottom - ink.top, c.size * 45 / 100) << c.font;
  }
  SystemGlyphsClose(glyphs);
}

TEST(SystemText, FixedWidthBoldAndMissingCharacters) {
  SystemGlyphs* glyphs = SystemGlyphsOpen();
  ASSERT_NE(glyphs, nullptr);
  const GlyphSource source = SystemGlyphsSource(glyphs);
  auto advance = [&](const char* font, bool bold, uint32_t code) {
    FontRequest request;
    request.name = font;
    request.fontClass = FontClassForName(font);
    request.size = 20;
    request.bold = bold;
    GlyphImage image;
    EXPECT_TRUE(source.selectFont(source.context, &request));
    EXPECT_TRUE(source.glyph(source.context, code, &image));
    return image.advance;
  };
  EXPECT_EQ(advance("Courier", false, 'i'), advance("Courier", false, 'm'));
  EXPECT_LT(advance("Helvetica", false, 'i'), advance("Helvetica", false, 'm'));
  EXPECT_GE(advance("Helvetica", true, 'o'), advance("Helvetica", false, 'o'));
  EXPECT_GT(advance("Helvetica", false, ' '), 0);
  // A character no face has still answers (its missing-glyph image).
  GlyphImage image;
  EXPECT_TRUE(source.glyph(source.context, 0xF8FF, &image));
  // Anti-aliasing would show as grey; one-bit images have only ink or not,
  // so the same glyph rendered twice is bit-identical and its rows are
  // whole bytes of bits.
  FontRequest request;
  request.size = 40;
  ASSERT_TRUE(source.selectFont(source.context, &request));
  ASSERT_TRUE(source.glyph(source.context, 'O', &image));
  EXPECT_GT(image.width, 10);
  EXPECT_GE(image.rowBytes * 8, image.width);
  SystemGlyphsClose(glyphs);
}

}  // namespace

namespace {

// A glyph with no width (a space) may come without bits, its row length
// and height whatever the source left there; it inks nothing but moves
// the pen.
TEST(TextInk, GlyphsWithoutBitsMoveThePenOnly) {
  GlyphSource s;
  s.context = nullptr;
  s.selectFont = [](void*, const FontRequest*) { return true; };
  s.glyph = [](void*, uint32_t, GlyphImage* image) {
    *image = GlyphImage{nullptr, 0, 9, 4, 0, 7, 5 * 64};
    return true;
  };
  SpanGrid grid({0, 0, 40, 12});
  int32_t end = 0;
  ASSERT_EQ(TextDrawInk(s, TextOf("   ", 2, 8), grid.bounds, grid.Sink(), &end),
            TextStatus::kDrawn);
  EXPECT_EQ(end, 17);
  EXPECT_EQ(grid.Covered(), 0);
}

}  // namespace
