// The drawing opcodes played onto a canvas: each case a small picture from
// our own writer and the pixels it must give, or the reason it is refused.
#include "pict/render/draw_opcode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/render/play_driver.h"
#include "tests/render/region_bytes.h"
#include "tests/render/render_driver.h"
#include "tests/support/pict_builder.h"

namespace {

// '#' black, '.' white, 'r' red, 'y' yellow, 'g' light grey 0x999999, '?'
// any other colour.
std::string Letters(const RgbImage& image) {
  std::string out;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3];
      const uint32_t c = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
      out += c == 0          ? '#'
             : c == 0xFFFFFF ? '.'
             : c == 0xFF0000 ? 'r'
             : c == 0xFFFF00 ? 'y'
             : c == 0x999999 ? 'g'
                             : '?';
    }
    out += '\n';
  }
  return out;
}

using Writer = std::function<void(DrawingPicture&)>;

std::vector<uint8_t> Picture(uint8_t version, const Writer& write, int16_t width = 8,
                             int16_t height = 4) {
  DrawingPicture p = BeginDrawing(version, 0, 0, width, height);
  write(p);
  return EndDrawing(p);
}

void Op(DrawingPicture& p, uint16_t opcode, const std::vector<int32_t>& words) {
  DrawOp(p, opcode);
  for (int32_t w : words) DrawWord(p, w);
}

void Pattern(DrawingPicture& p, uint16_t opcode, uint8_t a, uint8_t b) {
  DrawOp(p, opcode);
  for (int i = 0; i < 4; ++i) DrawByte(p, a), DrawByte(p, b);
}

void Rgb(DrawingPicture& p, uint16_t opcode, uint32_t rgb) {
  DrawOp(p, opcode);
  for (int shift : {16, 8, 0}) DrawWord(p, static_cast<int32_t>(((rgb >> shift) & 0xFF) * 257));
}

// Rect opcodes take top, left, bottom, right.
void Rect(DrawingPicture& p, uint16_t opcode, int16_t l, int16_t t, int16_t r, int16_t b) {
  DrawOp(p, opcode);
  DrawRect(p, l, t, r, b);
}

struct PlayCase {
  const char* name;
  uint8_t version;
  Writer write;
  const char* want;  // 8 x 4 unless the writer says otherwise
};

