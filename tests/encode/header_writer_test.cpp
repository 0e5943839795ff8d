#include "pict/encode/header_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pict/common/big_endian.h"
#include "pict/encode/encode_setup.h"
#include "pict/encode/row_loop.h"
#include "tests/encode/encode_harness.h"

namespace {

// Runs Begin for the picture described, then the header writer into a 4096-byte buffer.
struct Written {
  PictStatus status = PictStatus::kDataFailure;
  std::vector<uint8_t> header;  // the whole header, preamble included
  PictPictureDesc picture{};
};

Written WriteHeaderFor(EncoderSpec spec, const std::vector<uint8_t>& palette = {}) {
  Written w;
  Encoder e;
  spec.chunkRows = 1;
  if (StartEncoder(e, spec, palette) != PictStatus::kSuccess) return w;
  auto* state = reinterpret_cast<PictEncodeState*>(e.state.data());
  std::vector<uint8_t> out(4096, 0xEE);
  uint32_t length = 0;
  w.status = PictWriteHeader(out.data(), 4096, &state->picture, &length);
  w.header.assign(out.begin(), out.begin() + length);
  w.picture = state->picture;
  return w;
}

std::string Word(uint32_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X ", v & 0xFFFFu);
  return text;
}

std::string Rect(uint32_t bottom, uint32_t right) {
  return "0000 0000 " + Word(bottom) + Word(right);
}

// Everything from the picture size to the clip region, as laid out for
// every kind of picture.
std::string CommonPart(uint32_t frameBottom, uint32_t frameRight, uint32_t hDpi, uint32_t vDpi,
                       uint32_t height, uint32_t width) {
  return "0000 " + Rect(frameBottom, frameRight) + "0011 02FF 0C00 FFFE 0000 " + Word(hDpi) +
         "0000 " + Word(vDpi) + "0000 " + Rect(height, width) + "0000 0000 0001 000A " +
         Rect(height, width);
}

std::vector<uint8_t> AfterPreamble(const std::vector<uint8_t>& header) {
  return std::vector<uint8_t>(header.begin() + 512, header.end());
}

TEST(WriteHeader, Bilevel100x50) {
  EncoderSpec spec;
  spec.colourClass = kPictClassBilevel;
  spec.width = 100;
  spec.height = 50;
  const Written w = WriteHeaderFor(spec);
  ASSERT_EQ(w.status, PictStatus::kSuccess);
  ASSERT_EQ(w.header.size(), 594u);
  EXPECT_EQ(std::vector<uint8_t>(w.header.begin(), w.header.begin() + 512),
            std::vector<uint8_t>(512, 0));
  EXPECT_EQ(AfterPreamble(w.header),
            Hex("00 00 00 00 00 00 00 32 00 64 00 11 02 FF 0C 00 FF FE 00 00 00 48 00 00 00 48 "
                "00 00 00 00 00 00 00 32 00 64 00 00 00 00 00 01 00 0A 00 00 00 00 00 32 00 64 "
                "00 98 00 0D 00 00 00 00 00 32 00 64 00 00 00 00 00 32 00 64 00 00 00 00 00 32 "
                "00 64 00 00"));
  EXPECT_EQ(w.picture.packed, 1);
  EXPECT_EQ(w.picture.pictureBytes, 82u);
}

TEST(WriteHeader, Indexed4BitWithColourTable) {
  std::vector<uint8_t> palette(48);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 5);
  palette[3] = 1;
  palette[4] = 2;
  palette[5] = 254;
  EncoderSpec spec;
  spec.bitsPerPixel = 4;
  spec.width = 10;
  spec.height = 3;
  const Written w = WriteHeaderFor(spec, palette);
  ASSERT_EQ(w.status, PictStatus::kSuccess);
  ASSERT_EQ(w.header.size(), 766u);
  std::string table;
  for (uint32_t i = 0; i < 16; ++i) {
    table += Word(i) + Word(palette[3 * i] * 257u) + Word(palette[3 * i + 1] * 257u) +
             Word(palette[3 * i + 2] * 257u);
  }
  const std::string expected = CommonPart(3, 10, 72, 72, 3, 10) + "0090 8005 " + Rect(3, 10) +
                               "0000 0000 00000000 00480000 00480000 0000 0004 0001 0004 "
                               "00000000 00000000 00000000 00000028 0000 000F " +
                               table + Rect(3, 10) + Rect(3, 10) + "0000";
  EXPECT_EQ(AfterPreamble(w.header), Hex(expected));
  // Colour 1 (1, 2, 254) as its own entry.
  EXPECT_EQ(std::vector<uint8_t>(w.header.begin() + 628, w.header.begin() + 636),
            Hex("00 01 01 01 02 02 FE FE"));
  EXPECT_EQ(w.picture.packed, 0);  // 5 row bytes: plain rows
  EXPECT_EQ(w.picture.pictureBytes, 254u);
}

