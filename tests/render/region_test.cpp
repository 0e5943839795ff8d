#include "pict/render/region.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/render/region_bytes.h"

namespace {

// Inside-ness of every pixel of rows [top, bottom) and columns [left, right)
// from the cursor's spans, as a string of '#' and '.' per row.
std::string CursorPicture(const PictRegion& region, int32_t top, int32_t bottom, int32_t left,
                          int32_t right) {
  std::vector<int32_t> scratch(PictRegionCursorScratch(region));
  std::vector<int32_t> spans(region.maxPoints);
  PictRegionCursor cursor;
  EXPECT_TRUE(PictRegionCursorStart(&cursor, &region, scratch.data(),
                                    static_cast<uint32_t>(scratch.size())));
  std::string out;
  for (int32_t y = top; y < bottom; ++y) {
    const uint32_t n = PictRegionRow(&cursor, y, spans.data());
    for (int32_t x = left; x < right; ++x) {
      bool inside = false;
      for (uint32_t i = 0; i + 1 < n; i += 2) inside |= spans[i] <= x && x < spans[i + 1];
      out += inside ? '#' : '.';
    }
    out += '\n';
  }
  return out;
}

std::string DefinitionPicture(const PictRect& bounds, const std::vector<RegionLine>& lines,
                              int32_t top, int32_t bottom, int32_t left, int32_t right) {
  std::string out;
  for (int32_t y = top; y < bottom; ++y) {
    for (int32_t x = left; x < right; ++x) out += RegionContains(bounds, lines, x, y) ? '#' : '.';
    out += '\n';
  }
  return out;
}

struct ShapeCase {
  const char* name;
  PictRect bounds;
  std::vector<RegionLine> lines;
};

TEST(RegionTest, RowsFollowTheInversionPointsOfEveryShape) {
  const std::vector<ShapeCase> cases = {
      {"rectangle", {2, 3, 7, 9}, {}},
      {"L shape", {0, 0, 10, 12}, {{0, {0, 12}}, {6, {6, 12}}, {10, {0, 6}}}},
      {"ring", {0, 0, 8, 8}, {{0, {0, 8}}, {2, {2, 6}}, {6, {2, 6}}, {8, {0, 8}}}},
      {"two blocks side by side then merged",
       {-4, -6, 5, 7},
       {{-4, {-6, -2, 2, 7}}, {0, {-2, 2}}, {3, {-6, 7}}}},
      // Points outside the bounds are cut to them.
      {"wider than its bounds", {1, 1, 4, 5}, {{0, {-3, 9}}, {6, {-3, 9}}}},
      {"no lines at all", {0, 0, 4, 4}, {{0, {}}}},
  };
  for (const ShapeCase& c : cases) {
    const std::vector<uint8_t> bytes = RegionBytes(c.bounds, c.lines);
    PictRegion region;
    ASSERT_TRUE(PictRegionParse(bytes.data(), static_cast<uint32_t>(bytes.size()), &region))
        << c.name;
    EXPECT_EQ(CursorPicture(region, -8, 14, -9, 14),
              DefinitionPicture(c.bounds, c.lines, -8, 14, -9, 14))
        << c.name;
  }
}

TEST(RegionTest, AnEarlierRowStartsTheWalkAgain) {
  const std::vector<RegionLine> lines = {{0, {0, 4}}, {2, {1, 3}}, {5, {0, 1, 3, 4}}};
  const std::vector<uint8_t> bytes = RegionBytes({0, 0, 5, 4}, lines);
  PictRegion region;
  ASSERT_TRUE(PictRegionParse(bytes.data(), static_cast<uint32_t>(bytes.size()), &region));
  std::vector<int32_t> scratch(PictRegionCursorScratch(region));
  std::vector<int32_t> spans(region.maxPoints);
  PictRegionCursor cursor;
  ASSERT_TRUE(PictRegionCursorStart(&cursor, &region, scratch.data(),
                                    static_cast<uint32_t>(scratch.size())));
  ASSERT_EQ(PictRegionRow(&cursor, 3, spans.data()), 4u);  // [0,1) [3,4)
  EXPECT_EQ(spans[0], 0);
  EXPECT_EQ(spans[3], 4);
  ASSERT_EQ(PictRegionRow(&cursor, 1, spans.data()), 2u);
  EXPECT_EQ(spans[0], 0);
  EXPECT_EQ(spans[1], 4);
}

TEST(RegionTest, TooLittleScratchIsRefused) {
  const std::vector<uint8_t> bytes = RegionBytes({0, 0, 4, 4}, {{0, {0, 4}}, {4, {0, 4}}});
  PictRegion region;
  ASSERT_TRUE(PictRegionParse(bytes.data(), static_cast<uint32_t>(bytes.size()), &region));
  std::vector<int32_t> scratch(PictRegionCursorScratch(region) - 1);
  PictRegionCursor cursor;
  EXPECT_FALSE(PictRegionCursorStart(&cursor, &region, scratch.data(),
                                     static_cast<uint32_t>(scratch.size())));
}

std::vector<uint8_t> Words(const std::vector<int32_t>& words) {
  std::vector<uint8_t> out;
  for (int32_t w : words) {
    out.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
    out.push_back(static_cast<uint8_t>(w & 0xFF));
  }
  return out;
}

TEST(RegionTest, DamagedRecordsAreRefused) {
  const int32_t E = 0x7FFF;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"rectangle", Words({10, 0, 0, 4, 4}), true},
      {"empty rectangle", Words({10, 0, 0, 0, 0}), true},
      {"size below the header", Words({9, 0, 0, 4, 4}), false},
      {"size zero", Words({0, 0, 0, 4, 4}), false},
      {"size beyond the bytes", Words({12, 0, 0, 4, 4}), false},
      {"header cut short", Words({10, 0, 0, 4}), false},
      {"inverted bounds", Words({10, 4, 0, 0, 4}), false},
      {"inverted sides", Words({10, 0, 4, 4, 0}), false},
      {"size ends inside a line", Words({22, 0, 0, 4, 4, 0, 0, 4, E, 4, 0, 4, E, E}), false},
      {"two lines", Words({28, 0, 0, 4, 4, 0, 0, 4, E, 4, 0, 4, E, E}), true},
      {"lines without the end mark", Words({26, 0, 0, 4, 4, 0, 0, 4, E, 4, 0, 4, E}), false},
      {"odd size", std::vector<uint8_t>{0, 11, 0, 0, 0, 0, 0, 4, 0, 4, 0}, false},
      {"filler after the bounds", Words({14, 0, 0, 4, 4, 0, 0}), false},
      {"line cut inside its points", Words({16, 0, 0, 4, 4, 0, 0, 4, E}), false},
      {"odd number of points", Words({24, 0, 0, 4, 4, 0, 0, 2, 4, E, E, 0}), false},
      {"points going back", Words({22, 0, 0, 4, 4, 0, 3, 1, E, E, 0}), false},
      {"a point twice", Words({22, 0, 0, 4, 4, 0, 1, 1, E, E, 0}), false},
      {"rows going back", Words({28, 0, 0, 4, 4, 3, 0, 4, E, 1, 0, 4, E, E}), false},
      {"a row twice", Words({28, 0, 0, 4, 4, 1, 0, 4, E, 1, 0, 4, E, E}), false},
      {"bytes after the end mark", Words({26, 0, 0, 4, 4, 0, 0, 4, E, E, 9, 9, 9}), true},
  };
  for (const Case& c : cases) {
    PictRegion region;
    EXPECT_EQ(PictRegionParse(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &region),
              c.valid)
        << c.name;
  }
}