TEST(DrawOpcode, VerbsPatternsModesAndState) {
  const std::vector<PlayCase> cases = {
      {"paint, then invert the same rect", 2,
       [](DrawingPicture& p) {
         Rect(p, 0x31, 0, 0, 4, 2);
         DrawOp(p, 0x3B);  // invertSameRect
       },
       "........\n........\n........\n........\n"},
      {"frame the same rect after a paint, pen 2x1", 2,
       [](DrawingPicture& p) {
         Op(p, 0x07, {1, 2});  // PnSize: height, width
         Rect(p, 0x31, 1, 0, 7, 3);
         Pattern(p, 0x09, 0, 0);  // PnPat white
         DrawOp(p, 0x38);
       },
       "........\n...##...\n........\n........\n"},
      {"erase with the background pattern, fill with the fill pattern", 2,
       [](DrawingPicture& p) {
         Rect(p, 0x31, 0, 0, 8, 4);
         Pattern(p, 0x02, 0xAA, 0x55);  // BkPat
         Rect(p, 0x32, 0, 0, 4, 2);
         Pattern(p, 0x0A, 0xF0, 0xF0);  // FillPat
         Rect(p, 0x34, 4, 2, 8, 4);
       },
       "#.#.####\n.#.#####\n####....\n####....\n"},
      {"inks alike but for a colour, in copy, erase and bic, each in its own colour", 2,
       [](DrawingPicture& p) {
         Rgb(p, 0x1A, 0xFF0000);
         Rect(p, 0x31, 0, 0, 2, 4);
         Rgb(p, 0x1A, 0xFFFF00);  // the fore colour a solid copy puts
         Rect(p, 0x31, 2, 0, 4, 4);
         Rgb(p, 0x1B, 0x999999);
         Rect(p, 0x32, 4, 0, 5, 4);  // erase: the back colour
         Rgb(p, 0x1A, 0x000000);     // a fore colour the erase never puts
         Rect(p, 0x32, 5, 0, 6, 4);
         Rgb(p, 0x1B, 0xFF0000);
         Rect(p, 0x32, 6, 0, 7, 4);
         Op(p, 0x08, {11});  // patBic: set bits put the back colour
         Rgb(p, 0x1B, 0xFFFF00);
         Rect(p, 0x31, 7, 0, 8, 2);
         Rgb(p, 0x1B, 0x999999);
         Rect(p, 0x31, 7, 2, 8, 4);
       },
       "rryyggry\nrryyggry\nrryyggrg\nrryyggrg\n"},
      {"pen modes: patXor and notPatBic over black and white", 2,
       [](DrawingPicture& p) {
         Rect(p, 0x31, 0, 0, 4, 4);
         Pattern(p, 0x09, 0xF0, 0xF0);
         Op(p, 0x08, {10});  // patXor
         Rect(p, 0x31, 0, 0, 8, 2);
         Op(p, 0x08, {15});  // notPatBic: clear bits paint the back colour
         Rect(p, 0x31, 0, 2, 8, 4);
       },
       "........\n........\n####....\n####....\n"},
      {"source modes for a shape act as their pattern forms", 2,
       [](DrawingPicture& p) {
         Op(p, 0x08, {2});  // srcXor
         Rect(p, 0x31, 0, 0, 4, 4);
         Rect(p, 0x31, 2, 0, 6, 4);
       },
       "##..##..\n##..##..\n##..##..\n##..##..\n"},
      {"colours: RGB fore on RGB back, then the old eight", 2,
       [](DrawingPicture& p) {
         Rgb(p, 0x1A, 0xFF0000);
         Rgb(p, 0x1B, 0x999999);
         Pattern(p, 0x09, 0xCC, 0xCC);
         Rect(p, 0x31, 0, 0, 8, 2);
         Op(p, 0x0E, {0, 69});  // FgColor yellow (not exact: '?')
         Op(p, 0x0F, {0, 33});  // BkColor black
         Pattern(p, 0x09, 0x00, 0x00);
         Rect(p, 0x31, 0, 2, 8, 4);
       },
       "rrggrrgg\nrrggrrgg\n########\n########\n"},
      {"lines: Line, LineFrom, ShortLine, ShortLineFrom carry the pen", 2,
       [](DrawingPicture& p) {
         Op(p, 0x20, {0, 0, 0, 3});  // Line (0,0) to (3,0): points v, h
         Op(p, 0x21, {3, 3});        // LineFrom to (3,3)
         DrawOp(p, 0x22);            // ShortLine from (5,3) by (2, -3)
         DrawPoint(p, 5, 3);
         DrawByte(p, 2), DrawByte(p, 0xFD);
         DrawOp(p, 0x23);  // ShortLineFrom by (-1, 0)
         DrawByte(p, 0xFF), DrawByte(p, 0);
       },
       "####..##\n...#..#.\n...#..#.\n...#.#..\n"},
      {"Origin moves later coordinates; the changes add up", 2,
       [](DrawingPicture& p) {
         Op(p, 0x0C, {2, 1});
         Op(p, 0x0C, {1, 0});
         Rect(p, 0x31, 3, 1, 5, 3);  // lands at (0, 0)..(2, 2)
       },
       "##......\n##......\n........\n........\n"},
      {"a clip region cuts what is drawn", 2,
       [](DrawingPicture& p) {
         DrawOp(p, 0x01);
         DrawBytes(p, RegionBytes(PictRect{0, 0, 4, 8},
                                  {{0, {0, 8}}, {1, {2, 6}}, {3, {2, 6}}, {4, {0, 8}}}));
         Rect(p, 0x31, 0, 0, 8, 4);
       },
       "########\n##....##\n##....##\n########\n"},
      {"huge and negative pens", 2,
       [](DrawingPicture& p) {
         Op(p, 0x07, {32767, 32767});
         Rect(p, 0x30, 0, 0, 3, 3);
         Op(p, 0x07, {-4, -4});
         Rect(p, 0x30, 4, 0, 8, 4);
         Op(p, 0x20, {0, 4, 3, 7});
       },
       "###.....\n###.....\n###.....\n........\n"},
      {"same oval, same round rect, same arc with new angles", 2,
       [](DrawingPicture& p) {
         Rect(p, 0x51, 0, 0, 4, 4);  // paintOval
         DrawOp(p, 0x5B);            // invertSameOval: back to white
         Op(p, 0x0B, {4, 4});        // OvSize
         Rect(p, 0x41, 4, 0, 8, 4);  // paintRoundRect
         DrawOp(p, 0x4A);            // eraseSameRoundRect
         Rect(p, 0x61, 0, 0, 8, 4);  // paintArc 0..90
         DrawWord(p, 0), DrawWord(p, 90);
         Op(p, 0x6B, {180, 90});  // invertSameArc 180..270
       },
       "....###.\n....####\n####....\n.###....\n"},
      {"polygons painted, framed and the same again; regions", 2,
       [](DrawingPicture& p) {
         DrawOp(p, 0x71);
         DrawBytes(p, PolygonBytes({{0, 0}, {3, 0}, {3, 3}, {0, 3}}));
         DrawOp(p, 0x7B);  // invertSamePoly
         DrawOp(p, 0x70);  // framePoly: lines, not closed
         DrawBytes(p, PolygonBytes({{4, 0}, {7, 0}, {7, 3}}));
         DrawOp(p, 0x81);  // paintRgn
         DrawBytes(p, RegionBytes(PictRect{2, 0, 4, 2}, {{2, {0, 2}}, {3, {0, 1}}, {4, {1, 2}}}));
       },
       "....####\n.......#\n##.....#\n.#.....#\n"},
      {"version 1: the same opcodes, one byte each, no padding", 1,
       [](DrawingPicture& p) {
         DrawOp(p, 0x07);
         DrawPoint(p, 2, 1);  // PnSize 2 wide, 1 high
         DrawOp(p, 0x22);
         DrawPoint(p, 1, 1);
         DrawByte(p, 3), DrawByte(p, 0);
         Rect(p, 0x31, 7, 3, 8, 4);
       },
       "........\n.#####..\n........\n.......#\n"},
      {"comments change nothing", 2,
       [](DrawingPicture& p) {
         Op(p, 0xA0, {160});  // PolyBegin
         DrawOp(p, 0xA1);     // PolySmooth with its flags
         DrawWord(p, 164), DrawWord(p, 1), DrawByte(p, 7);
         Op(p, 0xA1, {150, 6, 0, 90, 0});  // TextBegin rotated
         Rect(p, 0x31, 0, 0, 1, 1);
         Op(p, 0xA0, {161});
       },
       "#.......\n........\n........\n........\n"},
  };
  for (const PlayCase& c : cases) {
    const PlayedPicture played = PlayDrawing(Picture(c.version, c.write));
    ASSERT_EQ(played.reason, PictReason::kNone) << c.name << ": " << to_string(played.reason);
    EXPECT_EQ(Letters(played.image), c.want) << c.name;
  }
}

