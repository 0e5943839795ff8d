#include "pict/encode/pack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pict/common/big_endian.h"
#include "tests/encode/encode_harness.h"

namespace {

// Packs into a buffer of exactly the row's longest packed form followed by
// guard bytes that must stay untouched.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& row,
                          PictVectorPaths paths = PictProcessorVectorPaths()) {
  const auto length = static_cast<uint32_t>(row.size());
  const size_t room = PictRowMinimum(length);
  std::vector<uint8_t> out(room + 64, 0xEE);
  uint8_t* end = PackBitsRow(row.data(), out.data(), length, paths);
  for (size_t i = room; i < out.size(); ++i) {
    EXPECT_EQ(out[i], 0xEE) << "written past the longest packed form at " << i;
  }
  out.resize(static_cast<size_t>(end - out.data()));
  return out;
}

// The vector paths this processor can run: all it has, then each left out
// in turn down to none, so that the paths a processor without them takes
// are held to the same packets.
std::vector<PictVectorPaths> RunnablePaths() {
  const PictVectorPaths all = PictProcessorVectorPaths();
  std::vector<PictVectorPaths> paths{all};
  if (all.avx2) paths.push_back(PictVectorPaths{all.ssse3, false});
  paths.push_back(PictVectorPaths{false, false});
  return paths;
}

std::string PathsName(PictVectorPaths paths) {
  return std::string("ssse3 ") + (paths.ssse3 ? "on" : "off") + ", avx2 " +
         (paths.avx2 ? "on" : "off");
}

std::vector<uint8_t> Repeat(size_t count, uint8_t value) {
  return std::vector<uint8_t>(count, value);
}

TEST(PackBitsRow, Packets) {
  const struct {
    const char* name;
    std::vector<uint8_t> row;
    std::vector<uint8_t> packets;
  } cases[] = {
      {"literal, run, tail", Hex("01 01 02 02 03 03 03 04"), Hex("03 01 01 02 02 FE 03 00 04")},
      {"three equal bytes", Hex("07 07 07"), Hex("FE 07")},
      {"two equal bytes are no run", Hex("07 07 08"), Hex("02 07 07 08")},
      {"literal stops before a run", Hex("01 02 02 02"), Hex("00 01 FE 02")},
      {"tail of two equal bytes stays literal", Hex("05 06 07 08 09 09"),
       Hex("05 05 06 07 08 09 09")},
      {"128 equal", Repeat(128, 0x41), Hex("81 41")},
      {"129 equal", Repeat(129, 0x41), Hex("81 41 00 41")},
      {"130 equal", Repeat(130, 0x41), Hex("81 41 01 41 41")},
      {"131 equal", Repeat(131, 0x41), Hex("81 41 FE 41")},
      {"300 equal", Repeat(300, 0x41), Hex("81 41 81 41 D5 41")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Pack(c.row), c.packets);
  }
}

TEST(PackBitsRow, LiteralsHoldAtMost128Bytes) {
  const std::vector<uint8_t> row = NoiseBytes(300, 1);
  const std::vector<uint8_t> packets = Pack(row);
  ASSERT_EQ(packets.size(), 303u);  // literals of 128, 128 and 44 bytes
  EXPECT_EQ(packets[0], 127);
  EXPECT_EQ(packets[129], 127);
  EXPECT_EQ(packets[258], 43);
}

TEST(PackBitsRow, ReadsOnlyItsRow) {
  // The row's last byte equals the two bytes after it: they must not make a run.
  std::vector<uint8_t> buffer = Hex("01 02 03 04 09 09 09");
  std::vector<uint8_t> out(16, 0xEE);
  uint8_t* end = PackBitsRow(buffer.data(), out.data(), 5);
  EXPECT_EQ(std::vector<uint8_t>(out.data(), end), Hex("04 01 02 03 04 09"));
}

