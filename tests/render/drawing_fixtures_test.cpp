// The shared drawing pictures, each judged by its check: exact pixels
// against its reference, bounds, symmetry and area for curves, and where
// the ink of text lies. KELPCT_RENDER_OUT names a folder to write every
// rendering into, for looking at.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/render/play_driver.h"
#include "tests/render/render_driver.h"
#include "tests/support/fixtures.h"
#include "tests/support/image_compare.h"

namespace {

std::string DrawingPath(const std::string& name) {
  return TestDataDir() + "/drawing/" + name;
}

// Through the renderer's two passes, as the plug-in renders a picture.
PlayedPicture Play(const std::string& name) {
  const RenderResult r = RenderFile(ReadFileBytes(DrawingPath(name + ".pct")));
  PlayedPicture played{r.reason, r.image};
  const char* out = std::getenv("KELPCT_RENDER_OUT");
  if (out != nullptr && played.reason == PictReason::kNone) {
    WritePpm(std::string(out) + "/" + name + ".ppm", played.image);
  }
  return played;
}

TEST(DrawingFixtures, ExactPicturesMatchTheirReferences) {
  const char* names[] = {"rect-verbs", "frame-pens",  "lines",  "modes",          "patterns-colour",
                         "poly-rgn",   "clip-origin", "pixpat", "v1-rects-lines", "v1-oldcolours"};
  for (const char* name : names) {
    const PlayedPicture played = Play(name);
    ASSERT_EQ(played.reason, PictReason::kNone) << name << ": " << to_string(played.reason);
    RgbImage want;
    ASSERT_TRUE(ReadPnm(DrawingPath(std::string(name) + ".ref.ppm"), want)) << name;
    EXPECT_TRUE(SameImage(played.image, want)) << name;
  }
}

}  // namespace