// A pixel pattern of `width` x `height` pixels of `depth` bits, entry i of
// its colour table grey i * 0x33; rows packed when they are 8 bytes or more.
void PixPat(DrawingPicture& p, uint16_t opcode, int16_t width, int16_t height, uint16_t depth,
            const std::vector<uint8_t>& rows, int32_t lastEntry = 1) {
  DrawOp(p, opcode);
  DrawWord(p, 1);                              // colour pattern
  for (int i = 0; i < 8; ++i) DrawByte(p, 0);  // the one-bit form
  const int32_t rowBytes = (width * depth + 7) / 8;
  DrawWord(p, 0x8000 | rowBytes);
  DrawRect(p, 0, 0, width, height);
  DrawWord(p, 0), DrawWord(p, 0), DrawLong(p, 0);  // version, pack type, size
  DrawLong(p, 72 << 16), DrawLong(p, 72 << 16);
  DrawWord(p, 0), DrawWord(p, depth), DrawWord(p, 1), DrawWord(p, depth);
  DrawLong(p, 0), DrawLong(p, 0), DrawLong(p, 0);
  DrawLong(p, 0), DrawWord(p, 0), DrawWord(p, lastEntry);
  for (int32_t i = 0; i <= lastEntry && i < 256; ++i) {
    DrawWord(p, i);
    for (int c = 0; c < 3; ++c) DrawWord(p, (i * 0x33 % 256) * 257);
  }
  for (int16_t y = 0; y < height; ++y) {
    const uint8_t* row = rows.data() + static_cast<size_t>(y) * rowBytes;
    if (rowBytes < 8) {
      for (int32_t i = 0; i < rowBytes; ++i) DrawByte(p, row[i]);
    } else {  // one literal packet
      DrawByte(p, static_cast<uint32_t>(rowBytes + 1));
      DrawByte(p, static_cast<uint32_t>(rowBytes - 1));
      for (int32_t i = 0; i < rowBytes; ++i) DrawByte(p, row[i]);
    }
  }
}

