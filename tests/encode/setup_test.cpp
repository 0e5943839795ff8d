#include <gtest/gtest.h>

#include <vector>

#include "pict/encode/encode_setup.h"
#include "tests/encode/encode_harness.h"

namespace {

struct QueryCase {
  const char* name;
  uint32_t rowBytes;
  int16_t colourClass;
  PictStatus status;
  uint32_t io, rowBuffer, state;  // expected sizes on success; state beyond the record
};

TEST(EncodeQuerySizes, SizesAndRefusals) {
  const QueryCase cases[] = {
      {"small row raised to 4096", 100, kPictClassIndexed, PictStatus::kSuccess, 4096, 100, 0},
      {"4096-byte row", 4096, kPictClassIndexed, PictStatus::kSuccess, 4128, 4096, 0},
      {"row minimum just above 4096", 4065, kPictClassBilevel, PictStatus::kSuccess, 4097, 4065, 0},
      {"direct colour adds the scratch row", 300, kPictClassDirect, PictStatus::kSuccess, 4096, 300,
       300},
      {"zero row bytes", 0, kPictClassIndexed, PictStatus::kMissingArgument, 0, 0, 0},
      {"zero row bytes before the class", 0, 0, PictStatus::kMissingArgument, 0, 0, 0},
      {"class 0", 100, 0, PictStatus::kBadColourClass, 0, 0, 0},
      {"class 4", 100, 4, PictStatus::kBadColourClass, 0, 0, 0},
  };
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(c.name);
    PictCodecBlock block{};
    block.rowBytes = c.rowBytes;
    block.colourClass = c.colourClass;
    block.width = 7;  // not read
    ASSERT_EQ(PictEncodeQuerySizes(&block), c.status);
    EXPECT_EQ(block.ioBufferSize, c.io);
    EXPECT_EQ(block.rowBufferSize, c.rowBuffer);
    // The record is 68 bytes where addresses are 32 bits wide.
    EXPECT_EQ(block.stateSize,
              c.status == PictStatus::kSuccess ? kPictEncodeStateBytes + c.state : 0u);
    EXPECT_EQ(block.paletteSize, c.status == PictStatus::kSuccess ? 768u : 0u);
    EXPECT_EQ(block.width, 7);
  }
  EXPECT_EQ(PictEncodeQuerySizes(nullptr), PictStatus::kMissingArgument);
}

// A block that PictEncodeBegin accepts, with buffers of its own.
struct BeginFixture {
  std::vector<uint8_t> rows = std::vector<uint8_t>(64, 0);
  std::vector<uint8_t> io = std::vector<uint8_t>(4096, 0);
  std::vector<uint8_t> state = std::vector<uint8_t>(kPictEncodeStateBytes + 64, 0xAA);
  std::vector<uint8_t> palette = std::vector<uint8_t>(768, 0);
  PictCodecBlock block{};

  BeginFixture() {
    block.rowBuffer = rows.data();
    block.rowBufferSize = 64;
    block.ioBuffer = io.data();
    block.ioBufferSize = 4096;
    block.stateBuffer = state.data();
    block.stateSize = kPictEncodeStateBytes + 64;
    block.paletteBuffer = palette.data();
    block.paletteSize = 768;
    block.width = 20;
    block.height = 3;
    block.rowBytes = 60;
    block.colourClass = kPictClassDirect;
    block.xRes = 72;
    block.yRes = 72;
  }
};

struct BeginCase {
  const char* name;
  void (*change)(PictCodecBlock&);
  PictStatus status;
};