namespace {

// A curve's check, from the picture's NAME.check.json.
struct CurveCheck {
  const char* picture;
  const char* what;
  uint32_t ink;          // 0xRRGGBB
  int32_t box[4];        // left, top, right, bottom: every pixel inside
  const char* touch;     // sides of the box the shape reaches
  bool mirrorLeftRight;  // about the centre lines of `axes`
  bool mirrorTopBottom;
  int32_t axes[4];   // the shape's rectangle
  bool countFilled;  // area counts the enclosed pixels too
  double area;
  double hole;                                // enclosed pixels of a frame; 0: none checked
  std::vector<std::array<int32_t, 3>> spans;  // y, x0, x1
};

const std::vector<CurveCheck>& CurveChecks() {
  static const std::vector<CurveCheck> checks = {
      {"ovals",
       "paintOval",
       0xCC0033,
       {4, 4, 74, 54},
       "ltrb",
       true,
       true,
       {4, 4, 74, 54},
       false,
       2748.893571891069,
       0,
       {{10, 15, 63}, {16, 9, 69}, {29, 4, 74}, {41, 9, 69}, {47, 15, 63}}},
      {"ovals",
       "frameOval pen 2x2",
       0x000000,
       {90, 4, 138, 68},
       "ltrb",
       true,
       true,
       {90, 4, 138, 68},
       true,
       2412.743157956961,
       2073.4511513692632,
       {}},
      {"rrect-arc",
       "paintRoundRect 60x16",
       0x000000,
       {4, 4, 84, 24},
       "ltrb",
       true,
       true,
       {4, 4, 84, 24},
       false,
       1393.9822368615503,
       0,
       {{8, 7, 81}, {12, 4, 84}, {19, 7, 81}}},
      {"rrect-arc",
       "paintRoundRect 24x12",
       0x000000,
       {4, 30, 84, 68},
       "ltrb",
       true,
       true,
       {4, 30, 84, 68},
       false,
       2978.1946710584652,
       0,
       {{31, 8, 80}, {32, 6, 82}, {33, 5, 83}, {36, 4, 84}, {64, 5, 83}, {65, 6, 82}}},
      {"rrect-arc",
       "paintArc 0/180",
       0x000000,
       {131, 4, 172, 68},
       "trb",
       false,
       true,
       {92, 4, 172, 68},
       false,
       2010.6192982974676,
       0,
       {}},
      {"v1-oval",
       "invertOval",
       0x000000,
       {8, 4, 88, 60},
       "ltrb",
       true,
       true,
       {8, 4, 88, 60},
       false,
       3518.583772020568,
       0,
       {{11, 21, 75}, {18, 13, 83}, {32, 8, 88}, {45, 13, 83}, {52, 21, 75}}},
  };
  return checks;
}

uint32_t PixelAt(const RgbImage& image, int32_t x, int32_t y) {
  const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3];
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

TEST(DrawingFixtures, CurvesLieInTheirBoxesSymmetricWithTheirArea) {
  std::map<std::string, PlayedPicture> played;
  for (const CurveCheck& c : CurveChecks()) {
    if (played.count(c.picture) == 0) played[c.picture] = Play(c.picture);
    const PlayedPicture& p = played[c.picture];
    ASSERT_EQ(p.reason, PictReason::kNone) << c.picture;
    const RgbImage& image = p.image;
    const int32_t w = static_cast<int32_t>(image.width), h = static_cast<int32_t>(image.height);
    // The shape's pixels: its ink near its box (shapes of one colour have
    // boxes apart).
    auto mine = [&](int32_t x, int32_t y) {
      return x >= 0 && y >= 0 && x < w && y < h && PixelAt(image, x, y) == c.ink &&
             x >= c.box[0] - 3 && x < c.box[2] + 3 && y >= c.box[1] - 3 && y < c.box[3] + 3;
    };
    long ink = 0;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        if (!mine(x, y)) continue;
        ++ink;
        ASSERT_TRUE(x >= c.box[0] && x < c.box[2] && y >= c.box[1] && y < c.box[3])
            << c.what << " outside its box at " << x << "," << y;
      }
    }
    for (const char* side = c.touch; *side; ++side) {
      bool reached = false;
      for (int32_t i = 0; i < 100000 && !reached; ++i) {
        if (*side == 'l' || *side == 'r') {
          if (i >= c.box[3] - c.box[1]) break;
          reached = mine(*side == 'l' ? c.box[0] : c.box[2] - 1, c.box[1] + i);
        } else {
          if (i >= c.box[2] - c.box[0]) break;
          reached = mine(c.box[0] + i, *side == 't' ? c.box[1] : c.box[3] - 1);
        }
      }
      EXPECT_TRUE(reached) << c.what << " does not reach side " << *side;
    }
    long offLr = 0, offTb = 0;
    for (int32_t y = c.box[1]; y < c.box[3]; ++y) {
      for (int32_t x = c.box[0]; x < c.box[2]; ++x) {
        if (!mine(x, y)) continue;
        offLr += !mine(c.axes[0] + c.axes[2] - 1 - x, y);
        offTb += !mine(x, c.axes[1] + c.axes[3] - 1 - y);
      }
    }
    const long slack = std::max<long>(2, ink / 200);
    if (c.mirrorLeftRight) {
      EXPECT_LE(offLr, slack) << c.what;
    }
    if (c.mirrorTopBottom) {
      EXPECT_LE(offTb, slack) << c.what;
    }
    // Enclosed pixels: those of the box no path of other pixels joins to
    // the box's edge.
    long enclosed = 0;
    if (c.countFilled || c.hole > 0) {
      const int32_t bw = c.box[2] - c.box[0] + 2, bh = c.box[3] - c.box[1] + 2;
      std::vector<uint8_t> outside(static_cast<size_t>(bw) * bh, 0);
      std::vector<std::pair<int32_t, int32_t>> stack{{0, 0}};
      outside[0] = 1;
      while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        const int32_t next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
        for (auto& n : next) {
          if (n[0] < 0 || n[1] < 0 || n[0] >= bw || n[1] >= bh) continue;
          uint8_t& seen = outside[static_cast<size_t>(n[1]) * bw + n[0]];
          if (seen || mine(c.box[0] - 1 + n[0], c.box[1] - 1 + n[1])) continue;
          seen = 1;
          stack.push_back({n[0], n[1]});
        }
      }
      for (int32_t y = 0; y < bh; ++y) {
        for (int32_t x = 0; x < bw; ++x) {
          enclosed += !outside[static_cast<size_t>(y) * bw + x] &&
                      !mine(c.box[0] - 1 + x, c.box[1] - 1 + y);
        }
      }
    }
    const double counted = static_cast<double>(ink + (c.countFilled ? enclosed : 0));
    EXPECT_NEAR(counted / c.area, 1.0, 0.03) << c.what;
    if (c.hole > 0) {
      EXPECT_NEAR(static_cast<double>(enclosed) / c.hole, 1.0, 0.06) << c.what;
    }
    for (const auto& s : c.spans) {
      for (int32_t x = 0; x < w; ++x) {
        if (mine(x, s[0])) {
          EXPECT_TRUE(x >= s[1] - 2 && x < s[2] + 2) << c.what << " row " << s[0] << " at " << x;
        }
        if (x >= s[1] + 2 && x < s[2] - 2) {
          EXPECT_TRUE(mine(x, s[0])) << c.what << " row " << s[0] << " gap at " << x;
        }
      }
    }
  }
  // Every other pixel is white.
  for (const auto& [name, p] : played) {
    for (int32_t y = 0; y < static_cast<int32_t>(p.image.height); ++y) {
      for (int32_t x = 0; x < static_cast<int32_t>(p.image.width); ++x) {
        if (PixelAt(p.image, x, y) == 0xFFFFFF) continue;
        bool owned = false;
        for (const CurveCheck& c : CurveChecks()) {
          owned |=
              name == c.picture && x >= c.box[0] && x < c.box[2] && y >= c.box[1] && y < c.box[3];
        }
        ASSERT_TRUE(owned) << name << " stray pixel at " << x << "," << y;
      }
    }
  }
}