TEST(DrawOpcode, PixelPatternsInTheirOwnColours) {
  // 8 x 2 of 8 bits, packed rows: entries 0 (black) and 5 (white), the
  // second row the first one's complement.
  std::vector<uint8_t> rows = {0, 5, 0, 5, 5, 5, 0, 0, 5, 0, 5, 0, 0, 0, 5, 5};
  const PlayedPicture played = PlayDrawing(Picture(2, [&](DrawingPicture& p) {
    PixPat(p, 0x13, 8, 2, 8, rows, 5);  // PnPixPat
    Op(p, 0x08, {10});                  // patXor: a pixel pattern is copied all the same
    Rect(p, 0x31, 0, 0, 8, 3);
  }));
  ASSERT_EQ(played.reason, PictReason::kNone) << to_string(played.reason);
  EXPECT_EQ(Letters(played.image), "#.#...##\n.#.###..\n#.#...##\n........\n");
}

// A framed region is the region less the region shrunk by the pen: here a
// ring, framed with a pen two wide and one high.
TEST(DrawOpcode, FramedRegionIsTheRegionLessItsInset) {
  const std::vector<RegionLine> ring = {{0, {0, 12}}, {3, {4, 8}}, {5, {4, 8}}, {8, {0, 12}}};
  const PlayedPicture played = PlayDrawing(Picture(
      2,
      [&](DrawingPicture& p) {
        Op(p, 0x07, {1, 2});  // PnSize: 1 high, 2 wide
        DrawOp(p, 0x80);      // frameRgn
        DrawBytes(p, RegionBytes(PictRect{0, 0, 8, 12}, ring));
      },
      12, 8));
  ASSERT_EQ(played.reason, PictReason::kNone) << to_string(played.reason);
  EXPECT_EQ(Letters(played.image),
            "############\n"
            "##........##\n"
            "############\n"
            "####....####\n"
            "####....####\n"
            "############\n"
            "##........##\n"
            "############\n");
}

// Long data that drawing does not use (a PostScript comment, a reserved
// opcode with its length, a font name record longer than its string) is
// stepped over whole, read through the file procedure as the plug-in
// reads, and what follows is drawn.
TEST(DrawOpcode, LongDataItDoesNotReadIsSteppedOver) {
  const std::vector<uint8_t> picture = Picture(2, [](DrawingPicture& p) {
    Op(p, 0xA1, {190, 30000});  // a long comment
    DrawBytes(p, std::vector<uint8_t>(30000, 0x25));
    Op(p, 0x24, {0xFFFF});  // reserved, a word of length and its data
    DrawBytes(p, std::vector<uint8_t>(0xFFFF, 0x31));
    DrawOp(p, 0x2C);  // a font name longer than its string
    DrawWord(p, 3000);
    DrawWord(p, 7);
    DrawByte(p, 5);
    for (char c : std::string("Times")) DrawByte(p, static_cast<uint8_t>(c));
    DrawBytes(p, std::vector<uint8_t>(2992, 0));
    Rect(p, 0x31, 0, 0, 2, 1);
  });
  const RenderResult r = RenderPicture(picture, 512, 1000);
  ASSERT_EQ(r.reason, PictReason::kNone) << to_string(r.reason);
  EXPECT_EQ(Letters(r.image), "##......\n........\n........\n........\n");
}

