/*
 * Creates palettes from generated colours and checks what the platform layer reports about them:
 * the entry count, full and partial reads, live palette counting and refusal of empty input. Each
 * palette is built from a Ramp, read back into a plain array and compared with Same, then deleted
 * by the test that made it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/host_platform.h"

namespace {

// Red rises while green falls and blue climbs by 5 modulo 256, so the first 256 entries all differ
// and swapped channels or a shifted index show up.
std::vector<PlatPaletteEntry> Ramp(uint32_t n) {
  std::vector<PlatPaletteEntry> entries(n);
  for (uint32_t i = 0; i < n; ++i)
    entries[i] = PlatPaletteEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                  static_cast<uint8_t>(i * 5), 0};
  return entries;
}

// Leaves out the fourth field, so a palette that comes back with other flags still counts as
// equal.
bool Same(const PlatPaletteEntry& a, const PlatPaletteEntry& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

TEST(Palette, EntriesComeBackInOrder) {
  for (uint32_t n : {2u, 16u, 256u, 300u}) {
    SCOPED_TRACE(n);
    std::vector<PlatPaletteEntry> made = Ramp(n);
    PlatPalette palette = HostCreatePalette(made.data(), n);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(PlatPaletteEntryCount(palette), n);
    // The save side copies at most 256 entries into a buffer of that size.
    std::vector<PlatPaletteEntry> got(256, PlatPaletteEntry{1, 2, 3, 4});
    // A palette of 300 entries yields 256 here although its count says 300. The buffer's 1, 2, 3
    // filler matches no entry of the ramp, so a slot that was counted but not written is noticed.
    uint32_t copied = PlatGetPaletteEntries(palette, 0, n < 256 ? n : 256, got.data());
    ASSERT_EQ(copied, n < 256 ? n : 256);
    for (uint32_t i = 0; i < copied; ++i) EXPECT_TRUE(Same(got[i], made[i])) << "entry " << i;
    EXPECT_TRUE(HostDeletePalette(palette));
  }
}

TEST(Palette, PartialReadsStopAtTheLastEntry) {
  std::vector<PlatPaletteEntry> made = Ramp(16);
  PlatPalette palette = PlatCreatePalette(made.data(), 16);
  ASSERT_NE(palette, nullptr);
  PlatPaletteEntry got[8] = {};
  // Entries 12 to 15 are all that is left of 16, so 4 come back for the 8 requested. Starting at
  // 16 gives 0.
  EXPECT_EQ(PlatGetPaletteEntries(palette, 12, 8, got), 4u);
  EXPECT_TRUE(Same(got[0], made[12]));
  EXPECT_TRUE(Same(got[3], made[15]));
  EXPECT_EQ(PlatGetPaletteEntries(palette, 16, 8, got), 0u);
  EXPECT_EQ(HostPaletteEntryCount(palette), 16u);
  EXPECT_TRUE(HostDeletePalette(palette));
}

TEST(Palette, StandInTracksLivePalettes) {
  int64_t before = HostLivePalettes();
  if (before < 0) GTEST_SKIP() << "the system does not count palettes";
  std::vector<PlatPaletteEntry> made = Ramp(2);
  PlatPalette palette = PlatCreatePalette(made.data(), 2);
  EXPECT_EQ(HostLivePalettes(), before + 1);
  EXPECT_TRUE(HostDeletePalette(palette));
  EXPECT_EQ(HostLivePalettes(), before);
  // A deleted handle must be recognised as dead: a second delete fails and the entry count reads
  // 0.
  EXPECT_FALSE(HostDeletePalette(palette));
  EXPECT_EQ(PlatPaletteEntryCount(palette), 0u);
}

TEST(Palette, NoEntriesNoPalette) {
  std::vector<PlatPaletteEntry> made = Ramp(1);
  EXPECT_EQ(PlatCreatePalette(made.data(), 0), nullptr);
  EXPECT_EQ(PlatCreatePalette(nullptr, 1), nullptr);
  EXPECT_EQ(PlatPaletteEntryCount(nullptr), 0u);
}

}  // namespace
