#include "pict/decode/decode_open.h"

#include <gtest/gtest.h>

#include <vector>

#include "pict/decode/row_loop.h"
#include "tests/decode/decode_driver.h"
#include "tests/support/pict_builder.h"

namespace {

// A block set up as the plug-in does before the open.
struct Opened {
  Bytes file;
  MemoryReader reader;
  Bytes io, state, palette;
  PictCodecBlock& block() { return reader.block; }
};

void Prepare(Opened& o, const Bytes& file, uint16_t flags = 0) {
  o.file = file;
  InitReader(o.reader, o.file);
  ASSERT_EQ(PictDecodeQuerySizes(&o.block()), PictStatus::kSuccess);
  o.io.assign(o.block().ioBufferSize, 0);
  o.state.assign(o.block().stateSize, 0);
  o.palette.assign(o.block().paletteSize, 0xAB);
  o.block().ioBuffer = o.io.data();
  o.block().stateBuffer = o.state.data();
  o.block().paletteBuffer = o.palette.data();
  o.block().flags = flags;
}

std::vector<uint32_t>& ToldOffsets() {
  static std::vector<uint32_t> told;
  return told;
}

void RecordPassed(uint32_t offset, PictCodecBlock* /*block*/) {
  ToldOffsets().push_back(offset);
}

// The open's walk over an input in memory tells, every mebibyte or so, how
// far it has come: onwards only, never past the input. Being told changes
// nothing the open finds.
TEST(DecodeOpen, WalkInPlaceTellsHowFarItHasCome) {
  PictureSpec spec;
  spec.kind = PictureSpec::kDirect32;
  spec.width = 1000;
  spec.height = 1000;
  const Bytes file = BuildPicture(spec, PatternRows(spec, 7));
  ASSERT_GT(file.size(), size_t{2} << 20);
  PictCodecBlock found[2];
  for (const bool tell : {false, true}) {
    Opened o;
    Prepare(o, file);
    o.block().inputBytes = o.file.data();
    o.block().inputSize = static_cast<uint32_t>(o.file.size());
    o.block().inputPassed = tell ? &RecordPassed : nullptr;
    ToldOffsets().clear();
    ASSERT_EQ(PictDecodeOpen(&o.block()), PictStatus::kSuccess);
    found[tell ? 1 : 0] = o.block();
  }
  EXPECT_EQ(found[1].width, found[0].width);
  EXPECT_EQ(found[1].height, found[0].height);
  EXPECT_EQ(found[1].rowBytes, found[0].rowBytes);
  EXPECT_EQ(found[1].stateSize, found[0].stateSize);
  const std::vector<uint32_t>& told = ToldOffsets();
  ASSERT_GE(told.size(), file.size() / (1u << 20) - 1);
  for (size_t i = 0; i < told.size(); ++i) {
    EXPECT_LE(told[i], file.size());
    if (i > 0) {
      EXPECT_GT(told[i], told[i - 1]);
    }
  }
}

TEST(DecodeOpen, QuerySizes) {
  EXPECT_EQ(PictDecodeQuerySizes(nullptr), PictStatus::kMissingArgument);
  PictCodecBlock block{};
  ASSERT_EQ(PictDecodeQuerySizes(&block), PictStatus::kSuccess);
  EXPECT_EQ(block.ioBufferSize, 4096u);
  EXPECT_EQ(block.stateSize, sizeof(PictDecodeState));
  EXPECT_EQ(block.paletteSize, 768u);
  EXPECT_EQ(block.rowBufferSize, 0u);
}

TEST(DecodeOpen, ChecksInOrderBeforeReading) {
  const struct {
    const char* name;
    void (*spoil)(PictCodecBlock&);
    PictStatus want;
  } cases[] = {
      {"no state and no I/O buffer",
       [](PictCodecBlock& b) { b.stateBuffer = nullptr, b.ioBuffer = nullptr; },
       PictStatus::kMissingArgument},
      {"no I/O buffer", [](PictCodecBlock& b) { b.ioBuffer = nullptr; }, PictStatus::kNullBuffer},
      {"I/O buffer of 4095", [](PictCodecBlock& b) { b.ioBufferSize = 4095; },
       PictStatus::kIoBufferTooSmall},
      {"state below the record",
       [](PictCodecBlock& b) {
         b.stateSize = sizeof(PictDecodeState) - 1, b.paletteBuffer = nullptr;
       },
       PictStatus::kMissingArgument},
      {"no palette", [](PictCodecBlock& b) { b.paletteBuffer = nullptr; },
       PictStatus::kBadPaletteBuffer},
      {"palette of 767", [](PictCodecBlock& b) { b.paletteSize = 767, b.readProc = nullptr; },
       PictStatus::kBadPaletteBuffer},
      {"no read procedure", [](PictCodecBlock& b) { b.readProc = nullptr; },
       PictStatus::kMissingArgument},
  };
  EXPECT_EQ(PictDecodeOpen(nullptr), PictStatus::kMissingArgument);
  for (const auto& c : cases) {
    Opened o;
    Prepare(o, Indexed8Picture(8, 2));
    c.spoil(o.block());
    EXPECT_EQ(PictDecodeOpen(&o.block()), c.want) << c.name;
    EXPECT_EQ(o.reader.calls, 0u) << c.name;
  }
}

TEST(DecodeOpen, EveryParseFailureIsFive) {
  // Version-1 opcodes that run into the end of the file.
  Bytes version1(522, 0);
  version1.insert(version1.end(), {0x11, 0x01, 0x00, 0x00, 0xA0, 0x00});
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"empty file", Bytes{}},
      {"523 bytes", Bytes(523, 0)},
      {"version 1 cut short", version1},
  };
  for (const auto& c : cases) {
    Opened o;
    Prepare(o, c.file);
    EXPECT_EQ(PictDecodeOpen(&o.block()), PictStatus::kDataFailure) << c.name;
  }
}