TEST(DrawOpcode, DamagedAndUndrawablePicturesAreRefusedWithAReason) {
  struct Refusal {
    const char* name;
    std::vector<uint8_t> picture;
    PictReason want;
  };
  std::vector<uint8_t> whole = Picture(2, [](DrawingPicture& p) { Rect(p, 0x31, 0, 0, 4, 4); });
  std::vector<uint8_t> cut(whole.begin(), whole.end() - 6);
  const std::vector<Refusal> cases = {
      {"text without a glyph source",
       Picture(2,
               [](DrawingPicture& p) {
                 DrawOp(p, 0x28);
                 DrawPoint(p, 1, 3);
                 DrawByte(p, 2), DrawByte(p, 'H'), DrawByte(p, 'i');
               }),
       PictReason::kNoFont},
      {"a pixel pattern of 16-bit pixels",
       Picture(2, [](DrawingPicture& p) { PixPat(p, 0x14, 2, 2, 16, std::vector<uint8_t>(8)); }),
       PictReason::kUnsupportedDepth},
      {"a pixel pattern larger than 64 pixels",
       Picture(2, [](DrawingPicture& p) { PixPat(p, 0x12, 80, 1, 1, std::vector<uint8_t>(10)); }),
       PictReason::kTooLarge},
      {"a pixel pattern's colour table of 300 entries",
       Picture(2,
               [](DrawingPicture& p) { PixPat(p, 0x14, 2, 2, 1, std::vector<uint8_t>(2), 299); }),
       PictReason::kDamagedOpcodes},
      {"a clip region whose points go back",
       Picture(2,
               [](DrawingPicture& p) {
                 DrawOp(p, 0x01);
                 DrawBytes(p, RegionBytes(PictRect{0, 0, 4, 8}, {{0, {6, 2}}, {4, {6, 2}}}));
               }),
       PictReason::kDamagedOpcodes},
      {"an Origin that moves the frame out of 16-bit coordinates",
       Picture(2,
               [](DrawingPicture& p) {
                 Op(p, 0x0C, {32000, 0});
                 Op(p, 0x0C, {32000, 0});
                 Rect(p, 0x31, 0, 0, 4, 4);
               }),
       PictReason::kDamagedOpcodes},
      {"the picture cut inside a rectangle", cut, PictReason::kTruncated},
  };
  for (const Refusal& c : cases) {
    EXPECT_EQ(PlayDrawing(c.picture).reason, c.want) << c.name;
  }
}

TEST(DrawOpcode, ColoursOnIndexedAndBilevelCanvases) {
  const std::vector<uint8_t> picture = Picture(2, [](DrawingPicture& p) {
    Rgb(p, 0x1A, 0xFF0000);
    Rect(p, 0x31, 0, 0, 4, 2);
    Rgb(p, 0x1A, 0xFFFF00);
    Rect(p, 0x31, 4, 0, 8, 2);
    Rgb(p, 0x1A, 0x000000);
    Rect(p, 0x33, 2, 1, 6, 3);  // invert
  });
  const PlayedPicture indexed = PlayDrawing(picture, nullptr, kPictCanvasIndexed);
  ASSERT_EQ(indexed.reason, PictReason::kNone);
  EXPECT_EQ(Letters(indexed.image), "rrrryyyy\nrr????yy\n..####..\n........\n");
  const PlayedPicture bilevel = PlayDrawing(picture, nullptr, kPictCanvasBilevel);
  ASSERT_EQ(bilevel.reason, PictReason::kNone);
  EXPECT_EQ(Letters(bilevel.image), "####....\n##..##..\n..####..\n........\n");
}

}  // namespace

