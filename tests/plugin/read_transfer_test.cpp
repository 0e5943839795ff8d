// The pixel read: where rows land, how the decoder is fed, progress and
// stop, and failures of the host's storage.
#include "plugin/read_transfer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/plugin/read_linked.h"
#include "tests/support/image_compare.h"

namespace {

const ReadEntries kEntries = LinkedReadEntries();

struct Call {
  int32_t minimum, maximum, position;
  bool operator==(const Call& o) const {
    return minimum == o.minimum && maximum == o.maximum && position == o.position;
  }
};
std::vector<Call> calls;
int32_t stopAt = -1;

int32_t KELPCT_CALL Record(int32_t minimum, int32_t maximum, int32_t position) {
  calls.push_back({minimum, maximum, position});
  return position == stopAt ? 1 : 0;
}

class PixelRead : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    stopAt = -1;
    HostClearMessages();
  }
  void TearDown() override {
    kelSetWaitingCallback(nullptr);
    EXPECT_TRUE(SessionHoldsNoBuffer());
    EXPECT_FALSE(pluginSession.progress.cancelled);
  }
};

TEST_F(PixelRead, RowsLandBottomUp) {
  PictureSpec spec = Indexed(4, 3, 8);
  TempPicture picture("rows.pct", spec);
  const HostImage image = ReadThroughHandle(kEntries, picture.path());
  ASSERT_EQ(image.readResult, 1);
  ASSERT_EQ(image.storage.size(), 12u);
  // The top row at bytes 8 to 11, the bottom row at 0 to 3.
  for (uint32_t row = 0; row < 3; ++row) {
    const std::vector<uint8_t> stored(image.storage.begin() + 4 * (2 - row),
                                      image.storage.begin() + 4 * (3 - row));
    const std::vector<uint8_t> want(picture.rows.begin() + 4 * row,
                                    picture.rows.begin() + 4 * (row + 1));
    EXPECT_EQ(stored, want) << "row " << row;
  }
}

// Only the low 16 bits of kelReadDIBImg's offset count, as a signed value;
// a negative offset is refused before anything is stored or reported.
TEST_F(PixelRead, BitsOffsetIsTheLow16BitsAndNeverNegative) {
  struct Case {
    int32_t argument;
    int32_t placedAt;  // -1: refused
  };
  const Case cases[] = {
      {40, 40},         {40 + 3 * 65536, 40}, {static_cast<int32_t>(0x7FFF0000), 0},
      {0x7FFF, 0x7FFF}, {0xFFFF, -1},         {0x1FFFF, -1},
      {0x8000, -1},
  };
  TempPicture picture("offset.pct", Indexed(5, 3, 8));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "argument 0x" << std::hex << c.argument);
    kelSetWaitingCallback(&Record);
    calls.clear();
    ReadRequest request;
    request.storage = Storage::kProgressAddress;
    request.dibEntry = true;
    request.dibArgument = c.argument;
    request.bitsOffset = c.placedAt < 0 ? 0 : c.placedAt;
    const HostImage image = ReadThroughHandle(kEntries, picture.path(), request);
    if (c.placedAt < 0) {
      EXPECT_EQ(image.readResult, 0);
      EXPECT_EQ(image.storage, std::vector<uint8_t>(image.storage.size(), 0xEE));
      EXPECT_TRUE(calls.empty()) << "refused before progress began";
      EXPECT_EQ(pluginSession.progress.callback, &Record);
    } else {
      EXPECT_EQ(image.readResult, 1);
      EXPECT_TRUE(SameImage(HostRows(image), picture.image()));
      for (int32_t i = 0; i < c.placedAt; ++i) ASSERT_EQ(image.storage[i], 0xEE) << "byte " << i;
    }
    EXPECT_TRUE(SessionHoldsNoBuffer());
  }
}