TEST(WriteHeader, Indexed8BitAtOtherResolutions) {
  std::vector<uint8_t> palette(768);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(255 - i % 251);
  EncoderSpec spec;
  spec.width = 300;
  spec.height = 20;
  spec.xRes = 150;
  spec.yRes = 200;
  const Written w = WriteHeaderFor(spec, palette);
  ASSERT_EQ(w.status, PictStatus::kSuccess);
  ASSERT_EQ(w.header.size(), 638u + 8 * 256);
  std::string table;
  for (uint32_t i = 0; i < 256; ++i) {
    table += Word(i) + Word(palette[3 * i] * 257u) + Word(palette[3 * i + 1] * 257u) +
             Word(palette[3 * i + 2] * 257u);
  }
  // Frame: 20 rows at 200 dpi are 7 points, 300 pixels at 150 dpi 144.
  const std::string expected = CommonPart(7, 144, 150, 200, 20, 300) + "0098 812C " +
                               Rect(20, 300) +
                               "0000 0000 00000000 00960000 00C80000 0000 0008 0001 0008 "
                               "00000000 00000000 00000000 00000028 0000 00FF " +
                               table + Rect(20, 300) + Rect(20, 300) + "0000";
  EXPECT_EQ(AfterPreamble(w.header), Hex(expected));
  EXPECT_EQ(w.picture.packed, 1);
  EXPECT_EQ(w.picture.pictureBytes, 126u + 8 * 256);
}

TEST(WriteHeader, DirectPixelMap) {
  EncoderSpec spec;
  spec.colourClass = kPictClassDirect;
  spec.width = 100;
  spec.height = 20;
  const Written w = WriteHeaderFor(spec);
  ASSERT_EQ(w.status, PictStatus::kSuccess);
  ASSERT_EQ(w.header.size(), 634u);
  const std::string expected = CommonPart(20, 100, 72, 72, 20, 100) + "009A 000000FF 8190 " +
                               Rect(20, 100) +
                               "0000 0004 00000000 00480000 00480000 0010 0020 0003 0008 "
                               "00000000 00000000 00000000 " +
                               Rect(20, 100) + Rect(20, 100) + "0040";
  EXPECT_EQ(AfterPreamble(w.header), Hex(expected));
  EXPECT_EQ(w.picture.packed, 1);
  EXPECT_EQ(w.picture.pictureBytes, 122u);
}

struct OpcodeCase {
  const char* name;
  int16_t colourClass;
  int16_t bits;
  uint16_t width;
  uint16_t opcode;
  uint8_t packed;
};

TEST(WriteHeader, PlainRowsUpToEightBytes) {
  const OpcodeCase cases[] = {
      {"bilevel 8 bytes", kPictClassBilevel, 1, 64, 0x0090, 0},
      {"bilevel 9 bytes", kPictClassBilevel, 1, 65, 0x0098, 1},
      {"4-bit 8 bytes", kPictClassIndexed, 4, 16, 0x0090, 0},
      {"4-bit 9 bytes", kPictClassIndexed, 4, 17, 0x0098, 1},
      {"8-bit 1 byte", kPictClassIndexed, 8, 1, 0x0090, 0},
      {"8-bit 8 bytes", kPictClassIndexed, 8, 8, 0x0090, 0},
      {"8-bit 9 bytes", kPictClassIndexed, 8, 9, 0x0098, 1},
      {"direct 3 bytes stays packed", kPictClassDirect, 24, 1, 0x009A, 1},
  };
  for (const OpcodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EncoderSpec spec;
    spec.colourClass = c.colourClass;
    spec.bitsPerPixel = c.bits;
    spec.width = c.width;
    const Written w = WriteHeaderFor(spec);
    ASSERT_EQ(w.status, PictStatus::kSuccess);
    EXPECT_EQ(ReadBE16(w.header.data() + 564), c.opcode);
    EXPECT_EQ(w.picture.packed, c.packed);
  }
}

struct FrameCase {
  const char* name;
  int16_t colourClass;
  int16_t bits;
  uint16_t width, height, xRes, yRes;
  uint16_t frameBottom, frameRight, hDpiField, vDpiField;
};

