#include "pict/encode/row_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pict/encode/encode_setup.h"
#include "pict/encode/pack.h"
#include "tests/encode/encode_harness.h"

namespace {

// Byte counts of every write, in order.
std::vector<uint32_t> writeSizes;

uint32_t RecordingWrite(const void* buffer, uint32_t count, PictCodecBlock* block) {
  writeSizes.push_back(count);
  return MemoryWrite(buffer, count, block);
}

std::vector<uint8_t> Tail(const std::vector<uint8_t>& bytes, size_t from) {
  return std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.end());
}

EncoderSpec Bilevel24x1() {
  EncoderSpec spec;
  spec.colourClass = kPictClassBilevel;
  spec.width = 24;
  spec.height = 1;
  return spec;
}

TEST(EncodeRows, ChecksInOrder) {
  const struct {
    const char* name;
    void (*change)(PictCodecBlock&);
    PictStatus status;
  } cases[] = {
      {"null state before a small I/O buffer",
       [](PictCodecBlock& b) {
         b.stateBuffer = nullptr;
         b.ioBufferSize = 1;
       },
       PictStatus::kMissingArgument},
      {"state below the record", [](PictCodecBlock& b) { b.stateSize = kPictEncodeStateBytes - 1; },
       PictStatus::kMissingArgument},
      {"null write procedure", [](PictCodecBlock& b) { b.writeProc = nullptr; },
       PictStatus::kMissingArgument},
      {"null I/O buffer", [](PictCodecBlock& b) { b.ioBuffer = nullptr; },
       PictStatus::kMissingArgument},
      {"null row buffer before a small I/O buffer",
       [](PictCodecBlock& b) {
         b.rowBuffer = nullptr;
         b.ioBufferSize = 1;
       },
       PictStatus::kMissingArgument},
      {"I/O buffer below the row minimum", [](PictCodecBlock& b) { b.ioBufferSize = 300; },
       PictStatus::kIoBufferTooSmall},
      {"more rows than the row buffer holds", [](PictCodecBlock& b) { b.rowCount = 5; },
       PictStatus::kMissingArgument},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EncoderSpec spec;
    spec.width = 300;
    spec.height = 4;
    Encoder e;
    ASSERT_EQ(StartEncoder(e, spec), PictStatus::kSuccess);
    PictCodecBlock saved = e.block();
    saved.rowCount = 4;
    e.block() = saved;
    c.change(e.block());
    EXPECT_EQ(PictEncodeRows(&e.block()), c.status);
    EXPECT_TRUE(e.writer.bytes.empty());
    // The header is still to come.
    e.block() = saved;
    ASSERT_EQ(PictEncodeRows(&e.block()), PictStatus::kSuccess);
    EXPECT_GT(e.writer.bytes.size(), HeaderLength(spec));
  }
  EXPECT_EQ(PictEncodeRows(nullptr), PictStatus::kMissingArgument);
}

