// kelReadHeader and kelReadPalette: the host's header, the palette the
// plug-in creates, the buffers left held, and failures that hold nothing.
#include <gtest/gtest.h>

#include "pict/decode/decode_open.h"
#include "tests/plugin/read_linked.h"
#include "tests/support/image_compare.h"
#include "tests/support/quicktime_builder.h"

namespace {

// A picture whose pixels are a QuickTime image in a codec we do not read.
std::vector<uint8_t> RlePicture() {
  QuickTimeSpec spec;
  spec.codec = 0x726C6520;  // 'rle '
  spec.width = 37;
  spec.height = 23;
  spec.data = std::vector<uint8_t>(100, 0x11);
  return BuildQuickTimePicture(spec, 37, 23);
}

const ReadEntries kEntries = LinkedReadEntries();
KelPalette const kHostsPalette = reinterpret_cast<KelPalette>(uintptr_t{0x5A5A0});

struct HeaderCase {
  const char* name;
  PictureSpec spec;
  int16_t typeCode;
  int16_t bitsPerPixel;
  int32_t rowStride;
  uint32_t paletteEntries;  // 0: none, the header's palette set to null
};

TEST(ReadHeader, DescribesEachKindOfPictureForTheHost) {
  const HeaderCase cases[] = {
      {"direct, width 10", Direct(10, 3), 1, 24, 32, 0},
      {"8-bit, width 10", Indexed(10, 3, 8), 3, 8, 12, 256},
      {"4-bit, width 10", Indexed(10, 3, 4), 2, 4, 8, 16},
      {"2-bit, width 10: handed over as 4-bit", Indexed(10, 3, 2), 2, 4, 8, 16},
      {"bilevel, width 10", Bitmap(10, 3), 0, 1, 4, 2},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    PictureSpec spec = c.spec;
    spec.resolution = 150;
    TempPicture picture("header.pct", spec);
    const PlatFile file = HostOpenFile(picture.path().c_str());
    ImageHeader header{};
    header.palette = kHostsPalette;
    ASSERT_EQ(kelReadHeader(file, &header, 1), 1);
    EXPECT_EQ(header.typeCode, c.typeCode);
    EXPECT_EQ(header.bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(header.rowStride, c.rowStride);
    EXPECT_EQ(header.width, 10);
    EXPECT_EQ(header.height, 3);
    EXPECT_EQ(header.xResolution, 150u);
    EXPECT_EQ(header.yResolution, 150u);
    EXPECT_EQ(header.readerTag, 6);
    EXPECT_EQ(HostSeekFile(file, 0, 1), 0) << "the file is left at its start";
    // Held for the pixel read that follows; no row buffer yet.
    EXPECT_NE(pluginSession.ioHandle, nullptr);
    EXPECT_NE(pluginSession.stateHandle, nullptr);
    EXPECT_NE(pluginSession.paletteHandle, nullptr);
    EXPECT_EQ(pluginSession.rowBufferHandle, nullptr);
    if (c.paletteEntries == 0) {
      EXPECT_EQ(header.palette, nullptr);
    } else {
      ASSERT_NE(header.palette, nullptr);
      ASSERT_NE(header.palette, kHostsPalette);
      std::vector<PlatPaletteEntry> entries(HostPaletteEntryCount(header.palette));
      ASSERT_EQ(entries.size(), c.paletteEntries);
      HostGetPaletteEntries(header.palette, 0, c.paletteEntries, entries.data());
      for (uint32_t i = 0; i < c.paletteEntries; ++i) {
        uint8_t want[3] = {0, 0, 0};  // entries the table does not give are black
        if (spec.kind == PictureSpec::kBitmap) {
          want[0] = want[1] = want[2] = i == 0 ? 255 : 0;  // white, then black
        } else if (3 * i < spec.colours.size()) {
          for (int k = 0; k < 3; ++k) want[k] = spec.colours[3 * i + k];
        }
        EXPECT_EQ(entries[i].red, want[0]) << "entry " << i;
        EXPECT_EQ(entries[i].green, want[1]) << "entry " << i;
        EXPECT_EQ(entries[i].blue, want[2]) << "entry " << i;
        EXPECT_EQ(entries[i].flags, 0) << "entry " << i;
      }
      EXPECT_TRUE(HostDeletePalette(header.palette));
    }
    HostCloseFile(file);
  }
  ReleaseSessionBuffers();
}

TEST(ReadHeader, WithoutThePaletteFlagLeavesTheHostsPalette) {
  TempPicture picture("header.pct", Indexed(10, 3, 8));
  const int64_t palettes = HostLivePalettes();
  const PlatFile file = HostOpenFile(picture.path().c_str());
  ImageHeader header{};
  header.palette = kHostsPalette;
  EXPECT_EQ(kelReadHeader(file, &header, 0), 1);
  EXPECT_EQ(header.palette, kHostsPalette);
  EXPECT_EQ(HostLivePalettes(), palettes);
  HostCloseFile(file);
  ReleaseSessionBuffers();
}

TEST(ReadHeader, NoFileOrNoHeaderChangesNothing) {
  TempPicture picture("header.pct", Indexed(4, 2, 8));
  const PlatFile file = HostOpenFile(picture.path().c_str());
  ImageHeader header{};
  ASSERT_EQ(kelReadHeader(file, &header, 0), 1);
  const PlatMemory io = pluginSession.ioHandle;
  EXPECT_EQ(kelReadHeader(kPlatNoFile, &header, 0), 0);
  EXPECT_EQ(pluginSession.readHandle, file);
  EXPECT_EQ(kelReadHeader(file, nullptr, 0), 0);
  EXPECT_EQ(pluginSession.ioHandle, io) << "a null header releases nothing";
  HostCloseFile(file);
  ReleaseSessionBuffers();
}

// Files that are no picture we can read: each fails with nothing held and no
// palette made, also after a successful header read had left buffers held.
TEST(ReadHeader, RefusedFilesHoldNothing) {
  TempPicture good("good.pct", Indexed(6, 4, 8));
  // Version-1 opcodes that run into the end of the file.
  std::vector<uint8_t> versionOne(good.bytes.begin(), good.bytes.begin() + 522);
  versionOne.insert(versionOne.end(), {0x11, 0x01, 0x00, 0x00, 0xA0, 0x00});
  // A comment whose length runs past the end of the file, inside and past
  // the first 4096 bytes.
  PictureSpec longComment = Indexed(6, 4, 8);
  longComment.comments = {20000};
  const std::vector<uint8_t> commented = BuildPicture(longComment, PatternRows(longComment, 1));
  // An indexed pixel map of 1 bit whose pixel size word is not 1: a depth
  // the host has no type for.
  TempPicture oneBit("one-bit.pct", Indexed(8, 2, 1));
  std::vector<uint8_t> noHostType = oneBit.bytes;
  const size_t pixelSizeWord = 552 + 2 + 28;  // header, opcode, pixel map field
  ASSERT_EQ(noHostType[pixelSizeWord + 1], 1);
  noHostType[pixelSizeWord] = 0x01;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool noHostType = false;
  };
  const Case cases[] = {
      {"text", std::vector<uint8_t>(2000, 'x')},
      {"empty", {}},
      {"shorter than a header", std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + 523)},
      {"version 1 cut short", versionOne},
      {"comment cut at 3000", std::vector<uint8_t>(commented.begin(), commented.begin() + 3000)},
      {"comment cut at 9000", std::vector<uint8_t>(commented.begin(), commented.begin() + 9000)},
      {"cut in the colour table",
       std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + 700)},
      {"pixels in a QuickTime codec we do not read", RlePicture()},
      {"indexed depth without a host type", noHostType, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile bad("bad.pct");
    ASSERT_TRUE(WriteFileBytes(bad.path, c.bytes));
    const int64_t blocks = HostLiveMemoryBlocks();
    const int64_t palettes = HostLivePalettes();
    const PlatFile goodFile = HostOpenFile(good.path().c_str());
    ImageHeader header{};
    ASSERT_EQ(kelReadHeader(goodFile, &header, 0), 1);
    HostCloseFile(goodFile);

    const PlatFile file = HostOpenFile(bad.c_str());
    EXPECT_EQ(kelReadHeader(file, &header, 1), 0);
    EXPECT_TRUE(SessionHoldsNoBuffer());
    if (c.noHostType) {
      EXPECT_EQ(pluginSession.hostBitsPerPixel, 0);
    }
    EXPECT_EQ(HostLiveMemoryBlocks(), blocks);
    EXPECT_EQ(HostLivePalettes(), palettes);
    HostCloseFile(file);
  }
}