namespace {

// The span painters that take whole runs (direct and bilevel canvases of
// one column per point, and the prepared rows of a direct canvas) against
// the definition pixel by pixel: the pattern bit of (cx, cy), then the
// operation on that one pixel.
TEST(DrawOpcode, RunPaintersMatchThePixelDefinition) {
  const uint8_t patterns[][8] = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                 {0, 0, 0, 0, 0, 0, 0, 0},
                                 {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},
                                 {0x81, 0x42, 0x24, 0x18, 0x0F, 0xF0, 0x01, 0x80}};
  uint32_t seed = 7;
  auto next = [&](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  // Canvases of one column a point, and of more (5 columns for 2 points).
  for (uint32_t xNum : {1u, 5u}) {
    for (uint8_t format : {uint8_t{kPictCanvasRgb}, uint8_t{kPictCanvasBilevel}}) {
      for (uint16_t mode = 8; mode < 16; ++mode) {
        for (const auto& pattern : patterns) {
          const int32_t w = 37, h = 9;
          const uint32_t xDen = xNum == 1 ? 1 : 2;
          uint64_t bytes = 0;
          ASSERT_TRUE(PictCanvasBytes(format, w, h, &bytes));
          std::vector<uint8_t> a(static_cast<size_t>(bytes)), b(static_cast<size_t>(bytes));
          PictCanvas ca{};
          ca.pixels = a.data();
          ca.width = w;
          ca.height = h;
          ca.format = format;
          ca.frame = PictRect{3, 5, 12, 42};
          ca.xNum = xNum;
          ca.xDen = xDen;
          ca.yNum = ca.yDen = 1;
          PictCanvas cb = ca;
          cb.pixels = b.data();
          ASSERT_TRUE(PictCanvasInit(&ca, bytes));
          ASSERT_TRUE(PictCanvasInit(&cb, bytes));
          // A background of stripes so that keeping and inverting show.
          for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
              const uint32_t v = format == kPictCanvasRgb ? ((x * 37 + y * 11) & 0xFF) * 0x010203u
                                                          : static_cast<uint32_t>((x + y) % 3 == 0);
              PictCanvasSet(&ca, x, y, v & 0xFFFFFF);
              PictCanvasSet(&cb, x, y, v & 0xFFFFFF);
            }
          }
          PictPaint paint;
          std::memcpy(paint.pattern, pattern, 8);
          paint.fore = PictRgb{200, 30, 90};
          paint.back = PictRgb{10, 220, 140};
          if (format == kPictCanvasBilevel) paint.fore = PictRgb{0, 0, 0};
          paint.back = format == kPictCanvasBilevel ? PictRgb{255, 255, 255} : paint.back;
          paint.mode = mode;
          PictInk ink;
          PictInkFromPaint(&ca, &paint, &ink);
          PictRgbInkRows rows;
          PictRgbInkRowsFrom(&ink, &rows);
          for (int i = 0; i < 40; ++i) {
            const int32_t y = static_cast<int32_t>(next(h));
            const int32_t x0 = static_cast<int32_t>(next(w));
            const int32_t x1 = x0 + 1 + static_cast<int32_t>(next(static_cast<uint32_t>(w - x0)));
            if (format == kPictCanvasRgb && xNum == 1 && i % 2 == 1) {
              PictPaintRgbRun(&ca, y, x0, x1, &rows);
            } else {
              PictPaintSpan(&ca, y, x0, x1, &ink);
            }
            for (int32_t x = x0; x < x1; ++x) {
              // The pattern column of the point the pixel belongs to, from
              // the frame's left.
              const uint32_t column = static_cast<uint32_t>(PictPictureX(&ca, x) - 5) & 7u;
              const bool bit =
                  ((ink.pattern[static_cast<uint32_t>(y) & 7u] >> (7 - column)) & 1) != 0;
              switch (ink.operation) {
                case kPictOpCopy:
                  PictCanvasSet(&cb, x, y, bit ? ink.fore : ink.back);
                  break;
                case kPictOpOr:
                  if (bit) PictCanvasSet(&cb, x, y, ink.fore);
                  break;
                case kPictOpXor:
                  if (bit) PictCanvasInvert(&cb, x, y);
                  break;
                default:
                  if (bit) PictCanvasSet(&cb, x, y, ink.back);
                  break;
              }
            }
          }
          ASSERT_EQ(a, b) << "format " << int{format} << " mode " << mode << " scale " << xNum;
        }
      }
    }
  }
}

}  // namespace

