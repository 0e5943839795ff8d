// Every fixture read through the built library as a host loads it: by file
// handle into each kind of storage, and by name through the simple reader,
// compared with the fixture's reference pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "plugin/read_report.h"
#include "tests/plugin/loaded_plugin.h"
#include "tests/plugin/read_host.h"
#include "tests/support/image_compare.h"
#include "tests/support/pict_builder.h"
#include "tests/support/quicktime_builder.h"
#include "tests/support/temp_files.h"

namespace {

int32_t KELPCT_CALL GoOn(int32_t, int32_t, int32_t) {
  return 0;
}

class LoadedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    void* library = LoadPlugin();
    ASSERT_NE(library, nullptr) << "cannot load " << KELPCT_LIBRARY_FILE;
    ASSERT_TRUE(BindReadEntries(library, entries));
  }
  ReadEntries entries{};
};

TEST_F(LoadedLibrary, EveryFixtureReadsIntoEveryStorageAsItsReference) {
  const std::vector<std::string> names = AllPictures();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    if (Undecodable(name)) continue;
    RgbImage want;
    ASSERT_TRUE(ReadDeliveredReference(name, want)) << name;
    for (const Storage storage : kAllStorages) {
      SCOPED_TRACE(name + " into " + StorageName(storage));
      const int64_t blocksBefore = HostLiveMemoryBlocks();
      entries.setWaitingCallback(&GoOn);
      ReadRequest request;
      request.storage = storage;
      const HostImage image = ReadThroughHandle(entries, FixturePath(name), request);
      ASSERT_EQ(image.headerResult, 1);
      EXPECT_EQ(image.header.readerTag, 6);
      EXPECT_EQ(image.readResult, 1);
      EXPECT_TRUE(CloseImage(HostRows(image), want, FixtureTolerance(name)));
      EXPECT_TRUE(RowPaddingIsZero(image));
      EXPECT_EQ(HostLiveMemoryBlocks(), blocksBefore) << "buffers left held";
      entries.setWaitingCallback(nullptr);
    }
  }
}

TEST_F(LoadedLibrary, EveryFixtureReadsByNameInPortionsAsItsReference) {
  for (const std::string& name : AllPictures()) {
    if (Undecodable(name)) continue;
    RgbImage want;
    ASSERT_TRUE(ReadDeliveredReference(name, want)) << name;
    for (const int32_t portion : {1, 3}) {
      SCOPED_TRACE(name + ", portions of " + std::to_string(portion));
      const HostImage image = ReadThroughName(entries, FixturePath(name), portion);
      ASSERT_EQ(image.headerResult, 1);
      EXPECT_EQ(image.readResult, 1);
      EXPECT_TRUE(CloseImage(HostRows(image), want, FixtureTolerance(name)));
      EXPECT_TRUE(RowPaddingIsZero(image));
    }
  }
}

// A QuickTime image in a codec no decoder reads: refused, not delivered as
// its placeholder, and nothing is left held.
TEST_F(LoadedLibrary, UndecodablePictureFailsBothWaysHoldingNothing) {
  QuickTimeSpec spec;
  spec.codec = 0x726C6520;  // 'rle '
  spec.width = 37;
  spec.height = 23;
  spec.data = std::vector<uint8_t>(100, 0x11);
  TempFile picture("rle.pct");
  ASSERT_TRUE(WriteFileBytes(picture.path, BuildQuickTimePicture(spec, 37, 23)));
  // A close with no file open releases what an earlier reading kept.
  EXPECT_EQ(entries.closeFile(), 0);
  const int64_t blocksBefore = HostLiveMemoryBlocks();
  EXPECT_EQ(ReadThroughHandle(entries, picture.path).headerResult, 0);
  EXPECT_EQ(ReadThroughName(entries, picture.path, 1).headerResult, 0);
  EXPECT_EQ(HostLiveMemoryBlocks(), blocksBefore);
}