// Every allocation the header read makes may fail: the read then fails
// holding nothing; once they all succeed it reads.
TEST(ReadHeader, AnyFailedAllocationLeavesNothingHeld) {
  if (!HostFailMemoryAfter(-1)) GTEST_SKIP() << "the system's allocations cannot be made to fail";
  for (const PictureSpec& spec : {Indexed(40, 3, 8), Direct(40, 3)}) {
    TempPicture picture("header.pct", spec);
    bool failed = false;
    for (int32_t successes = 0;; ++successes) {
      SCOPED_TRACE(successes);
      ASSERT_LT(successes, 16) << "never succeeds";
      const int64_t blocks = HostLiveMemoryBlocks();
      const int64_t palettes = HostLivePalettes();
      const PlatFile file = HostOpenFile(picture.path().c_str());
      ImageHeader header{};
      HostFailMemoryAfter(successes);
      const int32_t result = kelReadHeader(file, &header, 1);
      HostFailMemoryAfter(-1);
      HostCloseFile(file);
      if (result == 1) {
        if (header.palette != nullptr) HostDeletePalette(header.palette);
        ReleaseSessionBuffers();
        break;
      }
      failed = true;
      EXPECT_TRUE(SessionHoldsNoBuffer());
      EXPECT_EQ(HostLiveMemoryBlocks(), blocks);
      EXPECT_EQ(HostLivePalettes(), palettes);
    }
    EXPECT_TRUE(failed);
  }
}

