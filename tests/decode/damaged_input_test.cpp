// Pictures with bytes changed at random: whatever they hold, the decoder
// stays inside its buffers (the sanitizer run checks that), every call
// that succeeds makes rows, and every pass ends.
#include <gtest/gtest.h>

#include "tests/decode/decode_driver.h"
#include "tests/support/pict_builder.h"

namespace {

struct Random {
  uint32_t state;
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

TEST(DamagedInput, RandomChangesNeverBreakTheContract) {
  std::vector<Bytes> pictures = {Indexed8Picture(37, 6), Direct32Picture(40, 5, {5000}, 11),
                                 Indexed8Picture(300, 3, 256)};
  for (const char* name : {"syn-d16-37x23.pct", "syn-d32bands-37x23.pct", "syn-bits90-37x23.pct",
                           "im-d32a-37x23.pct", "syn-pix2-37x23.pct", "im-i8-201x4.pct"}) {
    pictures.push_back(ReadFileBytes(FixturePath(name)));
  }
  Random random{12345};
  for (size_t p = 0; p < pictures.size(); ++p) {
    const Bytes& original = pictures[p];
    ASSERT_GT(original.size(), 600u);
    for (int variant = 0; variant < 300; ++variant) {
      Bytes file = original;
      const uint32_t changes = 1 + random.Next() % 4;
      for (uint32_t i = 0; i < changes; ++i) {
        // Mostly the opcodes and the first rows, where lengths live.
        const uint32_t span = random.Next() % 2 == 0 ? 1200u : static_cast<uint32_t>(file.size());
        const uint32_t at =
            512 + random.Next() %
                      (span < file.size() - 512 ? span : static_cast<uint32_t>(file.size()) - 512);
        file[at] = static_cast<uint8_t>(random.Next() % 3 == 0 ? 0 : random.Next());
      }
      if (random.Next() % 4 == 0) file.resize(512 + random.Next() % (file.size() - 512));
      for (const DecodeOptions& mode : {DecodeOptions{}, DecodeOptions{0, 0, 1}}) {
        const DecodeResult result = DecodePicture(file, mode);
        EXPECT_TRUE(result.rowCountsValid) << "picture " << p << ", variant " << variant;
        // Read in place, the file gives the same answer, byte for byte.
        DecodeOptions inPlace = mode;
        inPlace.inMemory = true;
        const DecodeResult held = DecodePicture(file, inPlace);
        EXPECT_EQ(held.openStatus, result.openStatus) << "picture " << p << ", variant " << variant;
        EXPECT_EQ(held.rowsStatus, result.rowsStatus) << "picture " << p << ", variant " << variant;
        EXPECT_EQ(held.reason, result.reason) << "picture " << p << ", variant " << variant;
        EXPECT_TRUE(held.rows == result.rows) << "picture " << p << ", variant " << variant;
      }
    }
  }
}

}  // namespace