// A picture drawn on a canvas larger than the largest the plug-in draws
// (a 1 x 1 map placed in a 9500 x 9500 frame: 24-bit, 270 MB): refused by
// both readers before anything is allocated for it, nothing held, and the
// report beside the 0 says why.
TEST_F(LoadedLibrary, CanvasBeyondTheLargestIsRefusedBothWays) {
  PictureSpec spec;
  spec.kind = PictureSpec::kDirect32;
  std::vector<uint8_t> bytes = BuildPicture(spec, PatternRows(spec, 3));
  // The frame at the start and the header's rectangle: bottom and right.
  for (const size_t at : {size_t{518}, size_t{520}, size_t{544}, size_t{546}}) {
    bytes[at] = 9500 >> 8;
    bytes[at + 1] = 9500 & 0xFF;
  }
  TempFile picture("huge-frame.pct");
  ASSERT_TRUE(WriteFileBytes(picture.path, bytes));
  const int64_t blocksBefore = HostLiveMemoryBlocks();
  HostResetPeakMemory();
  const PlatFile file = HostOpenFile(picture.c_str());
  ImageHeader header{};
  EXPECT_EQ(entries.readHeader(file, &header, 1), 0);
  const uint32_t report = HostReadReport();
  HostCloseFile(file);
  EXPECT_EQ(ReportReason(report), PictReason::kTooLarge) << to_string(ReportReason(report));
  EXPECT_EQ(entries.openFile(picture.c_str()), 1);
  ImageInfo info{};
  EXPECT_EQ(entries.getImageInfo(&info), 0);
  EXPECT_EQ(ReportReason(HostReadReport()), PictReason::kTooLarge);
  entries.closeFile();
  EXPECT_EQ(HostLiveMemoryBlocks(), blocksBefore);
  // Where the platform counts its blocks: the canvas was never allocated.
  if (HostPeakMemoryBytes() >= 0) {
    EXPECT_LT(HostPeakMemoryBytes(), int64_t{16} << 20);
  }
}

// A picture drawn on a canvas (a map placed in a larger frame), read by the
// DIB entry with a bits offset into every storage: where the rows lie in
// memory it is drawn straight into them; everywhere the pixels are the
// reference's and the bytes before the rows are the host's.
TEST_F(LoadedLibrary, CanvasPictureReadWithABitsOffsetKeepsTheBytesBefore) {
  const std::string name = "legacy/place-d32-24x16.pct";
  RgbImage want;
  ASSERT_TRUE(ReadDeliveredReference(name, want));
  for (const Storage storage : kAllStorages) {
    SCOPED_TRACE(StorageName(storage));
    ReadRequest request;
    request.storage = storage;
    request.bitsOffset = 40;
    const HostImage image = ReadThroughHandle(entries, FixturePath(name), request);
    ASSERT_EQ(image.headerResult, 1);
    EXPECT_EQ(image.readResult, 1);
    EXPECT_TRUE(CloseImage(HostRows(image), want, FixtureTolerance(name)));
    EXPECT_TRUE(RowPaddingIsZero(image));
    ASSERT_GE(image.storage.size(), 40u);
    EXPECT_EQ(std::vector<uint8_t>(image.storage.begin(), image.storage.begin() + 40),
              std::vector<uint8_t>(40, request.fill));
  }
}

