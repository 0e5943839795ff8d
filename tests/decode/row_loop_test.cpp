#include "pict/decode/row_loop.h"

#include <gtest/gtest.h>

#include "pict/decode/decode_open.h"
#include "tests/decode/decode_driver.h"
#include "tests/support/fixtures.h"
#include "tests/support/pict_builder.h"

namespace {

// The plug-in's sequence up to PictDecodeBegin, with buffer sizes of the
// test's choosing.
struct Session {
  Bytes file;
  MemoryReader reader;
  Bytes io, state, palette, rows;
  PictCodecBlock& block() { return reader.block; }
};

void Begin(Session& s, const Bytes& file, uint32_t rowsInBuffer, uint16_t flags = 8,
           uint32_t ioSize = 65535, bool inMemory = false) {
  s.file = file;
  InitReader(s.reader, s.file);
  PictCodecBlock& b = s.block();
  if (inMemory) {
    b.inputBytes = s.file.data();
    b.inputSize = static_cast<uint32_t>(s.file.size());
  }
  PictDecodeQuerySizes(&b);
  s.io.assign(b.ioBufferSize, 0);
  s.state.assign(b.stateSize, 0);
  s.palette.assign(b.paletteSize, 0);
  b.ioBuffer = s.io.data();
  b.stateBuffer = s.state.data();
  b.paletteBuffer = s.palette.data();
  ASSERT_EQ(PictDecodeOpen(&b), PictStatus::kSuccess);
  if (b.ioBufferSize < ioSize) b.ioBufferSize = ioSize;
  s.io.resize(b.ioBufferSize);
  b.ioBuffer = s.io.data();
  s.state.resize(b.stateSize);
  b.stateBuffer = s.state.data();
  s.rows.assign(static_cast<size_t>(rowsInBuffer) * b.rowBytes, 0);
  b.rowBuffer = s.rows.data();
  b.rowBufferSize = static_cast<uint32_t>(s.rows.size());
  b.flags = flags;
  s.reader.position = 0;
  s.reader.requests.clear();
  ASSERT_EQ(PictDecodeBegin(&b), PictStatus::kSuccess);
}

// Every row of one pass, in order.
Bytes AllRows(Session& s) {
  PictCodecBlock& b = s.block();
  Bytes out;
  uint32_t rows = 0;
  while (rows < b.height) {
    if (PictDecodeRows(&b) != PictStatus::kSuccess || b.rowCount == 0) return {};
    out.insert(out.end(), s.rows.begin(), s.rows.begin() + b.rowCount * b.rowBytes);
    rows += b.rowCount;
  }
  return out;
}

// A second begin on one open (the input put back at its start) reads the
// picture again from its first row, after a whole pass (and a call past its
// end) or part of one.
TEST(RowLoop, SecondBeginReadsThePictureAgain) {
  PictureSpec direct;
  direct.kind = PictureSpec::kDirect32;
  direct.width = 40;
  direct.height = 30;
  for (const Bytes& file : {ReadFileBytes(FixturePath("legacy/bands-i8-34x29.pct")),
                            ReadFileBytes(FixturePath("legacy/ops-bandsd32-38x24.pct")),
                            BuildPicture(direct, PatternRows(direct, 2))}) {
    Session s;
    Begin(s, file, 4);
    const Bytes first = AllRows(s);
    ASSERT_FALSE(first.empty());
    // A call after the last row has nothing to give and spoils nothing.
    EXPECT_EQ(PictDecodeRows(&s.block()), PictStatus::kDataFailure);
    EXPECT_EQ(s.block().rowCount, 0);
    for (const bool partly : {false, true}) {
      SCOPED_TRACE(partly ? "after part of a pass" : "after a whole pass");
      if (partly) {
        s.reader.position = 0;
        ASSERT_EQ(PictDecodeBegin(&s.block()), PictStatus::kSuccess);
        ASSERT_EQ(PictDecodeRows(&s.block()), PictStatus::kSuccess);
      }
      s.reader.position = 0;
      ASSERT_EQ(PictDecodeBegin(&s.block()), PictStatus::kSuccess);
      EXPECT_EQ(AllRows(s), first);
    }
  }
}

// The whole file handed over in memory: the open and the rows read it in
// place, never through the read procedure, and make the same rows; bands
// are walked there too. A pass whose input is taken away or cut short
// fails rather than reading past it.
TEST(RowLoop, RowsReadInPlace) {
  for (const char* name : {"legacy/bands-i8-34x29.pct", "legacy/ops-bandsd32-38x24.pct",
                           "legacy/short-d16-2x6.pct", "legacy/v1-bits98-56x22.pct"}) {
    SCOPED_TRACE(name);
    const Bytes file = ReadFileBytes(FixturePath(name));
    Session read;
    Begin(read, file, 3);
    const Bytes want = AllRows(read);
    ASSERT_FALSE(want.empty());

    Session held;
    Begin(held, file, 3, 8, 65535, true);
    EXPECT_EQ(AllRows(held), want);
    EXPECT_EQ(held.reader.calls, 0u);

    PictCodecBlock& b = held.block();
    const uint32_t header = DecodeState(&b)->headerLength;
    ASSERT_EQ(PictDecodeBegin(&b), PictStatus::kSuccess);
    b.inputSize = header + 1;
    EXPECT_EQ(PictDecodeRows(&b), PictStatus::kDataFailure);
    EXPECT_EQ(PictDecodeReason(&b), PictReason::kTruncated);

    Session gone;
    Begin(gone, file, 3, 8, 65535, true);
    ASSERT_EQ(PictDecodeRows(&gone.block()), PictStatus::kSuccess);
    gone.block().inputBytes = nullptr;
    EXPECT_EQ(PictDecodeRows(&gone.block()), PictStatus::kDataFailure);
  }
}

TEST(RowLoop, BeginChecksInOrder) {
  EXPECT_EQ(PictDecodeBegin(nullptr), PictStatus::kMissingArgument);
  EXPECT_EQ(PictDecodeEnd(nullptr), PictStatus::kSuccess);
  Bytes row(100), io(101), state(sizeof(PictDecodeState));
  const auto valid = [&]() {
    PictCodecBlock b{};
    b.rowBuffer = row.data();
    b.rowBufferSize = 100;
    b.ioBuffer = io.data();
    b.ioBufferSize = 101;
    b.stateBuffer = state.data();
    b.stateSize = sizeof(PictDecodeState);
    b.width = 1;
    b.height = 1;
    b.rowBytes = 100;
    b.colourClass = 2;
    return b;
  };
  reinterpret_cast<PictDecodeState*>(state.data())->phase = PictPhase::kOpened;
  const struct {
    const char* name;
    void (*spoil)(PictCodecBlock&);
    PictStatus want;
  } cases[] = {
      {"valid", [](PictCodecBlock&) {}, PictStatus::kSuccess},
      {"no row buffer", [](PictCodecBlock& b) { b.rowBuffer = nullptr, b.rowBufferSize = 0; },
       PictStatus::kNullBuffer},
      {"row buffer size 0", [](PictCodecBlock& b) { b.rowBufferSize = 0, b.ioBuffer = nullptr; },
       PictStatus::kMissingArgument},
      {"no I/O nor state buffer",
       [](PictCodecBlock& b) { b.ioBuffer = nullptr, b.stateBuffer = nullptr; },
       PictStatus::kNullBuffer},
      {"I/O size 0", [](PictCodecBlock& b) { b.ioBufferSize = 0, b.stateBuffer = nullptr; },
       PictStatus::kMissingArgument},
      {"no state", [](PictCodecBlock& b) { b.stateBuffer = nullptr; }, PictStatus::kNullBuffer},
      {"state too small", [](PictCodecBlock& b) { b.stateSize = 4, b.width = 0; },
       PictStatus::kMissingArgument},
      {"width and height 0", [](PictCodecBlock& b) { b.width = 0, b.height = 0; },
       PictStatus::kZeroWidth},
      {"height 0", [](PictCodecBlock& b) { b.height = 0; }, PictStatus::kMissingArgument},
      {"row bytes 0", [](PictCodecBlock& b) { b.rowBytes = 0; }, PictStatus::kMissingArgument},
      {"I/O below the row minimum",
       [](PictCodecBlock& b) { b.ioBufferSize = 100, b.colourClass = 0; },
       PictStatus::kIoBufferTooSmall},
      {"128-byte rows need 129", [](PictCodecBlock& b) { b.rowBytes = 128, b.ioBufferSize = 129; },
       PictStatus::kSuccess},
      {"129-byte rows need 131", [](PictCodecBlock& b) { b.rowBytes = 129, b.ioBufferSize = 130; },
       PictStatus::kIoBufferTooSmall},
      {"colour class 4", [](PictCodecBlock& b) { b.colourClass = 4; }, PictStatus::kBadColourClass},
  };
  for (const auto& c : cases) {
    PictCodecBlock block = valid();
    c.spoil(block);
    EXPECT_EQ(PictDecodeBegin(&block), c.want) << c.name;
  }
}

// A pass that was never opened or begun, or whose open or rows failed,
// refuses every later call without reading.
TEST(RowLoop, CallsOutOfOrderAreRefused) {
  const Bytes good = Direct32Picture(8, 2);
  Bytes cut = good;
  cut.resize(cut.size() - 20);
  Bytes notPict = good;
  notPict[512 + 10] = 0x7F;  // the version opcode is gone
  const struct {
    const char* name;
    Bytes file;
    bool open, begin, readAll;
    PictStatus begun, rows;
  } cases[] = {
      {"never opened", good, false, false, false, PictStatus::kMissingArgument,
       PictStatus::kMissingArgument},
      {"open failed", notPict, true, false, false, PictStatus::kDataFailure,
       PictStatus::kDataFailure},
      {"opened, not begun", good, true, false, false, PictStatus::kSuccess,
       PictStatus::kMissingArgument},
      {"rows failed", good, true, true, true, PictStatus::kDataFailure, PictStatus::kDataFailure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryReader reader;
    InitReader(reader, c.file);
    PictCodecBlock& b = reader.block;
    ASSERT_EQ(PictDecodeQuerySizes(&b), PictStatus::kSuccess);
    Bytes io(65535), state(b.stateSize + 64, 0xA5), palette(768), rows(64);
    b.ioBuffer = io.data();
    b.stateBuffer = state.data();
    b.stateSize = static_cast<uint32_t>(state.size());
    b.paletteBuffer = palette.data();
    if (c.open) {
      const bool opens = c.begun != PictStatus::kDataFailure || c.begin;
      ASSERT_EQ(PictDecodeOpen(&b), opens ? PictStatus::kSuccess : PictStatus::kDataFailure);
    }
    // What a caller sets for the rows, valid whatever the open said.
    b.ioBufferSize = 65535;
    b.rowBuffer = rows.data();
    b.rowBufferSize = 64;
    b.width = 8;
    b.height = 2;
    b.rowBytes = 24;
    b.colourClass = kPictClassDirect;
    reader.position = 0;
    // The file is cut after the open: the rows run into its end.
    if (c.readAll) reader.length = static_cast<uint32_t>(cut.size());
    if (c.begin) {
      ASSERT_EQ(PictDecodeBegin(&b), PictStatus::kSuccess);
      PictStatus status = PictStatus::kSuccess;
      while (c.readAll && status == PictStatus::kSuccess) status = PictDecodeRows(&b);
      ASSERT_EQ(status, PictStatus::kDataFailure);
    }
    reader.requests.clear();
    b.rowCount = 9;
    EXPECT_EQ(PictDecodeRows(&b), c.rows);
    EXPECT_EQ(b.rowCount, 0);
    if (!c.begin) {
      EXPECT_EQ(PictDecodeBegin(&b), c.begun);
    }
    if (c.begun != PictStatus::kSuccess) {
      EXPECT_EQ(PictDecodeRows(&b), c.rows);
    }
    EXPECT_TRUE(reader.requests.empty()) << "a refused call read";
  }
}

TEST(RowLoop, RowsChecksInOrder) {
  Session s;
  Begin(s, Direct32Picture(8, 2), 1);
  const struct {
    const char* name;
    void (*spoil)(PictCodecBlock&);
    PictStatus want;
  } cases[] = {
      {"no state", [](PictCodecBlock& b) { b.stateBuffer = nullptr; },
       PictStatus::kMissingArgument},
      {"no read procedure", [](PictCodecBlock& b) { b.readProc = nullptr; },
       PictStatus::kMissingArgument},
      {"no I/O buffer", [](PictCodecBlock& b) { b.ioBuffer = nullptr; },
       PictStatus::kMissingArgument},
      {"no row buffer", [](PictCodecBlock& b) { b.rowBuffer = nullptr, b.ioBufferSize = 1; },
       PictStatus::kMissingArgument},
      {"I/O below the row minimum", [](PictCodecBlock& b) { b.ioBufferSize = 24; },
       PictStatus::kIoBufferTooSmall},
      // The direct picture's scratch row follows the state record.
      {"state without the scratch row",
       [](PictCodecBlock& b) { b.stateSize = sizeof(PictDecodeState) + 23; },
       PictStatus::kMissingArgument},
  };
  EXPECT_EQ(PictDecodeRows(nullptr), PictStatus::kMissingArgument);
  for (const auto& c : cases) {
    PictCodecBlock block = s.block();
    c.spoil(block);
    EXPECT_EQ(PictDecodeRows(&block), c.want) << c.name;
  }
  EXPECT_TRUE(s.reader.requests.empty()) << "read before the checks";
}

TEST(RowLoop, HeaderSkipReadsExactlyTheHeader) {
  // 634 bytes of the usual opcodes, a comment of 6 + 4360: 5000 in all.
  Session s;
  Begin(s, Direct32Picture(8, 3, {4360}), 3, 8, 4096);
  ASSERT_EQ(DecodeState(&s.block())->headerLength, 5000u);
  ASSERT_EQ(PictDecodeRows(&s.block()), PictStatus::kSuccess);
  ASSERT_GE(s.reader.requests.size(), 3u);
  EXPECT_EQ(s.reader.requests[0], 4096u);
  EXPECT_EQ(s.reader.requests[1], 904u);
  EXPECT_EQ(s.reader.requests[2], 4096u);  // the first refill
  EXPECT_EQ(s.block().rowCount, 3);
}

TEST(RowLoop, AfterTheLastRowEveryCallFails) {
  Session s;
  Begin(s, Direct32Picture(8, 3), 2);
  ASSERT_EQ(PictDecodeRows(&s.block()), PictStatus::kSuccess);
  EXPECT_EQ(s.block().rowCount, 2);
  ASSERT_EQ(PictDecodeRows(&s.block()), PictStatus::kSuccess);
  EXPECT_EQ(s.block().rowCount, 1);  // never more rows than the picture has left
  for (int i = 0; i < 2; ++i) {
    s.block().rowCount = 9;
    EXPECT_EQ(PictDecodeRows(&s.block()), PictStatus::kDataFailure);
    EXPECT_EQ(s.block().rowCount, 0);
  }
}

TEST(RowLoop, PlainRowsStopAtThePicturesHeight) {
  PictureBuilder bitmap;
  bitmap.Header(72, 0, 0, 5, 16).Word(0x0090).Word(2).Rect(0, 0, 5, 16).SourceDestMode(5, 16);
  for (uint8_t i = 0; i < 10; ++i) bitmap.bytes.push_back(i);
  Session s;
  Begin(s, bitmap.End().bytes, 4);
  ASSERT_EQ(PictDecodeRows(&s.block()), PictStatus::kSuccess);
  EXPECT_EQ(s.block().rowCount, 4);
  ASSERT_EQ(PictDecodeRows(&s.block()), PictStatus::kSuccess);
  EXPECT_EQ(s.block().rowCount, 1);
  EXPECT_EQ(Bytes(s.rows.begin(), s.rows.begin() + 2), Bytes({8, 9}));
  EXPECT_EQ(PictDecodeRows(&s.block()), PictStatus::kDataFailure);
}

TEST(RowLoop, SixteenBitRowsAreWidened) {
  const int width = 10;
  const int height = 100;
  PictureBuilder picture;
  picture.Header(72, 0, 0, height, width).Word(0x009A).Long(0).Word(0x8000 | 2 * width);
  picture.PixMap(height, width, 16, 16, 3, 5).SourceDestMode(height, width);
  for (int y = 0; y < height; ++y) {
    std::vector<uint16_t> row(width);
    for (int x = 0; x < width; ++x) row[x] = static_cast<uint16_t>((x << 10) | (y % 32));
    picture.PackedRow(PackBits16(row), false);
  }
  Session s;
  Begin(s, picture.End().bytes, 34);
  EXPECT_EQ(s.block().rowBytes, 30u);
  std::vector<uint16_t> counts;
  PictStatus status;
  while ((status = PictDecodeRows(&s.block())) == PictStatus::kSuccess) {
    counts.push_back(s.block().rowCount);
    ASSERT_LT(counts.size(), 5u);
  }
  EXPECT_EQ(status, PictStatus::kDataFailure);
  EXPECT_EQ(counts, std::vector<uint16_t>({34, 34, 32}));
  // Row 99 of the last call (its 32nd), pixel 3: blue, green, red whatever
  // the flags' order.
  const uint8_t* pixel = &s.rows[31 * 30 + 3 * 3];
  EXPECT_EQ(pixel[0], (99 % 32) << 3);
  EXPECT_EQ(pixel[1], 0);
  EXPECT_EQ(pixel[2], 3 << 3);
}

TEST(RowLoop, DirectRowLayoutFollowsTheFlags) {
  const struct {
    uint16_t flags;
    Bytes want;  // pixel 0 and 1 of row 0 of a 2-pixel picture
  } cases[] = {
      {0,
       {TestComponent(0, 0, 0), TestComponent(0, 0, 1), TestComponent(0, 0, 2),
        TestComponent(1, 0, 0), TestComponent(1, 0, 1), TestComponent(1, 0, 2)}},
      {8,
       {TestComponent(0, 0, 2), TestComponent(0, 0, 1), TestComponent(0, 0, 0),
        TestComponent(1, 0, 2), TestComponent(1, 0, 1), TestComponent(1, 0, 0)}},
      {4,
       {TestComponent(0, 0, 0), TestComponent(1, 0, 0), TestComponent(0, 0, 1),
        TestComponent(1, 0, 1), TestComponent(0, 0, 2), TestComponent(1, 0, 2)}},
      {12,
       {TestComponent(0, 0, 2), TestComponent(1, 0, 2), TestComponent(0, 0, 1),
        TestComponent(1, 0, 1), TestComponent(0, 0, 0), TestComponent(1, 0, 0)}},
  };
  for (const auto& c : cases) {
    Session s;
    Begin(s, Direct32Picture(2, 1), 1, c.flags);
    ASSERT_EQ(PictDecodeRows(&s.block()), PictStatus::kSuccess) << c.flags;
    EXPECT_EQ(s.rows, c.want) << "flags " << c.flags;
  }
}

// Cut anywhere in the pixel data, a picture is refused at the open, which
// walks it all. Cut after the open (the file changed since), the pass ends
// with 5 after a bounded number of calls; whole rows before the cut are
// delivered.
TEST(RowLoop, TruncatedPixelData) {
  const Bytes full = Direct32Picture(37, 6);
  const Bytes indexed = Indexed8Picture(37, 6);
  for (const Bytes* file : {&full, &indexed}) {
    const uint32_t start = DecodePicture(*file).headerLength;
    const uint32_t end = static_cast<uint32_t>(file->size()) - 2;  // before 00 FF
    for (uint32_t cut = start; cut <= end; ++cut) {
      SCOPED_TRACE(cut);
      const Bytes shorter(file->begin(), file->begin() + cut);
      const DecodeResult opened = DecodePicture(shorter);
      EXPECT_EQ(opened.openStatus, PictStatus::kDataFailure);
      EXPECT_EQ(opened.reason, PictReason::kTruncated);
      for (const uint32_t rowsInBuffer : {1u, 4u}) {
        Session s;
        Begin(s, *file, rowsInBuffer);
        s.reader.length = cut;
        uint32_t rows = 0;
        int calls = 0;
        PictStatus status = PictStatus::kSuccess;
        while ((status = PictDecodeRows(&s.block())) == PictStatus::kSuccess) {
          rows += s.block().rowCount;
          ASSERT_LT(++calls, 7);
        }
        EXPECT_EQ(rows == 6, cut == end) << "rows " << rows;
        if (rows < 6) {
          EXPECT_EQ(PictDecodeReason(&s.block()), PictReason::kTruncated);
        }
      }
    }
  }
}

}  // namespace