TEST(EncodeBegin, ChecksInOrder) {
  const BeginCase cases[] = {
      {"accepted", [](PictCodecBlock&) {}, PictStatus::kSuccess},
      {"null row buffer", [](PictCodecBlock& b) { b.rowBuffer = nullptr; },
       PictStatus::kNullBuffer},
      {"null row buffer before everything else",
       [](PictCodecBlock& b) {
         b.rowBuffer = nullptr;
         b.ioBuffer = nullptr;
         b.width = 0;
       },
       PictStatus::kNullBuffer},
      {"empty row buffer", [](PictCodecBlock& b) { b.rowBufferSize = 0; },
       PictStatus::kMissingArgument},
      {"null I/O buffer", [](PictCodecBlock& b) { b.ioBuffer = nullptr; }, PictStatus::kNullBuffer},
      {"empty I/O buffer", [](PictCodecBlock& b) { b.ioBufferSize = 0; },
       PictStatus::kMissingArgument},
      {"null state before zero width",
       [](PictCodecBlock& b) {
         b.stateBuffer = nullptr;
         b.width = 0;
       },
       PictStatus::kNullBuffer},
      {"state below the record", [](PictCodecBlock& b) { b.stateSize = kPictEncodeStateBytes - 1; },
       PictStatus::kMissingArgument},
      {"zero width before zero height",
       [](PictCodecBlock& b) {
         b.width = 0;
         b.height = 0;
       },
       PictStatus::kZeroWidth},
      {"zero height before the palette",
       [](PictCodecBlock& b) {
         b.width = 1;
         b.height = 0;
         b.paletteBuffer = nullptr;
       },
       PictStatus::kMissingArgument},
      {"zero row bytes", [](PictCodecBlock& b) { b.rowBytes = 0; }, PictStatus::kMissingArgument},
      {"I/O buffer below the row minimum",
       [](PictCodecBlock& b) {
         b.rowBytes = 4065;  // minimum 4097
         b.colourClass = 0;
       },
       PictStatus::kIoBufferTooSmall},
      {"I/O buffer at the row minimum",
       [](PictCodecBlock& b) {
         b.rowBytes = 4064;  // minimum 4096
         b.colourClass = kPictClassIndexed;
         b.bitsPerPixel = 8;
       },
       PictStatus::kSuccess},
      {"class 0", [](PictCodecBlock& b) { b.colourClass = 0; }, PictStatus::kBadColourClass},
      {"class 4", [](PictCodecBlock& b) { b.colourClass = 4; }, PictStatus::kBadColourClass},
      {"indexed 2-bit",
       [](PictCodecBlock& b) {
         b.colourClass = kPictClassIndexed;
         b.bitsPerPixel = 2;
       },
       PictStatus::kBadColourClass},
      {"indexed 24-bit",
       [](PictCodecBlock& b) {
         b.colourClass = kPictClassIndexed;
         b.bitsPerPixel = 24;
       },
       PictStatus::kBadColourClass},
      {"bilevel ignores the depth",
       [](PictCodecBlock& b) {
         b.colourClass = kPictClassBilevel;
         b.bitsPerPixel = 24;
       },
       PictStatus::kSuccess},
      {"direct colour without room for the scratch row",
       [](PictCodecBlock& b) { b.stateSize = kPictEncodeStateBytes + 59; },
       PictStatus::kMissingArgument},
      {"indexed needs no scratch row",
       [](PictCodecBlock& b) {
         b.stateSize = kPictEncodeStateBytes;
         b.colourClass = kPictClassIndexed;
         b.bitsPerPixel = 4;
       },
       PictStatus::kSuccess},
      {"widest picture",
       [](PictCodecBlock& b) {
         b.width = 32767;
         b.colourClass = kPictClassBilevel;
       },
       PictStatus::kSuccess},
      {"wider than a coordinate holds", [](PictCodecBlock& b) { b.width = 32768; },
       PictStatus::kDataFailure},
      {"tallest picture", [](PictCodecBlock& b) { b.height = 32767; }, PictStatus::kSuccess},
      {"taller than a coordinate holds", [](PictCodecBlock& b) { b.height = 65535; },
       PictStatus::kDataFailure},
      {"widest direct-colour row a count holds", [](PictCodecBlock& b) { b.width = 21675; },
       PictStatus::kSuccess},
      {"direct-colour row too long for its count", [](PictCodecBlock& b) { b.width = 21676; },
       PictStatus::kDataFailure},
      {"8-bit rows up to the widest picture",
       [](PictCodecBlock& b) {
         b.width = 32767;
         b.colourClass = kPictClassIndexed;
         b.bitsPerPixel = 8;
       },
       PictStatus::kSuccess},
      {"geometry before the palette",
       [](PictCodecBlock& b) {
         b.width = 40000;
         b.paletteBuffer = nullptr;
       },
       PictStatus::kDataFailure},
      {"null palette, direct colour too", [](PictCodecBlock& b) { b.paletteBuffer = nullptr; },
       PictStatus::kBadPaletteBuffer},
      {"short palette", [](PictCodecBlock& b) { b.paletteSize = 767; },
       PictStatus::kBadPaletteBuffer},
  };
  for (const BeginCase& c : cases) {
    SCOPED_TRACE(c.name);
    BeginFixture f;
    c.change(f.block);
    const std::vector<uint8_t> stateBefore = f.state;
    ASSERT_EQ(PictEncodeBegin(&f.block), c.status);
    const bool lateFailure = c.status == PictStatus::kBadPaletteBuffer;
    if (c.status != PictStatus::kSuccess && !lateFailure) {
      EXPECT_EQ(f.state, stateBefore) << "a refused block must leave the state alone";
    }
  }
  EXPECT_EQ(PictEncodeBegin(nullptr), PictStatus::kMissingArgument);
}