TEST(EncodeEnd, ChecksAndRefusesAPictureNeverStarted) {
  const struct {
    const char* name;
    void (*change)(PictCodecBlock&);
    PictStatus status;
  } cases[] = {
      {"null state", [](PictCodecBlock& b) { b.stateBuffer = nullptr; },
       PictStatus::kMissingArgument},
      {"null I/O buffer", [](PictCodecBlock& b) { b.ioBuffer = nullptr; },
       PictStatus::kMissingArgument},
      {"null write procedure", [](PictCodecBlock& b) { b.writeProc = nullptr; },
       PictStatus::kMissingArgument},
      {"no rows call yet", [](PictCodecBlock&) {}, PictStatus::kDataFailure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Encoder e;
    ASSERT_EQ(StartEncoder(e, Bilevel24x1()), PictStatus::kSuccess);
    c.change(e.block());
    EXPECT_EQ(PictEncodeEnd(&e.block()), c.status);
    EXPECT_EQ(e.writer.calls, 0u);
  }
  EXPECT_EQ(PictEncodeEnd(nullptr), PictStatus::kMissingArgument);
}

TEST(EncodeRows, BilevelRowsInvertedWhenColourZeroIsDarker) {
  const struct {
    const char* name;
    std::vector<uint8_t> palette;
    std::vector<uint8_t> stored;
  } cases[] = {
      {"white then black", {255, 255, 255, 0, 0, 0}, {0x01, 0x02, 0x03}},
      {"black then white", {0, 0, 0, 255, 255, 255}, {0xFE, 0xFD, 0xFC}},
      {"equal sums", {10, 0, 0, 0, 10, 0}, {0x01, 0x02, 0x03}},
      {"dark grey then light grey", {1, 1, 1, 2, 2, 2}, {0xFE, 0xFD, 0xFC}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Encoder e;
    ASSERT_EQ(StartEncoder(e, Bilevel24x1(), c.palette), PictStatus::kSuccess);
    ASSERT_EQ(EncodeRowsAndEnd(e, {0x01, 0x02, 0x03}), PictStatus::kSuccess);
    std::vector<uint8_t> want = c.stored;
    want.insert(want.end(), {0x00, 0x00, 0xFF});  // 82 + 3 bytes: odd
    EXPECT_EQ(Tail(e.writer.bytes, 594), want);
  }
}

TEST(EncodeRows, DirectPixelsBecomePlanes) {
  const std::vector<uint8_t> pixels = Hex("01 02 03 04 05 06 07 08 09 0A 0B 0C");
  const struct {
    const char* name;
    uint16_t flags;
    std::vector<uint8_t> planes;
  } cases[] = {
      {"blue first, as the host gives them", PictFlagPixelsBGR,
       Hex("03 06 09 0C 02 05 08 0B 01 04 07 0A")},
      {"red first", 0, Hex("01 04 07 0A 02 05 08 0B 03 06 09 0C")},
      {"planes already", PictFlagPixelsPlanar, pixels},
      {"planes, blue first", PictFlagPixelsPlanar | PictFlagPixelsBGR,
       Hex("09 0A 0B 0C 05 06 07 08 01 02 03 04")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EncoderSpec spec;
    spec.colourClass = kPictClassDirect;
    spec.width = 4;
    spec.flags = c.flags;
    Encoder e;
    ASSERT_EQ(StartEncoder(e, spec), PictStatus::kSuccess);
    ASSERT_EQ(EncodeRowsAndEnd(e, pixels), PictStatus::kSuccess);
    std::vector<uint8_t> stored;
    ASSERT_EQ(ReadStoredRows(e.writer.bytes, 634, 12, true, 1, stored), "");
    EXPECT_EQ(stored, c.planes);
  }
}

TEST(EncodeRows, WiderRowBufferRowsGoOneRowPerPiece) {
  EncoderSpec spec;
  spec.bitsPerPixel = 4;
  spec.width = 10;
  spec.height = 3;
  spec.rowBytes = 6;  // the stored row is 5 bytes
  Encoder e;
  ASSERT_EQ(StartEncoder(e, spec), PictStatus::kSuccess);
  e.block().writeProc = RecordingWrite;
  writeSizes.clear();
  const std::vector<uint8_t> rows = Hex("11 22 33 44 55 EE  66 77 88 99 AA EE  12 34 56 78 9A EE");
  ASSERT_EQ(EncodeRowsAndEnd(e, rows), PictStatus::kSuccess);
  EXPECT_EQ(writeSizes, (std::vector<uint32_t>{766, 5, 5, 5, 3}));
  EXPECT_EQ(Tail(e.writer.bytes, 766),
            Hex("11 22 33 44 55 66 77 88 99 AA 12 34 56 78 9A 00 00 FF"));
}

TEST(EncodeRows, RowBufferNarrowerThanTheRowFailsAfterTheHeader) {
  EncoderSpec spec;
  spec.width = 300;
  Encoder e;
  ASSERT_EQ(StartEncoder(e, spec), PictStatus::kSuccess);
  e.block().rowBytes = 299;
  e.block().rowCount = 1;
  EXPECT_EQ(PictEncodeRows(&e.block()), PictStatus::kDataFailure);
  EXPECT_EQ(e.writer.bytes.size(), HeaderLength(spec));
}

TEST(EncodeEnd, AlignsTheEndOpcode) {
  // 8-bit rows of 5 bytes are plain: 126 + 2048 header bytes after the
  // preamble, then 5 per row.
  const struct {
    uint16_t rows;
    std::vector<uint8_t> end;
  } cases[] = {{5, {0x00, 0x00, 0xFF}}, {4, {0x00, 0xFF}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    EncoderSpec spec;
    spec.width = 5;
    spec.height = c.rows;
    Encoder e;
    ASSERT_EQ(StartEncoder(e, spec), PictStatus::kSuccess);
    ASSERT_EQ(EncodeRowsAndEnd(e, std::vector<uint8_t>(5u * c.rows, 7)), PictStatus::kSuccess);
    EXPECT_EQ(e.writer.bytes.size(), 2686u + 5u * c.rows + c.end.size());
    EXPECT_EQ(Tail(e.writer.bytes, 2686u + 5u * c.rows), c.end);
    const auto* state = reinterpret_cast<const PictEncodeState*>(e.state.data());
    EXPECT_EQ(state->picture.pictureBytes, 2174u + 5u * c.rows) << "end bytes are not counted";
  }
}

// 8-bit rows 16 pixels wide with a 4096-byte I/O buffer: 240 rows fit at the
// row minimum but only 227 incompressible rows with their counts.
TEST(EncodeRows, EveryIncompressibleRowReachesTheFileInOrder) {
  EncoderSpec spec;
  spec.width = 16;
  spec.height = 700;
  spec.ioSize = 4096;
  Encoder e;
  ASSERT_EQ(StartEncoder(e, spec), PictStatus::kSuccess);
  e.block().writeProc = RecordingWrite;
  writeSizes.clear();
  const std::vector<uint8_t> rows = NoiseBytes(16u * 700, 5);
  ASSERT_EQ(EncodeRowsAndEnd(e, rows), PictStatus::kSuccess);
  std::vector<uint8_t> stored;
  ASSERT_EQ(ReadStoredRows(e.writer.bytes, 2686, 16, true, 700, stored), "");
  EXPECT_EQ(stored, rows);
  // Header, pieces of 227 rows of 18 bytes and the rest, end.
  EXPECT_EQ(writeSizes, (std::vector<uint32_t>{2686, 4086, 4086, 4086, 18 * 19, 2}));
}

TEST(EncodeRows, ChunksMakeTheSameFileAsOneCall) {
  EncoderSpec spec;
  spec.colourClass = kPictClassDirect;
  spec.width = 90;
  spec.height = 50;
  std::vector<uint8_t> rows = NoiseBytes(270u * 50, 6);
  for (size_t i = 0; i < rows.size(); i += 7) rows[i] = rows[i + 1] = rows[i + 2] = 0x33;
  Encoder whole;
  ASSERT_EQ(StartEncoder(whole, spec), PictStatus::kSuccess);
  ASSERT_EQ(EncodeRowsAndEnd(whole, rows), PictStatus::kSuccess);
  for (uint32_t chunk : {1u, 7u, 49u}) {
    SCOPED_TRACE(chunk);
    spec.chunkRows = chunk;
    Encoder chunked;
    ASSERT_EQ(StartEncoder(chunked, spec), PictStatus::kSuccess);
    ASSERT_EQ(EncodeRowsAndEnd(chunked, rows), PictStatus::kSuccess);
    EXPECT_EQ(chunked.writer.bytes, whole.writer.bytes);
  }
}

// A direct-colour row whose buffer is exactly its row minimum: the packer's
// margin never admits it, and an incompressible row with its count does not
// fit at all. Such rows still go out whole and in order.
TEST(EncodeRows, RowsLongerThanThePackersMarginStillGoOut) {
  EncoderSpec spec;
  spec.colourClass = kPictClassDirect;
  spec.width = 2000;
  spec.height = 4;
  spec.flags = PictFlagPixelsPlanar;  // stored as given
  Encoder e;
  ASSERT_EQ(StartEncoder(e, spec), PictStatus::kSuccess);
  ASSERT_EQ(e.block().ioBufferSize, 6047u);
  e.block().writeProc = RecordingWrite;
  writeSizes.clear();
  std::vector<uint8_t> rows = NoiseBytes(6000u * 4, 7);
  std::fill(rows.begin() + 6000, rows.begin() + 12000, 0x55);   // row 1 compresses
  std::fill(rows.begin() + 18000, rows.begin() + 18040, 0x66);  // row 3 a little
  ASSERT_EQ(EncodeRowsAndEnd(e, rows), PictStatus::kSuccess);
  std::vector<uint8_t> stored;
  ASSERT_EQ(ReadStoredRows(e.writer.bytes, 634, 6000, true, 4, stored), "");
  EXPECT_EQ(stored, rows);
  // Noise rows of 6047 packet bytes: the count goes out on its own.
  ASSERT_EQ(writeSizes.size(), 8u);
  EXPECT_EQ(writeSizes[1], 2u);
  EXPECT_EQ(writeSizes[2], 6047u);
  EXPECT_EQ(writeSizes[3], 2u + 2 * 47);  // 47 runs of 128 and one of 112
  for (uint32_t size : writeSizes) EXPECT_LE(size, 6047u);
}

// Gathered writes: the file is the same, every write but the last is whole
// 64 KiB pieces where the I/O buffer holds a piece and a row, and buffers
// smaller than that still write every row.
TEST(EncodeRows, GatheredWritesLeaveInWholePiecesAndMakeTheSameFile) {
  constexpr uint32_t kPiece = kPictWriteBlock;
  const struct {
    const char* name;
    int16_t colourClass, bits;
    uint16_t width, height;
    uint32_t ioSize, chunkRows;
    uint16_t flags;
    bool pieces;  // every write but the last a multiple of kPiece
  } cases[] = {
      {"8-bit noise, the plug-in's buffer", kPictClassIndexed, 8, 1000, 3000, 17 * kPiece, 65,
       PictFlagPixelsBGR, true},
      {"24-bit noise, a piece and one row", kPictClassDirect, 24, 4000, 40,
       kPiece + PictPackRoomPerRow(12000), 5, PictFlagPixelsBGR, true},
      {"24-bit noise, a piece and less than a row", kPictClassDirect, 24, 4000, 40, kPiece + 12000,
       5, PictFlagPixelsBGR, false},
      {"plain bilevel rows", kPictClassBilevel, 1, 56, 30000, 2 * kPiece, 1000, PictFlagPixelsBGR,
       true},
      {"a buffer under one piece", kPictClassIndexed, 8, 300, 1000, 8192, 7, PictFlagPixelsBGR,
       false},
      {"rows beyond the packer's margin", kPictClassDirect, 24, 2000, 30, 0, 3,
       PictFlagPixelsPlanar, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EncoderSpec spec;
    spec.colourClass = c.colourClass;
    spec.bitsPerPixel = c.bits;
    spec.width = c.width;
    spec.height = c.height;
    spec.ioSize = c.ioSize;
    spec.chunkRows = c.chunkRows;
    spec.flags = c.flags;
    std::vector<uint8_t> rows = NoiseBytes(size_t{StoredRowBytes(spec)} * c.height, 11);
    for (size_t i = 0; i + 40 < rows.size(); i += 997) std::fill_n(rows.begin() + i, 40, 0x5A);
    Encoder plain;
    ASSERT_EQ(StartEncoder(plain, spec), PictStatus::kSuccess);
    ASSERT_EQ(EncodeRowsAndEnd(plain, rows), PictStatus::kSuccess);

    spec.flags |= PictFlagWholeWrites;
    Encoder gathered;
    ASSERT_EQ(StartEncoder(gathered, spec), PictStatus::kSuccess);
    gathered.block().writeProc = RecordingWrite;
    writeSizes.clear();
    ASSERT_EQ(EncodeRowsAndEnd(gathered, rows), PictStatus::kSuccess);
    EXPECT_EQ(gathered.writer.bytes, plain.writer.bytes);
    if (c.pieces) {
      ASSERT_GE(writeSizes.size(), 2u);
      for (size_t k = 0; k + 1 < writeSizes.size(); ++k) EXPECT_EQ(writeSizes[k] % kPiece, 0u) << k;
    }
  }
}

// Gathering switched off part-way: the bytes held go out first.
TEST(EncodeRows, BytesHeldGoFirstWhenGatheringStops) {
  EncoderSpec spec;
  spec.width = 1000;
  spec.height = 200;
  spec.chunkRows = 100;
  spec.ioSize = 4 * kPictWriteBlock;
  const std::vector<uint8_t> rows = NoiseBytes(1000u * 200, 12);
  Encoder plain;
  ASSERT_EQ(StartEncoder(plain, spec), PictStatus::kSuccess);
  ASSERT_EQ(EncodeRowsAndEnd(plain, rows), PictStatus::kSuccess);
  spec.flags |= PictFlagWholeWrites;
  Encoder e;
  ASSERT_EQ(StartEncoder(e, spec), PictStatus::kSuccess);
  std::copy(rows.begin(), rows.begin() + 100000, e.rows.begin());
  e.block().rowCount = 100;
  ASSERT_EQ(PictEncodeRows(&e.block()), PictStatus::kSuccess);
  EXPECT_TRUE(e.writer.bytes.empty()) << "under one piece: all held";
  e.block().flags = PictFlagPixelsBGR;
  std::copy(rows.begin() + 100000, rows.end(), e.rows.begin());
  ASSERT_EQ(PictEncodeRows(&e.block()), PictStatus::kSuccess);
  ASSERT_EQ(PictEncodeEnd(&e.block()), PictStatus::kSuccess);
  EXPECT_EQ(e.writer.bytes, plain.writer.bytes);
}

// A gathered write that falls short fails the call that makes it (rows or
// end) and every later call; nothing follows the bytes it took.
TEST(EncodeRows, AShortGatheredWriteFailsAtOnce) {
  for (const uint32_t accepted : {0u, 100u, 2 * kPictWriteBlock + 5, 600000u}) {
    SCOPED_TRACE(accepted);
    EncoderSpec spec;
    spec.width = 1000;
    spec.height = 600;
    spec.chunkRows = 60;
    spec.ioSize = 4 * kPictWriteBlock;
    spec.flags |= PictFlagWholeWrites;
    const std::vector<uint8_t> rows = NoiseBytes(1000u * 600, 13);
    Encoder e;
    ASSERT_EQ(StartEncoder(e, spec), PictStatus::kSuccess);
    e.writer.failAfter = accepted;
    EXPECT_EQ(EncodeRowsAndEnd(e, rows), PictStatus::kDataFailure);
    EXPECT_EQ(e.writer.bytes.size(), accepted);
    const uint32_t calls = e.writer.calls;
    e.writer.failAfter = UINT32_MAX;
    EXPECT_EQ(PictEncodeRows(&e.block()), PictStatus::kDataFailure);
    EXPECT_EQ(PictEncodeEnd(&e.block()), PictStatus::kDataFailure);
    EXPECT_EQ(e.writer.calls, calls);
  }
}

TEST(EncodeRows, ShortWritesFail) {
  EncoderSpec spec;
  spec.width = 300;
  spec.height = 10;
  const std::vector<uint8_t> rows = NoiseBytes(3000, 8);
  {
    SCOPED_TRACE("header cut short");
    Encoder e;
    ASSERT_EQ(StartEncoder(e, spec), PictStatus::kSuccess);
    e.writer.failAfter = 100;
    e.block().rowCount = 10;
    std::copy(rows.begin(), rows.end(), e.rows.begin());
    EXPECT_EQ(PictEncodeRows(&e.block()), PictStatus::kDataFailure);
    // A picture without its header cannot be mended: later calls refuse.
    e.writer.failAfter = UINT32_MAX;
    e.writer.bytes.clear();
    std::copy(rows.begin(), rows.end(), e.rows.begin());
    EXPECT_EQ(PictEncodeRows(&e.block()), PictStatus::kDataFailure);
    EXPECT_EQ(PictEncodeEnd(&e.block()), PictStatus::kDataFailure);
    EXPECT_TRUE(e.writer.bytes.empty());
  }
  {
    SCOPED_TRACE("rows cut short");
    Encoder e;
    ASSERT_EQ(StartEncoder(e, spec), PictStatus::kSuccess);
    e.writer.failAfter = HeaderLength(spec) + 10;
    EXPECT_EQ(EncodeRowsAndEnd(e, rows), PictStatus::kDataFailure);
  }
  {
    SCOPED_TRACE("end cut short");
    Encoder e;
    ASSERT_EQ(StartEncoder(e, spec), PictStatus::kSuccess);
    e.writer.failAfter = HeaderLength(spec) + 10 * 305 + 1;
    EXPECT_EQ(EncodeRowsAndEnd(e, rows), PictStatus::kDataFailure);
  }
}

// Calls out of order answer with a status and write nothing: before a begin,
// after a begin that refused the palette, after a failed call, after the end.
TEST(EncodeRows, CallsOutOfOrderAreRefused) {
  const std::vector<uint8_t> row(300, 7);
  const struct {
    const char* name;
    void (*prepare)(Encoder&);
    PictStatus status;
  } cases[] = {
      {"never begun", [](Encoder& e) { std::fill(e.state.begin(), e.state.end(), uint8_t{0}); },
       PictStatus::kMissingArgument},
      {"begin refused the palette",
       [](Encoder& e) {
         e.block().paletteBuffer = nullptr;
         ASSERT_EQ(PictEncodeBegin(&e.block()), PictStatus::kBadPaletteBuffer);
       },
       PictStatus::kDataFailure},
      {"a write failed",
       [](Encoder& e) {
         e.writer.failAfter = 0;
         ASSERT_EQ(PictEncodeRows(&e.block()), PictStatus::kDataFailure);
         e.writer.failAfter = UINT32_MAX;
       },
       PictStatus::kDataFailure},
      {"header needs more room",
       [](Encoder& e) {
         const uint32_t size = e.block().ioBufferSize;
         e.block().ioBufferSize = 4095;
         ASSERT_EQ(PictEncodeRows(&e.block()), PictStatus::kDataFailure);
         e.block().ioBufferSize = size;
       },
       PictStatus::kDataFailure},
      {"after the end",
       [](Encoder& e) {
         ASSERT_EQ(PictEncodeRows(&e.block()), PictStatus::kSuccess);
         ASSERT_EQ(PictEncodeEnd(&e.block()), PictStatus::kSuccess);
       },
       PictStatus::kMissingArgument},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EncoderSpec spec;
    spec.width = 300;
    spec.ioAtLeast = 8192;
    Encoder e;
    ASSERT_EQ(StartEncoder(e, spec), PictStatus::kSuccess);
    std::copy(row.begin(), row.end(), e.rows.begin());
    e.block().rowCount = 1;
    c.prepare(e);
    e.writer.bytes.clear();
    e.writer.calls = 0;
    std::copy(row.begin(), row.end(), e.rows.begin());
    EXPECT_EQ(PictEncodeRows(&e.block()), c.status);
    EXPECT_EQ(PictEncodeEnd(&e.block()), c.status);
    EXPECT_EQ(e.writer.calls, 0u);
    // A begin starts the picture over.
    e.block().paletteBuffer = e.palette.data();
    ASSERT_EQ(PictEncodeBegin(&e.block()), PictStatus::kSuccess);
    EXPECT_EQ(PictEncodeRows(&e.block()), PictStatus::kSuccess);
    EXPECT_EQ(PictEncodeEnd(&e.block()), PictStatus::kSuccess);
    // The header, the row's count and three runs (128, 128, 44), the end.
    EXPECT_EQ(e.writer.bytes.size(), HeaderLength(spec) + 2 + 6 + 2);
  }
}

TEST(EncodeRows, HeaderNeedsA4096ByteIoBuffer) {
  EncoderSpec spec;
  spec.width = 10;
  spec.ioSize = 4095;
  Encoder e;
  ASSERT_EQ(StartEncoder(e, spec), PictStatus::kSuccess);
  e.block().rowCount = 1;
  EXPECT_EQ(PictEncodeRows(&e.block()), PictStatus::kDataFailure);
  EXPECT_TRUE(e.writer.bytes.empty());
}

}  // namespace