namespace {

// The pixels of a drawing picture rendered through both passes, top row
// first, on a canvas of rows top first or bottom first.
std::vector<PictRgb> RenderRows(const std::vector<uint8_t>& file, bool bottomUp, uint8_t* format) {
  auto window = [&] {
    return PictWindowOverBytes(file.data() + 512, static_cast<uint32_t>(file.size() - 512), 512);
  };
  PictByteWindow w = window();
  PictRenderPlan plan;
  EXPECT_EQ(PictPlanPicture(&w, 512, &plan), PictReason::kNone);
  std::vector<uint8_t> pixels(static_cast<size_t>(plan.canvasBytes));
  std::vector<uint32_t> scratch(plan.scratchBytes / 4 + 1);
  PictCanvas canvas;
  EXPECT_TRUE(PictCanvasFromPlan(plan, pixels.data(), plan.palette, &canvas, bottomUp));
  w = window();
  EXPECT_EQ(PictRenderPicture(&w, 512, &plan, &canvas, reinterpret_cast<uint8_t*>(scratch.data()),
                              plan.scratchBytes),
            PictReason::kNone);
  *format = canvas.format;
  std::vector<PictRgb> rows;
  for (int32_t y = 0; y < canvas.height; ++y) {
    for (int32_t x = 0; x < canvas.width; ++x) rows.push_back(PictCanvasPixel(&canvas, x, y));
  }
  return rows;
}

// Every shape family and verb, pen sizes and modes, a pattern and colours,
// shapes reaching past every edge of the frame; with a clip region of the
// whole frame given as scan lines when `clipped`.
std::vector<uint8_t> ShapesOverTheEdges(bool clipped) {
  const int16_t side = 67, tall = 53;
  DrawingPicture p = BeginDrawing(2, 0, 0, side, tall);
  if (clipped) {
    DrawOp(p, 0x01);
    DrawBytes(p, RegionBytes({0, 0, tall, side}, {{0, {0, side}}, {tall, {0, side}}}));
  }
  uint32_t seed = 99;
  auto next = [&](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int16_t>((seed >> 8) % below);
  };
  for (int i = 0; i < 120; ++i) {
    DrawOp(p, 0x1A);
    for (int c = 0; c < 3; ++c) DrawWord(p, next(256) * 257);
    DrawOp(p, 0x09);
    const uint8_t a = static_cast<uint8_t>(next(256));
    for (int r = 0; r < 8; ++r) DrawByte(p, r % 3 ? a : static_cast<uint8_t>(~a));
    DrawOp(p, 0x07);
    DrawPoint(p, static_cast<int16_t>(1 + next(4)), static_cast<int16_t>(1 + next(4)));
    DrawOp(p, 0x08);
    DrawWord(p, 8 + next(8));
    const int16_t l = static_cast<int16_t>(next(side + 20) - 10);
    const int16_t t = static_cast<int16_t>(next(tall + 20) - 10);
    const int16_t r = static_cast<int16_t>(l + 1 + next(40));
    const int16_t b = static_cast<int16_t>(t + 1 + next(30));
    const uint16_t verb = static_cast<uint16_t>(i % 5);
    switch ((i / 5) % 5) {
      case 0:
      case 1:
      case 2:
        if ((i / 5) % 5 == 1) {
          DrawOp(p, 0x0B);
          DrawPoint(p, next(20), next(20));
        }
        DrawOp(p, static_cast<uint16_t>(0x30 + 0x10 * ((i / 5) % 5) + verb));
        DrawRect(p, l, t, r, b);
        break;
      case 3:
        DrawOp(p, static_cast<uint16_t>(0x60 + verb));
        DrawRect(p, l, t, r, b);
        DrawWord(p, next(360));
        DrawWord(p, 20 + next(300));
        break;
      default:
        DrawOp(p, 0x20);
        DrawPoint(p, l, t);
        DrawPoint(p, r, b);
        break;
    }
  }
  return EndDrawing(p);
}

// The direct path for spans (a direct canvas, no clip region) against the
// general one that walks a clip region's rows, and on a canvas of rows
// bottom first as a host's bitmap lies.
TEST(DrawOpcode, DirectSpanPathMatchesTheClippedPathInEitherRowOrder) {
  uint8_t format = 0;
  const std::vector<PictRgb> direct = RenderRows(ShapesOverTheEdges(false), false, &format);
  ASSERT_EQ(format, kPictCanvasRgb);
  size_t inked = 0;
  for (const PictRgb& c : direct) inked += (c.red & c.green & c.blue) != 255;
  EXPECT_GT(inked, direct.size() / 4);
  const std::vector<PictRgb> bottomUp = RenderRows(ShapesOverTheEdges(false), true, &format);
  const std::vector<PictRgb> clipped = RenderRows(ShapesOverTheEdges(true), false, &format);
  ASSERT_EQ(direct.size(), bottomUp.size());
  ASSERT_EQ(direct.size(), clipped.size());
  for (size_t i = 0; i < direct.size(); ++i) {
    const auto same = [&](const PictRgb& a, const PictRgb& b) {
      return a.red == b.red && a.green == b.green && a.blue == b.blue;
    };
    ASSERT_TRUE(same(direct[i], bottomUp[i])) << "bottom up, pixel " << i;
    ASSERT_TRUE(same(direct[i], clipped[i])) << "clipped, pixel " << i;
  }
}

}  // namespace