TEST(DecodeOpen, IndexedPalette) {
  const struct {
    const char* name;
    uint16_t flags;
    size_t red, green, blue;  // where entry 5's components land
  } cases[] = {
      {"triples, red first", 0, 15, 16, 17},
      {"triples, blue first", 2, 17, 16, 15},
      {"planes, red first", 1, 5, 256 + 5, 512 + 5},
      {"planes, blue first", 3, 512 + 5, 256 + 5, 5},
  };
  for (const auto& c : cases) {
    Opened o;
    Prepare(o, Indexed8Picture(37, 3, 16), c.flags);
    ASSERT_EQ(PictDecodeOpen(&o.block()), PictStatus::kSuccess) << c.name;
    EXPECT_EQ(o.block().colourClass, kPictClassIndexed);
    EXPECT_EQ(o.block().bitsPerPixel, 8);
    EXPECT_EQ(o.block().width, 37);
    EXPECT_EQ(o.block().height, 3);
    EXPECT_EQ(o.block().rowBytes, 37u);
    EXPECT_EQ(o.block().rowBufferSize, 37u);
    EXPECT_EQ(o.block().xRes, 72);
    EXPECT_EQ(o.block().stateSize, sizeof(PictDecodeState));
    // Entry 5 of the grey table: 85, 85 ^ 0x5A, 255 - 85.
    EXPECT_EQ(o.palette[c.red], 85) << c.name;
    EXPECT_EQ(o.palette[c.green], 85 ^ 0x5A) << c.name;
    EXPECT_EQ(o.palette[c.blue], 170) << c.name;
  }
}

TEST(DecodeOpen, BilevelPalette) {
  PictureBuilder bitmap;
  bitmap.Header(72, 0, 0, 4, 16).Word(0x0090).Word(2).Rect(0, 0, 4, 16).SourceDestMode(4, 16);
  bitmap.Append(Bytes(8, 0)).End();
  for (const uint16_t flags : {uint16_t{0}, uint16_t{1}}) {
    Opened o;
    Prepare(o, bitmap.bytes, flags);
    o.block().bitsPerPixel = 77;
    ASSERT_EQ(PictDecodeOpen(&o.block()), PictStatus::kSuccess);
    EXPECT_EQ(o.block().colourClass, kPictClassBilevel);
    EXPECT_EQ(o.block().bitsPerPixel, 77);
    const Bytes want = flags == 0 ? Bytes{255, 255, 255, 0, 0, 0} : Bytes{255, 0, 255, 0, 255, 0};
    EXPECT_EQ(Bytes(o.palette.begin(), o.palette.begin() + 6), want) << flags;
  }
}

TEST(DecodeOpen, DirectPictures) {
  PictureBuilder sixteen;
  sixteen.Header(72, 0, 0, 2, 300).Word(0x009A).Long(0).Word(0x8000 | 640);
  sixteen.PixMap(2, 300, 16, 16, 3, 5).SourceDestMode(2, 300);
  for (int row = 0; row < 2; ++row) {
    sixteen.PackedRow(PackBits16(std::vector<uint16_t>(320, 0x7C00)), true);
  }
  sixteen.End();
  Opened o;
  Prepare(o, sixteen.bytes);
  ASSERT_EQ(PictDecodeOpen(&o.block()), PictStatus::kSuccess);
  EXPECT_EQ(o.block().rowBytes, 960u);
  EXPECT_EQ(o.block().width, 320);
  EXPECT_EQ(o.block().rowBufferSize, 960u);
  EXPECT_EQ(o.block().ioBufferSize, 4096u);
  EXPECT_EQ(o.block().stateSize, 960u + sizeof(PictDecodeState));
  EXPECT_EQ(o.palette, Bytes(768, 0xAB));

  Opened wide;
  Prepare(wide, Direct32Picture(9000, 1));
  ASSERT_EQ(PictDecodeOpen(&wide.block()), PictStatus::kSuccess);
  EXPECT_EQ(wide.block().rowBytes, 27000u);
  EXPECT_EQ(wide.block().colourClass, kPictClassDirect);
  // The longest packed form of a row and its count fit the buffer.
  EXPECT_GE(wide.block().ioBufferSize, 27000u + 211 + 2);
  EXPECT_EQ(wide.palette, Bytes(768, 0xAB));
}

// The open walks the whole picture; given a skip procedure it seeks past
// rows longer than its reads instead of reading them, and the rows come out
// the same. A picture cut inside a row it sought past is still refused.
TEST(DecodeOpen, WalkSeeksPastLongRows) {
  const Bytes file = Direct32Picture(9000, 6);
  const DecodeResult read = DecodePicture(file);
  DecodeOptions seeking;
  seeking.seek = true;
  const DecodeResult sought = DecodePicture(file, seeking);
  ASSERT_EQ(sought.openStatus, PictStatus::kSuccess) << ReasonText(sought);
  ASSERT_EQ(sought.rowsStatus, PictStatus::kSuccess);
  EXPECT_EQ(read.openSkipped, 0u);
  EXPECT_GT(sought.openSkipped, 4u * 9000);
  EXPECT_EQ(sought.rows, read.rows);
  const DecodeResult cut = DecodePicture(Bytes(file.begin(), file.end() - 20000), seeking);
  EXPECT_EQ(cut.openStatus, PictStatus::kDataFailure);
  EXPECT_EQ(cut.reason, PictReason::kTruncated) << ReasonText(cut);
}

}  // namespace
