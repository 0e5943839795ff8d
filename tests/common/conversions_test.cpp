#include "pict/common/conversions.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "pict/common/codec_block.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kInterleaved = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                            0x08, 0x09, 0x0A, 0x0B, 0x0C, 0xAA, 0xBB};
const Bytes kPlanar = {0x01, 0x04, 0x07, 0x0A, 0x02, 0x05, 0x08,
                       0x0B, 0x03, 0x06, 0x09, 0x0C, 0xAA, 0xBB};
const Bytes kPlanarReversed = {0x03, 0x06, 0x09, 0x0C, 0x02, 0x05, 0x08,
                               0x0B, 0x01, 0x04, 0x07, 0x0A, 0xAA, 0xBB};
const Bytes kInterleavedReversed = {0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x09,
                                    0x08, 0x07, 0x0C, 0x0B, 0x0A, 0xAA, 0xBB};

Bytes TwoRows(const Bytes& row) {
  Bytes rows = row;
  rows.insert(rows.end(), row.begin(), row.end());
  return rows;
}

struct ConversionCase {
  const char* name;
  bool toPlanar;
  uint32_t order;
  const Bytes* input;
  const Bytes* expected;
};

TEST(Conversions, InPlaceTwoRowsBothOrders) {
  const ConversionCase cases[] = {
      {"to planes, order 0", true, 0, &kInterleaved, &kPlanar},
      {"to planes, reversed", true, 2, &kInterleaved, &kPlanarReversed},
      {"to triples, order 0", false, 0, &kPlanar, &kInterleaved},
      {"to triples, reversed", false, 8, &kPlanar, &kInterleavedReversed},
  };
  for (const auto& c : cases) {
    Bytes rows = TwoRows(*c.input);
    const int done =
        c.toPlanar ? InterleavedToPlanar(rows.data(), rows.data(), nullptr, 4, 14, 2, c.order)
                   : PlanarToInterleaved(rows.data(), rows.data(), nullptr, 4, 14, 2, c.order);
    EXPECT_EQ(done, 1) << c.name;
    EXPECT_EQ(rows, TwoRows(*c.expected)) << c.name;
  }
}

TEST(Conversions, SeparateDestinationKeepsRowTail) {
  Bytes out(14, 0x55);
  ASSERT_EQ(InterleavedToPlanar(kInterleaved.data(), out.data(), nullptr, 4, 14, 1, 0), 1);
  Bytes expected = kPlanar;
  expected[12] = expected[13] = 0x55;
  EXPECT_EQ(out, expected);
  Bytes scratch(14);
  Bytes rows = kPlanar;
  ASSERT_EQ(PlanarToInterleaved(rows.data(), rows.data(), scratch.data(), 4, 14, 1, 0), 1);
  EXPECT_EQ(rows, kInterleaved);
}

TEST(Conversions, SwapTripleEndsReversesEachTriple) {
  Bytes row(kInterleaved.begin(), kInterleaved.begin() + 12);
  SwapTripleEnds(row.data(), 4);
  EXPECT_EQ(row, Bytes(kInterleavedReversed.begin(), kInterleavedReversed.begin() + 12));
}

TEST(Conversions, WorkAreaLimitWithoutScratch) {
  Bytes big(769 * 2, 7);
  EXPECT_EQ(InterleavedToPlanar(big.data(), big.data(), nullptr, 256, 768, 1, 0), 1);
  Bytes before = big;
  EXPECT_EQ(InterleavedToPlanar(big.data(), big.data(), nullptr, 256, 769, 1, 0), 0);
  EXPECT_EQ(PlanarToInterleaved(big.data(), big.data(), nullptr, 256, 769, 1, 0), 0);
  EXPECT_EQ(big, before);
  Bytes scratch(769);
  EXPECT_EQ(InterleavedToPlanar(big.data(), big.data(), scratch.data(), 256, 769, 2, 0), 1);
}

TEST(Conversions, RefusedArguments) {
  Bytes row = kInterleaved;
  uint8_t* p = row.data();
  // A null address, a zero count, step or rows, or a step below 3 bytes per pixel.
  const struct {
    const uint8_t* source;
    uint8_t* destination;
    uint32_t count, step, rows;
  } cases[] = {{nullptr, p, 4, 14, 1}, {p, nullptr, 4, 14, 1}, {p, p, 0, 14, 1},
               {p, p, 4, 0, 1},        {p, p, 4, 14, 0},       {p, p, 4, 11, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(InterleavedToPlanar(c.source, c.destination, nullptr, c.count, c.step, c.rows, 0), 0);
    EXPECT_EQ(PlanarToInterleaved(c.source, c.destination, nullptr, c.count, c.step, c.rows, 0), 0);
    EXPECT_EQ(SwapOuterPlanes(c.source, c.destination, c.count, c.step, c.rows), 0);
  }
  EXPECT_EQ(row, kInterleaved);
}

TEST(Conversions, SwapOuterPlanesInPlaceAndSeparate) {
  const Bytes input(kInterleaved.begin(), kInterleaved.begin() + 12);
  const Bytes expected = {0x09, 0x0A, 0x0B, 0x0C, 0x05, 0x06, 0x07, 0x08, 0x01, 0x02, 0x03, 0x04};
  Bytes row = input;
  ASSERT_EQ(SwapOuterPlanes(row.data(), row.data(), 4, 12, 1), 1);
  EXPECT_EQ(row, expected);
  Bytes out(12);
  ASSERT_EQ(SwapOuterPlanes(input.data(), out.data(), 4, 12, 1), 1);
  EXPECT_EQ(out, expected);
}

TEST(Conversions, InvertBytesWordsThenTail) {
  Bytes area = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x42};
  EXPECT_EQ(InvertBytes(area.data(), 11), 1);
  EXPECT_EQ(area, (Bytes{0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8, 0xF7, 0xF6, 0xF5, 0x42}));
  EXPECT_EQ(InvertBytes(nullptr, 0), 1);
}