// As many whole rows as fit in 65535 bytes per decoder call; a longer row
// alone. Rows across chunk boundaries land as the picture has them.
TEST_F(PixelRead, ChunksOfWholeRowsBelow64KiB) {
  struct Case {
    PictureSpec spec;
    uint32_t chunkBytes;
  };
  const Case cases[] = {
      {Direct(100, 500), 218 * 300},  // codecRowBytes 300
      {Indexed(32767, 5, 8), 2 * 32767},
      {Direct(22000, 3), 66000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.spec.width << "x" << c.spec.height);
    TempPicture picture("chunks.pct", c.spec);
    if (c.spec.width > 20000) {
      // Packed rows of such a width must compress to fit their 16-bit count.
      std::vector<uint8_t> rows(picture.rows.size());
      for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i / 1000 * 37);
      picture.SetRows(rows);
    }
    const HostImage image = ReadThroughHandle(kEntries, picture.path());
    ASSERT_EQ(image.readResult, 1);
    EXPECT_EQ(pluginSession.decoderBlock.rowBufferSize, c.chunkBytes);
    EXPECT_TRUE(SameImage(HostRows(image), picture.image()));
  }
}

// A call's rows through one view from the aligned offset below the lowest
// of them, just long enough to reach the end of the highest: the mapping is
// exactly the storage, so a longer view would be refused.
TEST_F(PixelRead, MappingViewsAreAlignedAndReachTheRowsEnd) {
  std::vector<uint32_t> granularities = {16, 64, 65536};
  if (!HostSetMappingGranularity(16)) granularities = {HostMappingGranularity()};
  TempPicture picture("mapping.pct", Indexed(5, 9, 8));  // rows of 8 bytes
  for (const uint32_t granularity : granularities) {
    for (const int32_t offset : {0, 40, 41}) {
      SCOPED_TRACE(testing::Message() << "granularity " << granularity << ", offset " << offset);
      HostSetMappingGranularity(granularity);
      ReadRequest request;
      request.storage = Storage::kMapping;
      request.bitsOffset = offset;
      request.granularity = granularity;
      const HostImage image = ReadThroughHandle(kEntries, picture.path(), request);
      ASSERT_EQ(image.readResult, 1);
      EXPECT_TRUE(SameImage(HostRows(image), picture.image()));
    }
  }
  HostSetMappingGranularity(16);
}

TEST_F(PixelRead, TwoBitRowsAreWidenedWithZeroPadding) {
  PictureSpec spec = Indexed(5, 2, 2);
  TempPicture picture("two-bit.pct", spec);
  picture.SetRows({0x1B, 0x40, 0x1B, 0x40});  // pixels 0, 1, 2, 3, 1 in both rows
  for (const Storage storage : kAllStorages) {
    SCOPED_TRACE(StorageName(storage));
    ReadRequest request;
    request.storage = storage;
    const HostImage image = ReadThroughHandle(kEntries, picture.path(), request);
    ASSERT_EQ(image.readResult, 1);
    EXPECT_EQ(image.header.bitsPerPixel, 4);
    const std::vector<uint8_t> want = {0x01, 0x23, 0x10, 0x00, 0x01, 0x23, 0x10, 0x00};
    EXPECT_EQ(image.storage, want);
  }
}

TEST(ExpandRow2To4, WidensIndexForIndexAndKeepsTheOtherHalf) {
  const uint8_t source[] = {0x1B, 0xE4};
  uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(ExpandRow2To4(source, out, 5), 1);
  const uint8_t want[] = {0x01, 0x23, 0x3A, 0xAA};
  EXPECT_EQ(std::memcmp(out, want, 4), 0);
  EXPECT_EQ(ExpandRow2To4(nullptr, out, 1), 0);
  EXPECT_EQ(ExpandRow2To4(source, nullptr, 1), 0);
  EXPECT_EQ(ExpandRow2To4(source, out, 0), 1);
}