TEST(RegionTest, SpansIntersectAndClamp) {
  struct Case {
    std::vector<int32_t> a, b, want;
  };
  const std::vector<Case> cases = {
      {{0, 10}, {2, 4, 6, 12}, {2, 4, 6, 10}},
      {{0, 3, 5, 9}, {2, 6}, {2, 3, 5, 6}},
      {{0, 3}, {3, 6}, {}},
      {{}, {0, 9}, {}},
      {{-5, -1, 1, 5}, {-3, 3}, {-3, -1, 1, 3}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> out(c.a.size() + c.b.size() + 2);
    const uint32_t n = PictIntersectSpans(c.a.data(), static_cast<uint32_t>(c.a.size()), c.b.data(),
                                          static_cast<uint32_t>(c.b.size()), out.data());
    out.resize(n);
    EXPECT_EQ(out, c.want);
    // The same intersection the other way round.
    std::vector<int32_t> back(c.a.size() + c.b.size() + 2);
    back.resize(PictIntersectSpans(c.b.data(), static_cast<uint32_t>(c.b.size()), c.a.data(),
                                   static_cast<uint32_t>(c.a.size()), back.data()));
    EXPECT_EQ(back, c.want);
  }
  std::vector<int32_t> spans = {-4, -1, 0, 3, 5, 9, 12, 14};
  spans.resize(PictClampSpans(spans.data(), static_cast<uint32_t>(spans.size()), 1, 8));
  EXPECT_EQ(spans, (std::vector<int32_t>{1, 3, 5, 8}));
}

}  // namespace