// Rows of many shapes pack to at most the row minimum and unpack to exactly
// the row, using exactly the packet bytes written.
TEST(PackBitsRow, UnpacksExactlyWithinTheWorstCase) {
  std::vector<std::vector<uint8_t>> rows;
  for (uint32_t length : {3u, 4u, 5u, 127u, 128u, 129u, 130u, 255u, 256u, 257u, 1000u, 4097u}) {
    rows.push_back(NoiseBytes(length, length));
    rows.push_back(Repeat(length, 0x80));
    // Runs of 1 to 5 equal bytes in turn: literals broken by short runs.
    std::vector<uint8_t> mixed(length);
    for (uint32_t i = 0, run = 1, value = 0; i < length; ++value, run = run % 5 + 1) {
      for (uint32_t k = 0; k < run && i < length; ++k) mixed[i++] = static_cast<uint8_t>(value);
    }
    rows.push_back(mixed);
    // A literal then a run of three, over and over: the most packets per byte.
    std::vector<uint8_t> splits(length);
    for (uint32_t i = 0; i < length; ++i) splits[i] = i % 4 == 0 ? 1 : 2;
    rows.push_back(splits);
  }
  for (const std::vector<uint8_t>& row : rows) {
    SCOPED_TRACE("length " + std::to_string(row.size()));
    const std::vector<uint8_t> packets = Pack(row);
    const auto length = static_cast<uint32_t>(row.size());
    EXPECT_LE(packets.size(), PictRowMinimum(length));
    std::vector<uint8_t> back(row.size());
    EXPECT_EQ(
        UnpackForTest(packets.data(), static_cast<uint32_t>(packets.size()), length, back.data()),
        packets.size());
    EXPECT_EQ(back, row);
  }
}

// The packet rules applied one byte at a time, as plainly as they read.
std::vector<uint8_t> PackByteByByte(const std::vector<uint8_t>& row) {
  std::vector<uint8_t> out;
  const size_t m = row.size();
  auto runAt = [&](size_t i) { return i + 2 < m && row[i + 1] == row[i] && row[i + 2] == row[i]; };
  size_t i = 0;
  while (m - i >= 3) {
    const size_t flag = out.size();
    out.push_back(0);
    const uint8_t a = row[i++];
    out.push_back(a);
    if (row[i] == a && row[i + 1] == a) {
      size_t taken = 0;
      while (taken < 127 && i < m && row[i] == a) ++i, ++taken;
      out[flag] = static_cast<uint8_t>(256 - taken);
    } else {
      size_t taken = 0;
      while (!runAt(i)) {
        out.push_back(row[i++]);
        if (++taken == 127 || i == m) break;
      }
      out[flag] = static_cast<uint8_t>(taken);
    }
  }
  if (i < m) {
    out.push_back(static_cast<uint8_t>(m - i - 1));
    out.insert(out.end(), row.begin() + static_cast<long>(i), row.end());
  }
  return out;
}

// Rows of every length from 1 to 300, and long ones, whose runs of equal
// bytes are of random lengths, dense or sparse, and dithered rows of two
// nibble values: the packer gives exactly the packets of the byte-by-byte
// rules, whichever way it finds the runs and whichever vector paths it
// takes.
TEST(PackBitsRow, MatchesTheByteByByteRules) {
  for (const PictVectorPaths paths : RunnablePaths()) {
    SCOPED_TRACE(PathsName(paths));
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return seed >> 16;
    };
    std::vector<uint32_t> lengths;
    for (uint32_t length = 1; length <= 300; ++length) lengths.push_back(length);
    for (uint32_t length :
         {511u, 512u, 513u, 1000u, 4097u, 24000u, 32767u, 32768u, 32769u, 40000u}) {
      lengths.push_back(length);
    }
    for (uint32_t length : lengths) {
      // How often, in percent, a byte starts a new value, and from how many
      // values: from long literals with a rare run to long runs.
      const struct {
        uint32_t change, values;
      } mixes[] = {{97, 256}, {98, 4}, {60, 4}, {20, 4}, {2, 4}, {100, 16}};
      for (const auto& mix : mixes) {
        std::vector<uint8_t> row(length);
        uint8_t value = 0;
        for (uint32_t i = 0; i < length; ++i) {
          if (next() % 100 < mix.change) value = static_cast<uint8_t>(next() % mix.values);
          row[i] = value;
        }
        SCOPED_TRACE("length " + std::to_string(length) + ", new value at " +
                     std::to_string(mix.change) + "% from " + std::to_string(mix.values));
        ASSERT_EQ(Pack(row, paths), PackByteByByte(row));
      }
      // Two 4-bit levels dithered: mostly short literals between runs of three
      // or four.
      std::vector<uint8_t> dithered(length);
      for (uint32_t i = 0; i < length; ++i) {
        dithered[i] = static_cast<uint8_t>((next() % 2 == 0 ? 0x70 : 0x60) | (next() % 2 ? 7 : 6));
      }
      SCOPED_TRACE("dithered, length " + std::to_string(length));
      ASSERT_EQ(Pack(dithered, paths), PackByteByByte(dithered));
    }
  }
}