// Rows a chunk brings past the picture's height are dropped.
TEST(DeliverRows, RowsPastTheHeightAreDropped) {
  uint8_t storage[8];
  std::memset(storage, 0xEE, sizeof storage);
  uint8_t rows[3 * 4] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
  TransferDesc transfer{};
  transfer.buffer = storage;
  TransferProgress progress{};
  HostTransfer host{&transfer, storage, {0, 4, 2}, 1, &progress, FileBlock{}, false};
  HostRowForm form{};
  form.width = 4;
  form.pixelBytes = 4;
  form.stride = 4;
  EXPECT_EQ(DeliverRows(host, form, rows, 3, 4), RowsResult::kGoOn);
  EXPECT_EQ(host.rowsDone, 2u);
  const uint8_t want[8] = {1, 1, 1, 1, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(std::memcmp(storage, want, 8), 0);
  EXPECT_EQ(DeliverRows(host, form, rows, 0, 4), RowsResult::kGoOn);
}

// Rows stored past the caches (large images in memory) land as copied, at
// any alignment and length, and nothing around them is touched.
TEST(DeliverRows, RowsStreamedIntoMemoryLandAsTheyAre) {
  for (uint32_t stride = 1; stride <= 70; stride += 3) {
    for (uint32_t misaligned = 0; misaligned < 16; misaligned += 5) {
      SCOPED_TRACE(testing::Message() << "stride " << stride << ", misaligned " << misaligned);
      constexpr uint32_t kRows = 3;
      std::vector<uint8_t> storage(32 + stride * kRows + 32, 0xEE);
      uint8_t* base = storage.data() + 16 + misaligned;
      std::vector<uint8_t> rows(stride * kRows);
      for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7 + 1);
      TransferDesc transfer{};
      transfer.buffer = base;
      TransferProgress progress{};
      HostTransfer host{&transfer, base, {0, stride, kRows}, 0, &progress, FileBlock{}, true};
      HostRowForm form{};
      form.width = stride;
      form.pixelBytes = stride;
      form.stride = stride;
      ASSERT_EQ(DeliverRows(host, form, rows.data(), kRows, stride), RowsResult::kGoOn);
      EndStreamedRows(host);
      for (uint32_t r = 0; r < kRows; ++r) {
        const uint8_t* stored = base + stride * (kRows - 1 - r);  // bottom-up
        EXPECT_EQ(std::vector<uint8_t>(stored, stored + stride),
                  std::vector<uint8_t>(rows.begin() + stride * r, rows.begin() + stride * (r + 1)))
            << "row " << r;
      }
      for (uint8_t* p = storage.data(); p < base; ++p) ASSERT_EQ(*p, 0xEE);
      for (uint8_t* p = base + stride * kRows; p < storage.data() + storage.size(); ++p) {
        ASSERT_EQ(*p, 0xEE);
      }
    }
  }
  EXPECT_FALSE(StreamsRowsIntoMemory({0, 4000, 2000}));
  EXPECT_TRUE(StreamsRowsIntoMemory({0, 12000, 3000}));
}

TEST_F(PixelRead, ProgressOfTwentyRows) {
  TempPicture picture("twenty.pct", Indexed(7, 20, 8));
  kelSetWaitingCallback(&Record);
  ReadRequest request;
  request.storage = Storage::kProgressAddress;
  const HostImage image = ReadThroughHandle(kEntries, picture.path(), request);
  EXPECT_EQ(image.readResult, 1);
  const std::vector<Call> want = {{0, 19, 0},  {0, 19, 0},  {0, 19, 8},
                                  {0, 19, 16}, {0, 19, 19}, {0, 19, 19}};
  EXPECT_EQ(calls, want);
  EXPECT_EQ(pluginSession.progress.callback, nullptr);
  EXPECT_FALSE(HostTakeMessage(nullptr)) << "a read that ran through posts nothing";
}