// A placed map whose first row's packets give 38 of its 72 bytes: the
// header reads (the plan steps over rows by their lengths), the pixel read
// fails (with the reason) in every storage and nothing is left held, whether
// the picture was being drawn into the host's rows or on a canvas of its
// own.
TEST_F(LoadedLibrary, CanvasPictureWithDamagedRowsFailsTheReadInEveryStorage) {
  std::vector<uint8_t> bytes = ReadFileBytes(FixturePath("legacy/place-d32-24x16.pct"));
  ASSERT_GT(bytes.size(), 714u);
  ASSERT_EQ(bytes[636], 77);  // the first row's length
  for (size_t i = 0; i < 77; ++i) bytes[637 + i] = (i & 1u) != 0 ? 0x11 : 0x00;
  TempFile picture("damaged-place.pct");
  ASSERT_TRUE(WriteFileBytes(picture.path, bytes));
  for (const Storage storage : kAllStorages) {
    SCOPED_TRACE(StorageName(storage));
    const int64_t blocksBefore = HostLiveMemoryBlocks();
    ReadRequest request;
    request.storage = storage;
    const HostImage image = ReadThroughHandle(entries, picture.path, request);
    ASSERT_EQ(image.headerResult, 1);
    EXPECT_EQ(image.readResult, 0);
    EXPECT_EQ(ReportReason(image.report), PictReason::kDamagedRows)
        << to_string(ReportReason(image.report));
    EXPECT_EQ(HostLiveMemoryBlocks(), blocksBefore) << "buffers left held";
  }
}