TEST(WriteHeader, FrameAndResolution) {
  const FrameCase cases[] = {
      {"300 x 150 dpi, 8-bit", kPictClassIndexed, 8, 640, 480, 300, 150, 230, 153, 300, 150},
      {"300 x 150 dpi, direct", kPictClassDirect, 24, 640, 480, 300, 150, 230, 153, 300, 150},
      {"300 x 150 dpi, bilevel", kPictClassBilevel, 1, 640, 480, 300, 150, 230, 153, 300, 150},
      // The frame is the picture's width, not its rows' whole bytes.
      {"bilevel frame is the width", kPictClassBilevel, 1, 100, 50, 72, 72, 50, 100, 72, 72},
      {"4-bit frame is the width", kPictClassIndexed, 4, 19, 5, 72, 72, 5, 19, 72, 72},
      {"bilevel width at 300 dpi", kPictClassBilevel, 1, 1001, 5, 300, 150, 2, 240, 300, 150},
      {"4-bit width at 300 dpi", kPictClassIndexed, 4, 1001, 5, 300, 150, 2, 240, 300, 150},
      {"resolution 0 taken as 72 dpi", kPictClassIndexed, 8, 123, 45, 0, 0, 45, 123, 72, 72},
      {"one of two resolutions 0", kPictClassDirect, 24, 123, 45, 144, 0, 45, 61, 144, 72},
      {"a side that rounds to 0 keeps 1", kPictClassIndexed, 8, 2, 3, 300, 600, 1, 1, 300, 600},
      {"a side past the largest coordinate", kPictClassIndexed, 8, 1000, 500, 1, 2, 18000, 32767, 1,
       2},
      {"bilevel 32767 wide", kPictClassBilevel, 1, 32767, 1, 72, 72, 1, 32767, 72, 72},
      {"highest resolution", kPictClassIndexed, 8, 32767, 32767, 65535, 65535, 35, 35, 65535,
       65535},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EncoderSpec spec;
    spec.colourClass = c.colourClass;
    spec.bitsPerPixel = c.bits;
    spec.width = c.width;
    spec.height = c.height;
    spec.xRes = c.xRes;
    spec.yRes = c.yRes;
    const Written w = WriteHeaderFor(spec);
    ASSERT_EQ(w.status, PictStatus::kSuccess);
    const uint8_t* h = w.header.data();
    EXPECT_EQ(ReadBE16(h + 514), 0);
    EXPECT_EQ(ReadBE16(h + 516), 0);
    EXPECT_EQ(ReadBE16(h + 518), c.frameBottom);
    EXPECT_EQ(ReadBE16(h + 520), c.frameRight);
    EXPECT_EQ(ReadBE16(h + 532), c.hDpiField);
    EXPECT_EQ(ReadBE16(h + 534), 0);
    EXPECT_EQ(ReadBE16(h + 536), c.vDpiField);
    EXPECT_EQ(ReadBE16(h + 538), 0);
    if (c.colourClass != kPictClassBilevel) {  // the pixel map repeats them
      const size_t pixelMap = c.colourClass == kPictClassDirect ? 588 : 584;
      EXPECT_EQ(ReadBE16(h + pixelMap), c.hDpiField);
      EXPECT_EQ(ReadBE16(h + pixelMap + 4), c.vDpiField);
    }
  }
}

TEST(WriteHeader, DirectRowBytesFieldPastFifteenBits) {
  // Four bytes per pixel in a 15-bit field: from 8192 pixels on only the low
  // 15 bits remain, and readers take such rows as three planes of width bytes.
  const struct {
    uint16_t width;
    uint16_t field;
  } cases[] = {{8191, 0xFFFC}, {8192, 0x8000}, {8193, 0x8004}, {10000, 0x9C40}, {21675, 0xD2AC}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    EncoderSpec spec;
    spec.colourClass = kPictClassDirect;
    spec.width = c.width;
    const Written w = WriteHeaderFor(spec);
    ASSERT_EQ(w.status, PictStatus::kSuccess);
    EXPECT_EQ(ReadBE16(w.header.data() + 570), c.field);
    EXPECT_EQ(ReadBE16(w.header.data() + 578), c.width);  // bounds right
  }
}

TEST(WriteHeader, NeedsA4096ByteBuffer) {
  EncoderSpec spec;
  spec.width = 300;
  Encoder e;
  ASSERT_EQ(StartEncoder(e, spec), PictStatus::kSuccess);
  auto* state = reinterpret_cast<PictEncodeState*>(e.state.data());
  const PictPictureDesc before = state->picture;
  std::vector<uint8_t> out(4096, 0xEE);
  uint32_t length = 12345;
  EXPECT_EQ(PictWriteHeader(out.data(), 4095, &state->picture, &length),
            PictStatus::kHeaderBufferTooSmall);
  EXPECT_EQ(length, 12345u);
  EXPECT_EQ(out, std::vector<uint8_t>(4096, 0xEE));
  EXPECT_EQ(state->picture.pictureBytes, before.pictureBytes);
  EXPECT_EQ(PictWriteHeader(out.data(), 4096, &state->picture, &length), PictStatus::kSuccess);
  EXPECT_EQ(length, 638u + 8 * 256);
  EXPECT_EQ(out[length], 0xEE) << "nothing written past the header";
}

TEST(WriteHeader, FirstRowsCallWritesItOnce) {
  EncoderSpec spec;
  spec.colourClass = kPictClassDirect;
  spec.width = 100;
  spec.height = 20;
  const Written w = WriteHeaderFor(spec);
  Encoder e;
  ASSERT_EQ(StartEncoder(e, spec), PictStatus::kSuccess);
  e.block().rowCount = 0;
  ASSERT_EQ(PictEncodeRows(&e.block()), PictStatus::kSuccess);
  EXPECT_EQ(e.writer.bytes, w.header);
  EXPECT_EQ(e.writer.calls, 1u);
  ASSERT_EQ(PictEncodeRows(&e.block()), PictStatus::kSuccess);
  EXPECT_EQ(e.writer.bytes, w.header) << "the header goes out once";
}

}  // namespace
