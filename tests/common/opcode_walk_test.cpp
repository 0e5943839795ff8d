// The opcode table and the walk: every opcode is stepped over by its
// documented length, in both versions, so the opcode after it is found.
#include "pict/common/opcode_walk.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A picture start (size word, frame 0,0,10,20) and the version opcode.
Bytes Start(uint8_t version) {
  if (version == 1) return Bytes{0, 0, 0, 0, 0, 0, 0, 0x0A, 0, 0x14, 0x11, 0x01};
  return Bytes{0, 0, 0, 0, 0, 0, 0, 0x0A, 0, 0x14, 0x00, 0x11, 0x02, 0xFF};
}

struct Case {
  const char* name;
  uint8_t version;
  Bytes opcodeAndData;  // one opcode with its data (and pad byte in version 2)
  uint32_t wantDataBytes;
};

const Case kCases[] = {
    {"v2 NOP", 2, {0x00, 0x00}, 0},
    {"v2 text face, odd data, pad", 2, {0x00, 0x04, 0x01, 0x00}, 1},
    {"v2 clip region", 2, {0x00, 0x01, 0x00, 0x0A, 0, 0, 0, 0, 0, 1, 0, 1}, 10},
    {"v2 RGB colour", 2, {0x00, 0x1A, 1, 2, 3, 4, 5, 6}, 6},
    {"v2 long text", 2, {0x00, 0x28, 0, 1, 0, 2, 3, 'a', 'b', 'c'}, 8},
    {"v2 DH text, pad", 2, {0x00, 0x29, 5, 1, 'a', 0x00}, 3},
    {"v2 DHDV text", 2, {0x00, 0x2B, 5, 6, 1, 'a'}, 4},
    {"v2 font name by length", 2, {0x00, 0x2C, 0x00, 0x04, 0, 1, 1, 'a'}, 6},
    {"v2 frame rect", 2, {0x00, 0x30, 0, 0, 0, 0, 0, 9, 0, 9}, 8},
    {"v2 reserved 0x35: 8 bytes", 2, {0x00, 0x35, 0, 0, 0, 0, 0, 0, 0, 0}, 8},
    {"v2 frame same rect", 2, {0x00, 0x38}, 0},
    {"v2 arc", 2, {0x00, 0x60, 0, 0, 0, 0, 0, 9, 0, 9, 0, 1, 0, 2}, 12},
    {"v2 same arc", 2, {0x00, 0x68, 0, 1, 0, 2}, 4},
    {"v2 polygon", 2, {0x00, 0x70, 0x00, 0x0E, 0, 0, 0, 0, 0, 9, 0, 9, 0, 1, 0, 2}, 14},
    {"v2 reserved 0x92 by length word", 2, {0x00, 0x92, 0x00, 0x01, 0xAA, 0x00}, 3},
    {"v2 short comment", 2, {0x00, 0xA0, 0x00, 0x64}, 2},
    {"v2 long comment, odd, pad", 2, {0x00, 0xA1, 0x00, 0x64, 0x00, 0x01, 0xFF, 0x00}, 5},
    {"v2 reserved 0xB0: none", 2, {0x00, 0xB0}, 0},
    {"v2 reserved 0xD0 by 32-bit length", 2, {0x00, 0xD0, 0, 0, 0, 2, 0xFF, 0xFF}, 6},
    {"v2 header", 2, Bytes{0x0C, 0x00, 0xFF, 0xFE, 0, 0, 0,  0x48, 0,  0, 0, 0x48, 0,
                           0,    0,    0,    0,    0, 0, 10, 0,    20, 0, 0, 0,    0},
     24},
    {"v2 reserved 0x0300: 6 bytes", 2, {0x03, 0x00, 0, 0, 0, 0, 0, 0}, 6},
    {"v2 reserved 0x8000: none", 2, {0x80, 0x00}, 0},
    {"v2 QuickTime by 32-bit length", 2, {0x82, 0x00, 0, 0, 0, 3, 1, 2, 3, 0x00}, 7},
    {"v2 dither pixel pattern",
     2,
     {0x00, 0x12, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6},
     0},
    {"v1 NOP", 1, {0x00}, 0},
    {"v1 text face, no pad", 1, {0x04, 0x01}, 1},
    {"v1 clip region", 1, {0x01, 0x00, 0x0A, 0, 0, 0, 0, 0, 1, 0, 1}, 10},
    {"v1 long text", 1, {0x28, 0, 1, 0, 2, 1, 'a'}, 6},
    {"v1 DV text", 1, {0x2A, 7, 3, 'a', 'b', 'c'}, 5},
    {"v1 paint oval", 1, {0x51, 0, 0, 0, 0, 0, 9, 0, 9}, 8},
    {"v1 paint same region", 1, {0x89}, 0},
    {"v1 long comment", 1, {0xA1, 0x00, 0x64, 0x00, 0x01, 0xFF}, 5},
    {"v1 short comment", 1, {0xA0, 0x00, 0x64}, 2},
};