// kelIsCorrectHeader answers as kelReadHeader decides, for every picture
// and every place one starts, and 0 for any other file and for values that
// are no open file; the position of the file is kept.
TEST_F(LoadedLibrary, IsCorrectHeaderAnswersAsTheReaderOpens) {
  using Bytes = std::vector<uint8_t>;
  const auto padded = [](Bytes b) {
    b.resize(3000, 0x5A);
    return b;
  };
  const Bytes picture = ReadFileBytes(FixturePath("legacy/nopre-d32-35x21.pct"));
  ASSERT_GT(picture.size(), 600u);
  Bytes cut(picture.begin(), picture.begin() + static_cast<long>(picture.size() - 40));
  const struct {
    const char* name;
    Bytes bytes;
  } others[] = {
      {"JPEG", padded({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00})},
      {"PNG", padded({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H'})},
      {"GIF", padded({'G', 'I', 'F', '8', '9', 'a', 0x10, 0x00, 0x10, 0x00, 0xF0})},
      {"BMP", padded({'B', 'M', 0x36, 0x03, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0x28})},
      {"TIFF", padded({'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00, 0x0E, 0x00})},
      {"text", Bytes(3000, 'a')},
      {"empty", {}},
      {"one byte", {0x11}},
      {"a picture cut in its version", Bytes(picture.begin(), picture.begin() + 11)},
      {"a picture cut in its rows", cut},
  };
  int index = 0;
  for (const auto& other : others) {
    SCOPED_TRACE(other.name);
    TempFile file("not-a-picture-" + std::to_string(index++) + ".bin");
    ASSERT_TRUE(WriteFileBytes(file.path, other.bytes));
    const PlatFile handle = HostOpenFile(file.c_str());
    ASSERT_NE(handle, kPlatNoFile);
    EXPECT_EQ(entries.isCorrectHeader(handle), 0);
    HostCloseFile(handle);
  }

  // Every container kind answers 1; every fixture as the header read does.
  const char* const everyPlace[] = {"legacy/nopre-d32-35x21.pct", "legacy/textpre-i8-27x19.pct",
                                    "legacy/mb-d32-37x23.pct", "legacy/as-bits98-100x20.pct"};
  std::vector<std::string> names(std::begin(everyPlace), std::end(everyPlace));
  for (const std::string& name : AllPictures()) names.push_back(name);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    SCOPED_TRACE(name);
    const PlatFile handle = HostOpenFile(FixturePath(name).c_str());
    ASSERT_NE(handle, kPlatNoFile);
    ImageHeader header{};
    const int32_t opens = entries.readHeader(handle, &header, 0);
    ASSERT_EQ(HostSeekFile(handle, 2, 0), 2);
    EXPECT_EQ(entries.isCorrectHeader(handle), opens);
    EXPECT_EQ(HostSeekFile(handle, 0, 1), 2) << "the position moved";
    HostCloseFile(handle);
    if (i < std::size(everyPlace)) {
      EXPECT_EQ(opens, 1);
    }
    EXPECT_EQ(opens, Undecodable(name) ? 0 : 1);
  }

  // Values that are no open file get 0 and nothing is read.
  EXPECT_EQ(entries.isCorrectHeader(-1), 0);
  TempFile closed("closed.pct");
  ASSERT_TRUE(WriteFileBytes(closed.path, picture));
  const PlatFile gone = HostOpenFile(closed.c_str());
  ASSERT_NE(gone, kPlatNoFile);
  HostCloseFile(gone);
  EXPECT_EQ(entries.isCorrectHeader(gone), 0);
  EXPECT_EQ(entries.isCorrectHeader(0x3FFFFFF0), 0);
#if !defined(_WIN32)
  // A pipe with nothing in it would block a read.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  EXPECT_EQ(entries.isCorrectHeader(ends[0]), 0);
  close(ends[0]);
  close(ends[1]);
#endif
}

// A check between the header read and the pixel read, on another file and
// on the same one, leaves the read whole.
TEST_F(LoadedLibrary, IsCorrectHeaderBetweenHeaderAndRowsLeavesTheRead) {
  const std::string name = "legacy/mb-d32-37x23.pct";
  RgbImage want;
  ASSERT_TRUE(ReadDeliveredReference(name, want));
  TempFile other("other.pct");
  ASSERT_TRUE(
      WriteFileBytes(other.path, ReadFileBytes(FixturePath("legacy/textpre-i8-27x19.pct"))));
  const int64_t blocksBefore = HostLiveMemoryBlocks();
  for (const Storage storage : {Storage::kAddress, Storage::kMapping}) {
    SCOPED_TRACE(StorageName(storage));
    ReadRequest request;
    request.storage = storage;
    int32_t answers = 0;
    request.between = [&](PlatFile file) {
      const PlatFile second = HostOpenFile(other.c_str());
      answers += entries.isCorrectHeader(second);
      HostCloseFile(second);
      answers += entries.isCorrectHeader(file);
    };
    const HostImage image = ReadThroughHandle(entries, FixturePath(name), request);
    EXPECT_EQ(answers, 2);
    ASSERT_EQ(image.headerResult, 1);
    EXPECT_EQ(image.readResult, 1);
    EXPECT_TRUE(CloseImage(HostRows(image), want, FixtureTolerance(name)));
  }
  EXPECT_EQ(HostLiveMemoryBlocks(), blocksBefore);
}

// Natively the header read keeps its view of a small file for the pixel
// read. A file cut short between the two is read from the file instead:
// the read fails on the rows it lost, with nothing held, and never faults
// on them or takes the zeros a view shows past the new end. Where the cut
// does not take, the picture comes whole.
TEST_F(LoadedLibrary, FileCutShortBetweenHeaderAndRowsFailsTheRead) {
  const std::vector<uint8_t> bytes = ReadFileBytes(FixturePath("legacy/mb-d32-37x23.pct"));
  ASSERT_GT(bytes.size(), 2000u);
  const int64_t blocksBefore = HostLiveMemoryBlocks();
  for (const Storage storage : {Storage::kAddress, Storage::kMapping}) {
    SCOPED_TRACE(StorageName(storage));
    TempFile copy("cut-short.pct");
    ASSERT_TRUE(WriteFileBytes(copy.path, bytes));
    bool cut = false;
    ReadRequest request;
    request.storage = storage;
    request.between = [&](PlatFile) {
      std::error_code error;
      std::filesystem::resize_file(copy.path, bytes.size() / 2, error);
      cut = !error;
    };
    const HostImage image = ReadThroughHandle(entries, copy.path, request);
    ASSERT_EQ(image.headerResult, 1);
    EXPECT_EQ(image.readResult, cut ? 0 : 1);
  }
  EXPECT_EQ(HostLiveMemoryBlocks(), blocksBefore);
}

}  // namespace
