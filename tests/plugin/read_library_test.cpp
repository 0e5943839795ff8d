// Every fixture read through the built library as a host loads it: by file
// handle into each kind of storage, and by name through the simple reader,
// compared with the fixture's reference pixels.
#include <gtest/gtest.h>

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

}  // namespace