struct DescCase {
  const char* name;
  int16_t colourClass;
  int16_t bits;
  uint16_t width;
  uint32_t storedRowBytes;
  uint8_t componentSize, componentCount;
};

TEST(EncodeBegin, DescribesEachKind) {
  const DescCase cases[] = {
      {"4-bit", kPictClassIndexed, 4, 10, 5, 4, 1},
      {"4-bit odd width", kPictClassIndexed, 4, 11, 6, 4, 1},
      {"8-bit", kPictClassIndexed, 8, 300, 300, 8, 1},
      {"bilevel", kPictClassBilevel, 0, 100, 13, 1, 1},
      {"bilevel whole bytes", kPictClassBilevel, 0, 64, 8, 1, 1},
      {"direct colour", kPictClassDirect, 0, 100, 300, 8, 3},
  };
  for (const DescCase& c : cases) {
    SCOPED_TRACE(c.name);
    EncoderSpec spec;
    spec.colourClass = c.colourClass;
    spec.bitsPerPixel = c.bits;
    spec.width = c.width;
    spec.height = 7;
    spec.xRes = 300;
    spec.yRes = 72;
    Encoder e;
    ASSERT_EQ(StartEncoder(e, spec), PictStatus::kSuccess);
    const auto* state = reinterpret_cast<const PictEncodeState*>(e.state.data());
    const PictPictureDesc& p = state->picture;
    EXPECT_EQ(state->headerPending, 1);
    EXPECT_EQ(p.storedRowBytes, c.storedRowBytes);
    EXPECT_EQ(p.totalBytes, c.storedRowBytes * 7);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, 7);
    EXPECT_EQ(p.hRes, 300 << 16);
    EXPECT_EQ(p.vRes, 72 << 16);
    EXPECT_EQ(p.componentSize, c.componentSize);
    EXPECT_EQ(p.componentCount, c.componentCount);
    EXPECT_EQ(p.colourClass, c.colourClass);
    EXPECT_TRUE(e.writer.bytes.empty());
  }
}

TEST(EncodeBegin, LargestResolutionKeepsItsBits) {
  EncoderSpec spec;
  spec.xRes = 65535;
  Encoder e;
  ASSERT_EQ(StartEncoder(e, spec), PictStatus::kSuccess);
  const auto* state = reinterpret_cast<const PictEncodeState*>(e.state.data());
  EXPECT_EQ(static_cast<uint32_t>(state->picture.hRes), 0xFFFF0000u);
}

struct PaletteCase {
  const char* name;
  uint16_t flags;
  size_t red, green, blue;  // expected plane offsets
};

TEST(EncodeBegin, PaletteBecomesPlanes) {
  const std::vector<uint8_t> triples = {0, 0, 0, 255, 255, 255, 1, 2, 3};
  const PaletteCase cases[] = {
      {"red first", 0, 0, 256, 512},
      {"blue first", PictFlagPaletteBGR, 512, 256, 0},
  };
  for (const PaletteCase& c : cases) {
    SCOPED_TRACE(c.name);
    EncoderSpec spec;
    spec.flags = c.flags;
    Encoder e;
    ASSERT_EQ(StartEncoder(e, spec, triples), PictStatus::kSuccess);
    const std::vector<uint8_t>& pal = e.palette;
    for (size_t plane = 0; plane < 3; ++plane) {
      EXPECT_EQ(pal[plane * 256 + 0], 0);
      EXPECT_EQ(pal[plane * 256 + 1], 255);
      EXPECT_EQ(pal[plane * 256 + 2], plane + 1);  // the triple's bytes in order
    }
    const auto* state = reinterpret_cast<const PictEncodeState*>(e.state.data());
    EXPECT_EQ(state->picture.redPlane, pal.data() + c.red);
    EXPECT_EQ(state->picture.greenPlane, pal.data() + c.green);
    EXPECT_EQ(state->picture.bluePlane, pal.data() + c.blue);
  }
}

TEST(EncodeBegin, PlanarPaletteIsTakenAsItStands) {
  std::vector<uint8_t> planes(768);
  for (size_t i = 0; i < planes.size(); ++i) planes[i] = static_cast<uint8_t>(i * 7);
  EncoderSpec spec;
  spec.flags = PictFlagPalettePlanar;
  Encoder e;
  ASSERT_EQ(StartEncoder(e, spec, planes), PictStatus::kSuccess);
  EXPECT_EQ(e.palette, planes);
}

}  // namespace