// Widened 16-bit rows of every width from 1 to 70 pixels: bytes 0 and 2 of
// each pixel are exchanged, and nothing after the row's pixels is touched.
TEST(Conversions, SwapTripleEndsEveryRowWidth) {
  for (uint32_t count = 1; count <= 70; ++count) {
    Bytes row(3 * count + 5);
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 89 + count);
    Bytes expected = row;
    for (uint32_t j = 0; j < count; ++j) std::swap(expected[3 * j], expected[3 * j + 2]);
    SwapTripleEnds(row.data(), count);
    EXPECT_EQ(row, expected) << count << " pixels";
  }
}

// Rows of every width from 1 to 70 pixels, which covers the conversions'
// blocks of many pixels and their byte-by-byte ends: each row converts as
// the byte-by-byte definition says, in place and into a separate row, in
// both orders, and no byte past 3 x count of a row is written.
TEST(Conversions, EveryRowWidthMatchesTheDefinition) {
  for (uint32_t count = 1; count <= 70; ++count) {
    const uint32_t step = 3 * count + 5;
    Bytes rows(2 * step);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 167 + count);
    for (uint32_t order : {0u, 8u}) {
      // Byte k * count + j of a planar row is byte 3j + component(k) of the
      // interleaved row.
      auto component = [order](uint32_t k) {
        return k == 1 ? 1 : (order != 0) == (k == 0) ? 2 : 0;
      };
      for (bool toPlanes : {true, false}) {
        for (bool inPlace : {true, false}) {
          Bytes out = inPlace ? rows : Bytes(rows.size(), 0xEE);
          Bytes expected = out;
          for (uint32_t r = 0; r < 2; ++r) {
            for (uint32_t j = 0; j < count; ++j) {
              for (uint32_t k = 0; k < 3; ++k) {
                const size_t planar = r * step + k * count + j;
                const size_t interleaved = r * step + 3 * j + component(k);
                if (toPlanes) {
                  expected[planar] = rows[interleaved];
                } else {
                  expected[interleaved] = rows[planar];
                }
              }
            }
          }
          Bytes scratch(step);
          const uint8_t* source = inPlace ? out.data() : rows.data();
          const int done =
              toPlanes
                  ? InterleavedToPlanar(source, out.data(), scratch.data(), count, step, 2, order)
                  : PlanarToInterleaved(source, out.data(), scratch.data(), count, step, 2, order);
          ASSERT_EQ(done, 1);
          EXPECT_EQ(out, expected)
              << (toPlanes ? "to planes" : "to triples") << (inPlace ? " in place, " : ", ")
              << count << " pixels, order " << order;
        }
      }
    }
  }
}

// Every count of pixels from 0 to 100 split into planes by each vector
// path this processor runs, down to none: the same planes, and nothing
// written past them.
TEST(SplitTriples, EveryPathGivesThePlanes) {
  const PictVectorPaths all = PictProcessorVectorPaths();
  std::vector<PictVectorPaths> paths{all};
  if (all.ssse3) paths.push_back(PictVectorPaths{false, all.avx2});
  for (const PictVectorPaths path : paths) {
    for (uint32_t count = 0; count <= 100; ++count) {
      Bytes triples(3 * count);
      for (uint32_t i = 0; i < triples.size(); ++i) triples[i] = static_cast<uint8_t>(i * 7 + 3);
      Bytes planes(3 * count + 3 * 16, 0xEE);
      uint8_t* p0 = planes.data();
      uint8_t* p1 = p0 + count + 16;
      uint8_t* p2 = p1 + count + 16;
      SplitTriples(triples.data(), p0, p1, p2, count, path);
      for (uint32_t j = 0; j < count; ++j) {
        ASSERT_EQ(p0[j], triples[3 * j]) << count << " pixels, ssse3 " << path.ssse3;
        ASSERT_EQ(p1[j], triples[3 * j + 1]) << count << " pixels, ssse3 " << path.ssse3;
        ASSERT_EQ(p2[j], triples[3 * j + 2]) << count << " pixels, ssse3 " << path.ssse3;
      }
      for (uint8_t* plane : {p0, p1, p2}) {
        for (uint32_t k = 0; k < 16; ++k) {
          ASSERT_EQ(plane[count + k], 0xEE) << "past the plane, " << count << " pixels";
        }
      }
    }
  }
}

}  // namespace