// kelReadPalette yields nothing and takes the header read's buffers back,
// so the pixel read after it fails.
TEST(ReadHeader, ReadPaletteThenPixelReadFails) {
  TempPicture picture("header.pct", Indexed(8, 4, 8));
  const PlatFile file = HostOpenFile(picture.path().c_str());
  ImageHeader header{};
  ASSERT_EQ(kelReadHeader(file, &header, 0), 1);
  EXPECT_EQ(kelReadPalette(kPlatNoFile), 0);
  EXPECT_NE(pluginSession.ioHandle, nullptr) << "no file: nothing changed";
  EXPECT_EQ(kelReadPalette(file), 0);
  EXPECT_TRUE(SessionHoldsNoBuffer());
  std::vector<uint8_t> storage(8 * 4, 0xEE);
  TransferDesc transfer{};
  transfer.buffer = storage.data();
  EXPECT_EQ(kelReadImg(file, &transfer), 0);
  EXPECT_EQ(storage, std::vector<uint8_t>(8 * 4, 0xEE));
  EXPECT_TRUE(SessionHoldsNoBuffer());
  HostCloseFile(file);
}

// Long comments before the pixel data: the header is read on past the first
// I/O buffer and the row loop starts exactly at the first pixel byte.
TEST(ReadHeader, PixelDataPastTheFirstBuffersReadsExactly) {
  struct Case {
    PictureSpec spec;
    uint32_t pixelOffset;
  };
  PictureSpec direct = Direct(23, 5);
  PictureSpec directOdd = direct;
  directOdd.regionBytes = 11;  // an odd mask region puts the pixels at odd offsets
  const PictureSpec indexed = Indexed(23, 5, 8);
  const Case cases[] = {
      {indexed, 4094},   {indexed, 4096},   {indexed, 4098},    {indexed, 8194},
      {indexed, 70000},  {directOdd, 4095}, {direct, 4096},     {directOdd, 4097},
      {directOdd, 8193}, {direct, 70000},   {directOdd, 70001},
  };
  for (const Case& c : cases) {
    PictureSpec spec = c.spec;
    SCOPED_TRACE(testing::Message() << (spec.kind == PictureSpec::kDirect32 ? "24-bit" : "8-bit")
                                    << ", pixels at " << c.pixelOffset);
    ASSERT_TRUE(PlacePixelDataAt(spec, c.pixelOffset));
    TempPicture picture("long-header.pct", spec);
    const PlatFile file = HostOpenFile(picture.path().c_str());
    ImageHeader header{};
    ASSERT_EQ(kelReadHeader(file, &header, 0), 1);
    EXPECT_EQ(DecodeState(&pluginSession.decoderBlock)->headerLength, c.pixelOffset);
    HostCloseFile(file);
    for (const Storage storage : {Storage::kAddress, Storage::kFile}) {
      SCOPED_TRACE(StorageName(storage));
      ReadRequest request;
      request.storage = storage;
      const HostImage image = ReadThroughHandle(kEntries, picture.path(), request);
      ASSERT_EQ(image.readResult, 1);
      EXPECT_TRUE(SameImage(HostRows(image), picture.image()));
      EXPECT_TRUE(SessionHoldsNoBuffer());
    }
  }
}

// Stored rows longer than the width needs are cut to the host's row: the
// rows land at rowStride, in storage of exactly rowStride x height bytes,
// with the file's padding bytes replaced by zeros.
TEST(ReadHeader, LongerStoredRowsAreCutToTheHostsStride) {
  PictureSpec indexed = Indexed(5, 4, 8);
  indexed.rowBytes = 16;
  PictureSpec bitmap = Bitmap(10, 4);
  bitmap.rowBytes = 8;
  PictureSpec fourBit = Indexed(9, 4, 4);
  fourBit.rowBytes = 12;
  for (const PictureSpec& spec : {indexed, bitmap, fourBit}) {
    SCOPED_TRACE(testing::Message() << "width " << spec.width << ", stored " << spec.rowBytes);
    TempPicture picture("long-rows.pct", spec);
    for (const Storage storage : kAllStorages) {
      SCOPED_TRACE(StorageName(storage));
      ReadRequest request;
      request.storage = storage;
      const HostImage image = ReadThroughHandle(kEntries, picture.path(), request);
      ASSERT_EQ(image.readResult, 1);
      EXPECT_EQ(image.storage.size(),
                static_cast<size_t>(image.header.rowStride) * image.header.height);
      EXPECT_TRUE(SameImage(HostRows(image), picture.image()));
      EXPECT_TRUE(RowPaddingIsZero(image));
    }
  }
}

}  // namespace