// Literals and runs of 1 to 3 and 62 to 66 and 126 to 130 bytes, one after
// another and at every offset in the row: the lengths where packets are cut
// and where the run finder's words end, by every vector path.
TEST(PackBitsRow, PacketsAtEveryBoundary) {
  const uint32_t sizes[] = {1, 2, 3, 4, 62, 63, 64, 65, 66, 126, 127, 128, 129, 130};
  for (const PictVectorPaths paths : RunnablePaths()) {
    SCOPED_TRACE(PathsName(paths));
    for (uint32_t lead = 0; lead < 70; lead += 3) {
      for (uint32_t literal : sizes) {
        for (uint32_t run : sizes) {
          std::vector<uint8_t> row;
          for (uint32_t i = 0; i < lead; ++i) row.push_back(static_cast<uint8_t>(i));
          for (uint32_t i = 0; i < literal; ++i) row.push_back(static_cast<uint8_t>(100 + i % 2));
          row.insert(row.end(), run, 0x55);
          for (uint32_t i = 0; i < literal; ++i) row.push_back(static_cast<uint8_t>(200 + i % 2));
          row.insert(row.end(), run, 0xAA);
          SCOPED_TRACE("lead " + std::to_string(lead) + ", literal " + std::to_string(literal) +
                       ", run " + std::to_string(run));
          ASSERT_EQ(Pack(row, paths), PackByteByByte(row));
        }
      }
    }
  }
}

struct PackRun {
  PictPictureDesc picture{};
  std::vector<uint8_t> source;
  std::vector<uint8_t> destination;
  RowTransfer transfer{};
};

PackRun RunPacker(uint32_t storedRowBytes, uint8_t packed, const std::vector<uint8_t>& source,
                  uint32_t sourceLength, uint32_t capacity) {
  PackRun run;
  run.picture.storedRowBytes = storedRowBytes;
  run.picture.packed = packed;
  run.picture.pictureBytes = 1000;
  run.source = source;
  run.destination.assign(capacity + 16, 0xEE);
  run.transfer.source = run.source.data();
  run.transfer.destination = run.destination.data();
  run.transfer.sourceLength = sourceLength;
  run.transfer.destinationCapacity = capacity;
  EXPECT_EQ(PictPackRows(&run.transfer, &run.picture), PictStatus::kSuccess);
  EXPECT_EQ(run.picture.pictureBytes, 1000 + run.transfer.produced);
  for (size_t i = capacity; i < run.destination.size(); ++i) {
    EXPECT_EQ(run.destination[i], 0xEE) << "written past the capacity at " << i;
  }
  return run;
}