// A colour pixel pattern: type 1, pattern, pixel map of 2 rows of 2 bytes
// (plain: under 8 bytes), a colour table of 2 entries, the rows.
Bytes ColourPattern() {
  Bytes b = {0x00, 0x13, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
  Bytes map(46, 0);
  map[1] = 2;   // row bytes
  map[7] = 2;   // bottom
  map[9] = 8;   // right
  map[29] = 8;  // pixel size
  b.insert(b.end(), map.begin(), map.end());
  Bytes table = {0, 0, 0, 0, 0, 0, 0x00, 0x01};
  table.resize(8 + 16, 0x77);
  b.insert(b.end(), table.begin(), table.end());
  b.insert(b.end(), {1, 2, 3, 4});
  return b;
}

TEST(OpcodeWalk, EveryOpcodeSteppedOverByItsLength) {
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  cases.push_back({"v2 colour pixel pattern", 2, ColourPattern(), 0});
  for (const Case& c : cases) {
    Bytes file = Start(c.version);
    const auto at = static_cast<uint32_t>(file.size());
    file.insert(file.end(), c.opcodeAndData.begin(), c.opcodeAndData.end());
    if (c.version == 1) {
      file.push_back(0xFF);
    } else {
      file.insert(file.end(), {0x00, 0xFF});
    }
    PictByteWindow w = PictWindowOverBytes(file.data(), static_cast<uint32_t>(file.size()));
    PictWalk walk;
    ASSERT_EQ(PictWalkBegin(&walk, &w, 0), PictReason::kNone) << c.name;
    EXPECT_EQ(walk.version, c.version) << c.name;
    EXPECT_EQ(walk.frame.right, 20) << c.name;
    PictOpcode op;
    ASSERT_EQ(PictWalkNext(&walk, &op), PictReason::kNone) << c.name;
    EXPECT_EQ(op.offset, at) << c.name;
    EXPECT_EQ(op.dataBytes, c.wantDataBytes) << c.name;
    ASSERT_EQ(PictWalkSkip(&walk, op), PictReason::kNone) << c.name;
    ASSERT_EQ(PictWalkNext(&walk, &op), PictReason::kNone) << c.name;
    EXPECT_EQ(op.info.data, PictOpData::kEnd) << c.name;
    EXPECT_EQ(op.offset, file.size() - (c.version == 1 ? 1 : 2)) << c.name;
  }
}

TEST(OpcodeWalk, DamagedAndCutStreams) {
  const struct {
    const char* name;
    uint8_t version;
    Bytes rest;
    PictReason want;
  } cases[] = {
      {"v1 opcode version 1 does not have",
       1,
       {0x1A, 0, 0, 0, 0, 0, 0},
       PictReason::kDamagedOpcodes},
      {"v1 opcode above a byte: 0x9A", 1, {0x9A}, PictReason::kDamagedOpcodes},
      {"region below its head", 2, {0x00, 0x01, 0x00, 0x04, 0, 0}, PictReason::kDamagedOpcodes},
      {"negative comment length", 2, {0x00, 0xA1, 0, 1, 0x80, 0}, PictReason::kDamagedOpcodes},
      {"text cut in its count", 2, {0x00, 0x28, 0, 1}, PictReason::kTruncated},
      {"opcode cut in half", 2, {0x00}, PictReason::kTruncated},
  };
  for (const auto& c : cases) {
    Bytes file = Start(c.version);
    file.insert(file.end(), c.rest.begin(), c.rest.end());
    PictByteWindow w = PictWindowOverBytes(file.data(), static_cast<uint32_t>(file.size()));
    PictWalk walk;
    ASSERT_EQ(PictWalkBegin(&walk, &w, 0), PictReason::kNone) << c.name;
    PictOpcode op;
    EXPECT_EQ(PictWalkNext(&walk, &op), c.want) << c.name;
  }
  Bytes notPicture = Start(2);
  notPicture[13] = 0x01;  // 00 11 01 FF
  PictByteWindow w = PictWindowOverBytes(notPicture.data(), 14);
  PictWalk walk;
  EXPECT_EQ(PictWalkBegin(&walk, &w, 0), PictReason::kNotPicture);
}

// Version-2 alignment counts from the picture's first byte, wherever that
// lies in the file.
TEST(OpcodeWalk, AlignmentFromThePictureStart) {
  Bytes file = {0xEE};  // one byte before the picture
  const Bytes start = Start(2);
  file.insert(file.end(), start.begin(), start.end());
  file.insert(file.end(), {0x00, 0x04, 0x01, 0x00, 0x00, 0xFF});
  PictByteWindow w = PictWindowOverBytes(file.data(), static_cast<uint32_t>(file.size()));
  PictWindowSkip(&w, 1);
  PictWalk walk;
  ASSERT_EQ(PictWalkBegin(&walk, &w, 1), PictReason::kNone);
  PictOpcode op;
  ASSERT_EQ(PictWalkNext(&walk, &op), PictReason::kNone);
  ASSERT_EQ(PictWalkSkip(&walk, op), PictReason::kNone);
  ASSERT_EQ(PictWalkNext(&walk, &op), PictReason::kNone);
  EXPECT_EQ(op.info.data, PictOpData::kEnd);
  EXPECT_EQ(op.offset, file.size() - 2);
}

}  // namespace