// A stop at position 8: rows 0 to 7 stored, row 8 not; the read ends with 0,
// the Escape character posted and the callback told the end and dropped.
TEST_F(PixelRead, StopAtEight) {
  TempPicture picture("twenty.pct", Indexed(8, 20, 8));
  stopAt = 8;
  kelSetWaitingCallback(&Record);
  ReadRequest request;
  request.storage = Storage::kProgressAddress;
  const HostImage image = ReadThroughHandle(kEntries, picture.path(), request);
  EXPECT_EQ(image.readResult, 0);
  const std::vector<Call> want = {{0, 19, 0}, {0, 19, 0}, {0, 19, 8}, {0, 19, 19}, {0, 19, 19}};
  EXPECT_EQ(calls, want);
  EXPECT_EQ(pluginSession.progress.callback, nullptr);
  for (uint32_t row = 0; row < 20; ++row) {
    const auto place = image.storage.begin() + 8 * (19 - row);
    const std::vector<uint8_t> stored(place, place + 8);
    const std::vector<uint8_t> decoded(picture.rows.begin() + 8 * row,
                                       picture.rows.begin() + 8 * (row + 1));
    if (row < 8) {
      EXPECT_EQ(stored, decoded) << "row " << row;
    } else {
      EXPECT_EQ(stored, std::vector<uint8_t>(8, 0xEE)) << "row " << row;
    }
  }
  HostMessage message{};
  ASSERT_TRUE(HostTakeMessage(&message));
  EXPECT_EQ(message.window, PlatActiveWindow());
  EXPECT_EQ(message.message, 0x0102u);
  EXPECT_EQ(message.wParam, 27u);
  EXPECT_EQ(message.lParam, 1);
  EXPECT_FALSE(HostTakeMessage(nullptr));
}