TEST(PackRows, CountWidthSwitchesAbove250) {
  const struct {
    uint32_t rowBytes;
    std::vector<uint8_t> count;
  } cases[] = {{250, {252}}, {251, {0x00, 0xFD}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rowBytes);
    const std::vector<uint8_t> rows = NoiseBytes(2 * c.rowBytes, c.rowBytes);
    const PackRun run = RunPacker(c.rowBytes, 1, rows, 2 * c.rowBytes, 4096);
    const size_t w = c.count.size();
    const uint32_t stored = static_cast<uint32_t>(w) + c.rowBytes + 2;
    ASSERT_EQ(run.transfer.rows, 2u);
    EXPECT_EQ(run.transfer.consumed, 2 * c.rowBytes);
    ASSERT_EQ(run.transfer.produced, 2 * stored);
    for (size_t r = 0; r < 2; ++r) {
      const uint8_t* row = run.destination.data() + r * stored;
      EXPECT_EQ(std::vector<uint8_t>(row, row + w), c.count);
      std::vector<uint8_t> back(c.rowBytes);
      EXPECT_EQ(UnpackForTest(row + w, stored - static_cast<uint32_t>(w), c.rowBytes, back.data()),
                stored - w);
      EXPECT_EQ(back,
                std::vector<uint8_t>(rows.begin() + static_cast<ptrdiff_t>(r * c.rowBytes),
                                     rows.begin() + static_cast<ptrdiff_t>((r + 1) * c.rowBytes)));
    }
  }
}

TEST(PackRows, SixRowsEachLedByItsCount) {
  std::vector<uint8_t> rows(120);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i / 7);
  const PackRun run = RunPacker(20, 1, rows, 120, 4096);
  EXPECT_EQ(run.transfer.rows, 6u);
  EXPECT_EQ(run.transfer.consumed, 120u);
  uint32_t pos = 0;
  for (int r = 0; r < 6; ++r) {
    const uint32_t n = run.destination[pos];
    std::vector<uint8_t> back(20);
    EXPECT_EQ(UnpackForTest(run.destination.data() + pos + 1, n, 20, back.data()), n);
    EXPECT_EQ(back, std::vector<uint8_t>(rows.begin() + r * 20, rows.begin() + r * 20 + 20));
    pos += 1 + n;
  }
  EXPECT_EQ(pos, run.transfer.produced);
}

TEST(PackRows, StopsBeforeARowThatMightNotFit) {
  const std::vector<uint8_t> noise = NoiseBytes(60, 3);
  const std::vector<uint8_t> flat(60, 9);
  const struct {
    const char* name;
    const std::vector<uint8_t>* rows;
    uint32_t sourceLength, capacity, wantRows;
  } cases[] = {
      {"room below the worst case", &flat, 60, 21, 0},  // room needed: 1 + 20 + 1
      {"room for one incompressible row", &noise, 60, 22, 1},
      {"room for one row even when it compresses", &flat, 60, 22, 1},
      {"less than a row of source", &noise, 19, 4096, 0},
      {"two whole rows of source", &noise, 59, 4096, 2},
      {"empty source", &noise, 0, 4096, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PackRun run = RunPacker(20, 1, *c.rows, c.sourceLength, c.capacity);
    EXPECT_EQ(run.transfer.rows, c.wantRows);
    EXPECT_EQ(run.transfer.consumed, 20 * c.wantRows);
    if (c.wantRows == 0) {
      EXPECT_EQ(run.transfer.produced, 0u);
    }
  }
}

TEST(PackRows, PlainRowsAreCopied) {
  const std::vector<uint8_t> rows = NoiseBytes(95, 4);
  const struct {
    uint32_t sourceLength, capacity, wantRows;
  } cases[] = {{95, 33, 3}, {95, 1000, 9}, {9, 1000, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    const PackRun run = RunPacker(10, 0, rows, c.sourceLength, c.capacity);
    EXPECT_EQ(run.transfer.rows, c.wantRows);
    EXPECT_EQ(run.transfer.consumed, 10 * c.wantRows);
    EXPECT_EQ(run.transfer.produced, 10 * c.wantRows);
    EXPECT_EQ(
        std::vector<uint8_t>(run.destination.begin(), run.destination.begin() + 10 * c.wantRows),
        std::vector<uint8_t>(rows.begin(), rows.begin() + 10 * c.wantRows));
  }
}

}  // namespace