// A string's check, from NAME.check.json: its ink within `box`, at least
// minWidth columns and minHeight rows of it.
struct TextCheck {
  const char* picture;
  const char* text;
  int32_t box[4];
  int32_t minWidth, minHeight;
};

TEST(DrawingFixtures, TextInkLiesWhereTheLocationAndFontSay) {
  const TextCheck checks[] = {
      {"text", "Hello There", {5, 12, 106, 25}, 33, 5},
      {"text", "More", {115, 12, 153, 25}, 12, 5},
      {"v1-text", "Times Line", {5, 14, 142, 33}, 45, 8},
  };
  std::map<std::string, PlayedPicture> played;
  for (const TextCheck& c : checks) {
    if (played.count(c.picture) == 0) played[c.picture] = Play(c.picture);
    const PlayedPicture& p = played[c.picture];
    ASSERT_EQ(p.reason, PictReason::kNone) << c.picture << ": " << to_string(p.reason);
    int32_t left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
    for (int32_t y = 0; y < static_cast<int32_t>(p.image.height); ++y) {
      for (int32_t x = c.box[0] - 1; x <= c.box[2]; ++x) {
        if (x < 0 || x >= static_cast<int32_t>(p.image.width)) continue;
        if (PixelAt(p.image, x, y) == 0xFFFFFF) continue;
        // Ink between two strings' boxes belongs to neither: a fault.
        EXPECT_TRUE(x >= c.box[0] && x < c.box[2] && y >= c.box[1] && y < c.box[3])
            << c.text << " ink outside its box at " << x << "," << y;
        left = std::min(left, x), right = std::max(right, x + 1);
        top = std::min(top, y), bottom = std::max(bottom, y + 1);
      }
    }
    ASSERT_LT(left, right) << c.text << ": no ink";
    EXPECT_GE(right - left, c.minWidth) << c.text;
    EXPECT_GE(bottom - top, c.minHeight) << c.text;
  }
  for (const auto& [name, p] : played) {
    for (int32_t y = 0; y < static_cast<int32_t>(p.image.height); ++y) {
      for (int32_t x = 0; x < static_cast<int32_t>(p.image.width); ++x) {
        if (PixelAt(p.image, x, y) == 0xFFFFFF) continue;
        bool owned = false;
        for (const TextCheck& c : checks) {
          owned |=
              name == c.picture && x >= c.box[0] && x < c.box[2] && y >= c.box[1] && y < c.box[3];
        }
        ASSERT_TRUE(owned) << name << " stray ink at " << x << "," << y;
      }
    }
  }
}

}  // namespace

namespace {

// Every drawing picture cut short, at every length after its preamble, is
// refused: never drawn in part as if it were whole.
TEST(DrawingFixtures, EveryCutPictureIsRefused) {
  size_t cuts = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TestDataDir() + "/drawing")) {
    if (entry.path().extension() != ".pct") continue;
    const std::vector<uint8_t> file = ReadFileBytes(entry.path().string());
    ASSERT_GT(file.size(), 522u);
    for (size_t length = 512; length < file.size(); ++length) {
      const std::vector<uint8_t> cut(file.begin(),
                                     file.begin() + static_cast<std::ptrdiff_t>(length));
      const RenderResult r = RenderPicture(cut, 512);
      EXPECT_NE(r.reason, PictReason::kNone)
          << entry.path().filename().string() << " cut to " << length << " bytes";
      ++cuts;
    }
  }
  EXPECT_GT(cuts, 1000u);  // the fifteen pictures were all there
}

}  // namespace