// The host's storage failing: the read ends with 0 and nothing held. Rows
// that cannot be written to the file are not reported as read.
TEST_F(PixelRead, StorageThatCannotTakeARowFailsTheRead) {
  TempPicture picture("storage.pct", Indexed(8, 20, 8));
  TempFile readOnly("read-only.bin");
  ASSERT_TRUE(WriteFileBytes(readOnly.path, std::vector<uint8_t>(160, 0)));
  struct Case {
    const char* name;
    uint32_t storageKind;
    PlatHandle handle;
    uint32_t granularity;
  };
  const PlatHandle readOnlyFile = PlatOpenForReading(readOnly.c_str());
  ASSERT_NE(readOnlyFile, PlatInvalidHandle());
  const Case cases[] = {
      {"file opened for reading only", 2, readOnlyFile, 0},
      {"no file", 2, PlatInvalidHandle(), 0},
      {"no mapping", 1, nullptr, 16},
      {"mapping granularity 0", 1, readOnlyFile, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    kelSetWaitingCallback(&Record);
    const PlatFile file = HostOpenFile(picture.path().c_str());
    ImageHeader header{};
    ASSERT_EQ(kelReadHeader(file, &header, 0), 1);
    uint8_t notUsed[4];
    TransferDesc transfer{};
    transfer.bufferKind = 2;
    transfer.buffer = notUsed;
    transfer.storageKind = c.storageKind;
    transfer.storageHandle = c.handle;
    transfer.granularity = c.granularity;
    EXPECT_EQ(kelReadImg(file, &transfer), 0);
    EXPECT_TRUE(SessionHoldsNoBuffer());
    // Progress began and was ended.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), (Call{0, 19, 19}));
    EXPECT_EQ(pluginSession.progress.callback, nullptr);
    HostCloseFile(file);
  }
  PlatCloseHandle(readOnlyFile);
}

// A file that ends inside its rows is refused by the header read, which
// walks the whole picture: no storage is touched, nothing stays held.
TEST_F(PixelRead, TruncatedPixelDataIsRefusedBeforeAnyRow) {
  TempPicture picture("cut.pct", Indexed(8, 6, 8));
  const uint32_t pixels = PixelDataOffset(picture.spec);
  picture.bytes.resize(pixels + 2 * 8 + 5);
  ASSERT_TRUE(WriteFileBytes(picture.path(), picture.bytes));
  for (const Storage storage : kAllStorages) {
    SCOPED_TRACE(StorageName(storage));
    ReadRequest request;
    request.storage = storage;
    const HostImage image = ReadThroughHandle(kEntries, picture.path(), request);
    EXPECT_EQ(image.headerResult, 0);
    EXPECT_TRUE(SessionHoldsNoBuffer());
  }
}

// The same pictures cut at every length: each read either has every row or
// fails, and never holds anything afterwards.
TEST_F(PixelRead, CutAtEveryLengthFailsCleanly) {
  for (const PictureSpec& spec :
       {Indexed(7, 5, 8), Indexed(9, 3, 2), Direct(9, 4), Bitmap(12, 3)}) {
    TempPicture whole("whole.pct", spec);
    const int64_t blocks = HostLiveMemoryBlocks();
    TempFile cut("cut.pct");
    for (size_t length = 0; length < whole.bytes.size(); ++length) {
      SCOPED_TRACE(testing::Message()
                   << "depth " << spec.depth << " kind " << spec.kind << ", cut at " << length);
      ASSERT_TRUE(WriteFileBytes(
          cut.path, std::vector<uint8_t>(whole.bytes.begin(),
                                         whole.bytes.begin() + static_cast<long>(length))));
      const HostImage image = ReadThroughHandle(kEntries, cut.path);
      ASSERT_TRUE(SessionHoldsNoBuffer());
      ASSERT_EQ(HostLiveMemoryBlocks(), blocks);
      if (image.readResult == 1) {
        // Only the end opcode (and pad) may be missing.
        ASSERT_GE(length + 3, whole.bytes.size());
        ASSERT_TRUE(SameImage(HostRows(image), whole.image()));
      }
    }
  }
}

// Without the state a header read leaves, a pixel read fails at once: a
// second read after a finished one, or a read after nothing.
TEST_F(PixelRead, NeedsAFreshHeaderRead) {
  TempPicture picture("again.pct", Indexed(8, 4, 8));
  const PlatFile file = HostOpenFile(picture.path().c_str());
  ImageHeader header{};
  ASSERT_EQ(kelReadHeader(file, &header, 0), 1);
  std::vector<uint8_t> storage(32, 0xEE);
  TransferDesc transfer{};
  transfer.buffer = storage.data();
  EXPECT_EQ(kelReadImg(kPlatNoFile, &transfer), 0);
  EXPECT_NE(pluginSession.ioHandle, nullptr) << "no file: nothing released";
  EXPECT_EQ(kelReadImg(file, nullptr), 0);
  EXPECT_TRUE(SessionHoldsNoBuffer());
  ASSERT_EQ(kelReadHeader(file, &header, 0), 1);
  EXPECT_EQ(kelReadImg(file, &transfer), 1);
  std::fill(storage.begin(), storage.end(), 0xEE);
  EXPECT_EQ(kelReadImg(file, &transfer), 0);
  EXPECT_EQ(storage, std::vector<uint8_t>(32, 0xEE));
  HostCloseFile(file);
}

TEST_F(PixelRead, NullStorageOrAnUnlockableBlockFails) {
  TempPicture picture("null.pct", Indexed(8, 4, 8));
  for (const int bufferKind : {0, 1, 2}) {
    SCOPED_TRACE(bufferKind);
    const PlatFile file = HostOpenFile(picture.path().c_str());
    ImageHeader header{};
    ASSERT_EQ(kelReadHeader(file, &header, 0), 1);
    TransferDesc transfer{};
    transfer.bufferKind = static_cast<uint16_t>(bufferKind);
    EXPECT_EQ(kelReadImg(file, &transfer), 0);
    EXPECT_TRUE(SessionHoldsNoBuffer());
    HostCloseFile(file);
  }
}

// The row buffer cannot be had: the read fails after progress began, with
// no further progress call, so the callback stays registered.
TEST_F(PixelRead, RowBufferAllocationFailure) {
  if (!HostFailMemoryAfter(-1)) GTEST_SKIP() << "the system's allocations cannot be made to fail";
  TempPicture picture("alloc.pct", Indexed(8, 4, 8));
  const PlatFile file = HostOpenFile(picture.path().c_str());
  ImageHeader header{};
  ASSERT_EQ(kelReadHeader(file, &header, 0), 1);
  const int64_t blocks = HostLiveMemoryBlocks() - 3;
  kelSetWaitingCallback(&Record);
  std::vector<uint8_t> storage(32, 0xEE);
  TransferDesc transfer{};
  transfer.bufferKind = 2;
  transfer.buffer = storage.data();
  HostFailMemoryAfter(0);
  EXPECT_EQ(kelReadImg(file, &transfer), 0);
  HostFailMemoryAfter(-1);
  EXPECT_EQ(HostLiveMemoryBlocks(), blocks);
  EXPECT_EQ(calls, (std::vector<Call>{{0, 3, 0}}));
  EXPECT_EQ(pluginSession.progress.callback, &Record);
  HostCloseFile(file);
}

}  // namespace
