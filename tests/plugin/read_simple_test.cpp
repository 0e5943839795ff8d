// The simple reader: portions filled last slot first, the decoder's place
// kept between calls, and the file and buffers across its states.
#include <gtest/gtest.h>

#include "plugin/read_report.h"
#include "plugin/simple_reader.h"
#include "tests/plugin/read_linked.h"
#include "tests/support/image_compare.h"

namespace {

class SimpleReader : public ::testing::Test {
 protected:
  void TearDown() override {
    kelCloseFile();
    EXPECT_EQ(kelCloseFile(), 0) << "no file open any more";
    EXPECT_TRUE(SessionHoldsNoBuffer()) << "a close with no file open releases everything";
    EXPECT_EQ(pluginSession.simpleView.bytes, nullptr) << "no view outlives its file";
  }
  // Opens the picture and reads its information, deleting the palette.
  void Describe(const TempPicture& picture) {
    ASSERT_EQ(kelOpenFile(picture.path().c_str()), 1);
    ImageInfo info{};
    ASSERT_EQ(kelGetImageInfo(&info), 1);
    if (info.palette != nullptr) HostDeletePalette(info.palette);
  }
  std::vector<uint8_t> Row(const TempPicture& picture, uint32_t row) {
    const uint32_t stored = StoredRowBytes(picture.spec);
    return std::vector<uint8_t>(picture.rows.begin() + stored * row,
                                picture.rows.begin() + stored * (row + 1));
  }
  static std::vector<uint8_t> Slot(const std::vector<uint8_t>& block, uint32_t slot,
                                   uint32_t stride) {
    return std::vector<uint8_t>(block.begin() + stride * slot, block.begin() + stride * (slot + 1));
  }
};

// Ten rows in portions of four: slots 3, 2, 1, 0 take the next rows in
// turn; the third portion stores rows 8 and 9 in slots 3 and 2 and fails.
TEST_F(SimpleReader, PortionsOfFourOverTenRows) {
  TempPicture picture("ten.pct", Indexed(8, 10, 8));
  Describe(picture);
  for (uint32_t portion = 0; portion < 3; ++portion) {
    SCOPED_TRACE(portion);
    std::vector<uint8_t> block(4 * 8, 0xEE);
    EXPECT_EQ(kelGetImagePortailData(block.data(), 4), portion < 2 ? 1 : 0);
    for (uint32_t slot = 0; slot < 4; ++slot) {
      const uint32_t row = 4 * portion + 3 - slot;
      const std::vector<uint8_t> want =
          row < 10 ? Row(picture, row) : std::vector<uint8_t>(8, 0xEE);
      EXPECT_EQ(Slot(block, slot, 8), want) << "slot " << slot;
    }
  }
}

// The decoder gives as many rows a call as fill 64 KiB (four of these
// 15 000-byte rows, at a stride of 15 000): portions of seven take four
// and three, the next portion goes on where the last stopped, and every
// row lands where a read of one row a portion puts it.
TEST_F(SimpleReader, PortionsAcrossTheDecodersCallsKeepEveryRowInPlace) {
  TempPicture picture("wide.pct", Direct(5000, 23));
  const uint32_t stride = 15000;
  Describe(picture);
  std::vector<std::vector<uint8_t>> want;
  std::vector<uint8_t> one(stride);
  for (uint32_t row = 0; row < 23; ++row) {
    ASSERT_EQ(kelGetImagePortailData(one.data(), 1), 1);
    want.push_back(one);
  }
  Describe(picture);
  for (uint32_t first = 0; first < 23; first += 7) {
    SCOPED_TRACE(first);
    const uint32_t count = first + 7 <= 23 ? 7 : 23 - first;
    std::vector<uint8_t> block(size_t{count} * stride, 0xEE);
    ASSERT_EQ(kelGetImagePortailData(block.data(), static_cast<int32_t>(count)), 1);
    for (uint32_t slot = 0; slot < count; ++slot) {
      EXPECT_TRUE(Slot(block, slot, stride) == want[first + count - 1 - slot]) << "slot " << slot;
    }
  }
  EXPECT_EQ(kelGetImagePortailData(one.data(), 1), 0) << "no row past the last";
}

TEST_F(SimpleReader, ACountOfZeroSetsUpAndStoresNothing) {
  TempPicture picture("zero.pct", Indexed(8, 3, 8));
  Describe(picture);
  EXPECT_EQ(pluginSession.rowBufferHandle, nullptr);
  std::vector<uint8_t> block(8, 0xEE);
  EXPECT_EQ(kelGetImagePortailData(block.data(), 0), 1);
  EXPECT_NE(pluginSession.rowBufferHandle, nullptr);
  EXPECT_EQ(kelGetImagePortailData(block.data(), -5), 1);
  EXPECT_EQ(block, std::vector<uint8_t>(8, 0xEE));
  EXPECT_EQ(kelGetImagePortailData(block.data(), 1), 1);
  EXPECT_EQ(block, Row(picture, 0));
}

// Each information read hands out a palette of its own and starts the
// rows over.
TEST_F(SimpleReader, InformationAgainStartsOverWithANewPalette) {
  TempPicture picture("again.pct", Indexed(8, 5, 4));
  ASSERT_EQ(kelOpenFile(picture.path().c_str()), 1);
  ImageInfo first{};
  ASSERT_EQ(kelGetImageInfo(&first), 1);
  EXPECT_EQ(first.typeCode, 2);
  EXPECT_EQ(first.bitsPerPixel, 4);
  EXPECT_EQ(first.width, 8u);
  EXPECT_EQ(first.height, 5u);
  std::vector<uint8_t> block(2 * 4);
  ASSERT_EQ(kelGetImagePortailData(block.data(), 2), 1);
  ImageInfo second{};
  ASSERT_EQ(kelGetImageInfo(&second), 1);
  ASSERT_NE(first.palette, nullptr);
  ASSERT_NE(second.palette, nullptr);
  EXPECT_NE(first.palette, second.palette);
  EXPECT_TRUE(HostDeletePalette(first.palette));
  EXPECT_TRUE(HostDeletePalette(second.palette));
  std::vector<uint8_t> row(4);
  ASSERT_EQ(kelGetImagePortailData(row.data(), 1), 1);
  EXPECT_EQ(row, Row(picture, 0));
}

// The information leaves beside its 1 the resolution the header read by
// handle gives, so that a host reading by name need not walk the picture
// a second time for it.
TEST_F(SimpleReader, InformationLeavesTheHeadersResolution) {
  PictureSpec spec = Direct(6, 2);
  spec.resolution = 150;
  TempPicture made("dpi.pct", spec);
  std::vector<std::string> paths{made.path()};
  for (const std::string& name : AllPictures()) paths.push_back(FixturePath(name));
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const PlatFile file = HostOpenFile(path.c_str());
    ASSERT_NE(file, kPlatNoFile);
    ImageHeader header{};
    const int32_t described = kelReadHeader(file, &header, 0);
    if (described == 1 && header.palette != nullptr) HostDeletePalette(header.palette);
    kelReadPalette(file);
    HostCloseFile(file);
    ASSERT_EQ(kelOpenFile(path.c_str()), 1);
    ImageInfo info{};
    ASSERT_EQ(kelGetImageInfo(&info), described);
    if (described == 1) {
      EXPECT_EQ(HostReadDetail(), MakeResolutionDetail(header.xResolution, header.yResolution));
      EXPECT_TRUE(ResolutionDetailGiven(HostReadDetail()));
      EXPECT_EQ(ResolutionDetailX(HostReadDetail()), header.xResolution);
      EXPECT_EQ(ResolutionDetailY(HostReadDetail()), header.yResolution);
    }
    if (info.palette != nullptr) HostDeletePalette(info.palette);
    kelCloseFile();
  }
  EXPECT_EQ(MakeResolutionDetail(32768, 72), 0u) << "too large for the word";
  EXPECT_EQ(MakeResolutionDetail(72, 65536), 0u) << "too large for the word";
}

TEST_F(SimpleReader, TwoBitRowsArriveAsFourBitRows) {
  PictureSpec spec = Indexed(5, 2, 2);
  TempPicture picture("two-bit.pct", spec);
  picture.SetRows({0x1B, 0x40, 0xE4, 0x00});  // 0 1 2 3 1, then 3 2 1 0 0
  Describe(picture);
  std::vector<uint8_t> block(2 * 4, 0xEE);
  ASSERT_EQ(kelGetImagePortailData(block.data(), 2), 1);
  EXPECT_EQ(block, (std::vector<uint8_t>{0x32, 0x10, 0x00, 0x00, 0x01, 0x23, 0x10, 0x00}));
}

TEST_F(SimpleReader, NoFileOpen) {
  EXPECT_EQ(kelOpenFile(TempFilePath("does-not-exist.pct").c_str()), 0);
  EXPECT_EQ(pluginSession.simpleFile, PlatInvalidHandle());
  ImageInfo info{};
  EXPECT_EQ(kelGetImageInfo(&info), 0);
  uint8_t block[8];
  EXPECT_EQ(kelGetImagePortailData(block, 1), 0);
  EXPECT_EQ(kelCloseFile(), 0);
}

TEST_F(SimpleReader, NotAPictureHoldsNothing) {
  TempFile text("text.pct");
  ASSERT_TRUE(WriteFileBytes(text.path, std::vector<uint8_t>(1000, 'x')));
  ASSERT_EQ(kelOpenFile(text.c_str()), 1);
  ImageInfo info{};
  EXPECT_EQ(kelGetImageInfo(&info), 0);
  EXPECT_TRUE(SessionHoldsNoBuffer());
  uint8_t block[8];
  EXPECT_EQ(kelGetImagePortailData(block, 1), 0);
}

// The buffers outlive the file until a close finds no file open; the rows
// stop with the file.
TEST_F(SimpleReader, ClosingKeepsTheBuffersUntilACloseWithNoFile) {
  TempPicture picture("close.pct", Indexed(8, 4, 8));
  Describe(picture);
  uint8_t row[8];
  ASSERT_EQ(kelGetImagePortailData(row, 1), 1);
  EXPECT_NE(kelCloseFile(), 0);
  EXPECT_NE(pluginSession.ioHandle, nullptr);
  EXPECT_EQ(kelGetImagePortailData(row, 1), 0);
  EXPECT_EQ(kelCloseFile(), 0);
  EXPECT_TRUE(SessionHoldsNoBuffer());
}

// A set-up that fails is not tried again: later portions fail until the
// information is read again.
TEST_F(SimpleReader, FailedSetUpFailsUntilTheNextInformation) {
  if (!HostFailMemoryAfter(-1)) GTEST_SKIP() << "the system's allocations cannot be made to fail";
  TempPicture picture("setup.pct", Indexed(8, 4, 8));
  Describe(picture);
  uint8_t row[8];
  HostFailMemoryAfter(0);
  EXPECT_EQ(kelGetImagePortailData(row, 1), 0);
  HostFailMemoryAfter(-1);
  EXPECT_EQ(kelGetImagePortailData(row, 1), 0);
  ImageInfo info{};
  ASSERT_EQ(kelGetImageInfo(&info), 1);
  HostDeletePalette(info.palette);
  EXPECT_EQ(kelGetImagePortailData(row, 1), 1);
}

// The information views the file and the portions unpack its rows where
// they lie; a file the system cannot map is read. Both give the same rows,
// whatever the picture's depth, width and the portions' size.
TEST_F(SimpleReader, RowsFromTheViewAndFromReadsAgree) {
  const struct {
    const char* name;
    PictureSpec spec;
    uint32_t stride;
  } cases[] = {
      {"direct, rows wider than a decoder call", Direct(5000, 23), 15000},
      {"direct, padded host rows", Direct(7, 9), 24},
      {"8-bit", Indexed(8, 10, 8), 8},
      {"4-bit, odd width", Indexed(13, 7, 4), 8},
      {"2-bit, widened", Indexed(5, 9, 2), 4},
      {"bilevel", Bitmap(70, 9), 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempPicture picture(std::string("viewed-") + std::to_string(&c - cases) + ".pct", c.spec);
    const uint32_t height = c.spec.height;
    std::vector<uint8_t> viewed(size_t{height} * c.stride, 0xEE);
    std::vector<uint8_t> read(viewed.size(), 0x11);
    Describe(picture);
    ASSERT_NE(pluginSession.simpleView.bytes, nullptr);
    EXPECT_EQ(pluginSession.simpleView.size, picture.bytes.size());
    // Two portions, the second taking the rest.
    const uint32_t first = height / 2;
    ASSERT_EQ(kelGetImagePortailData(viewed.data() + size_t{height - first} * c.stride,
                                     static_cast<int32_t>(first)),
              1);
    ASSERT_EQ(kelGetImagePortailData(viewed.data(), static_cast<int32_t>(height - first)), 1);
    ImageInfo info{};
    ASSERT_EQ(kelGetImageInfo(&info), 1);
    if (info.palette != nullptr) HostDeletePalette(info.palette);
    PlatCloseFileView(&pluginSession.simpleView);
    ASSERT_EQ(kelGetImagePortailData(read.data(), static_cast<int32_t>(height)), 1);
    EXPECT_EQ(pluginSession.decoderBlock.inputBytes, nullptr) << "the rows were read";
    EXPECT_TRUE(viewed == read);
    if (c.spec.kind == PictureSpec::kIndexed && c.spec.depth == 8) {
      for (uint32_t row = 0; row < height; ++row) {
        EXPECT_EQ(Slot(viewed, height - 1 - row, c.stride), Row(picture, row)) << "row " << row;
      }
    }
    kelCloseFile();
  }
}

// A file larger than the view kept from the information is walked by
// reading it, so that the information holds no view. Its rows come from a
// view taken for them where the system brings their pages in ahead of the
// rows (natively), else they are read (Windows): either way every row is
// the picture's, in portions and again after the information once more,
// and a file cut short under that view fails the next portion.
TEST_F(SimpleReader, ALargeFileIsWalkedByReadingItsRowsFetchedAhead) {
  constexpr uint16_t kWidth = 4000;
  constexpr uint16_t kHeight = 1200;
  TempPicture picture("large.pct", Indexed(kWidth, kHeight, 8));
  ASSERT_GT(picture.bytes.size(), size_t{kSimpleViewLargest});
  Describe(picture);
  EXPECT_EQ(pluginSession.simpleView.bytes, nullptr);
  std::vector<uint8_t> rows(size_t{kHeight} * kWidth, 0xEE);
  for (uint32_t first = 0; first < kHeight; first += 100) {
    ASSERT_EQ(kelGetImagePortailData(rows.data() + size_t{kHeight - 100 - first} * kWidth, 100), 1);
  }
  const bool viewed = pluginSession.decoderBlock.inputBytes != nullptr;
  EXPECT_EQ(viewed, !PlatViewHoldsFile());
  if (viewed) {
    EXPECT_EQ(pluginSession.decoderBlock.inputBytes, pluginSession.simpleView.bytes);
  }
  for (uint32_t row = 0; row < kHeight; ++row) {
    ASSERT_EQ(Slot(rows, kHeight - 1 - row, kWidth), Row(picture, row)) << "row " << row;
  }
  ImageInfo info{};
  ASSERT_EQ(kelGetImageInfo(&info), 1);
  HostDeletePalette(info.palette);
  EXPECT_EQ(pluginSession.simpleView.bytes, nullptr) << "the rows' view goes with the walk";
  std::vector<uint8_t> again(rows.size());
  ASSERT_EQ(kelGetImagePortailData(again.data(), kHeight), 1);
  EXPECT_TRUE(again == rows);
  if (PlatViewHoldsFile()) return;

  ASSERT_EQ(kelGetImageInfo(&info), 1);
  HostDeletePalette(info.palette);
  ASSERT_EQ(kelGetImagePortailData(again.data(), 10), 1);
  std::vector<uint8_t> cut = picture.bytes;
  cut.resize(cut.size() / 3);
  ASSERT_TRUE(WriteFileBytes(picture.path(), cut));
  EXPECT_EQ(kelGetImagePortailData(again.data(), 10), 0);
  EXPECT_EQ(ReportReason(HostReadReport()), PictReason::kTruncated);
  EXPECT_EQ(pluginSession.simpleView.bytes, nullptr);
}

// The view lives from the information to the close of its file: a failed
// information holds none, and a file opened over another drops the other's.
TEST_F(SimpleReader, TheViewIsHeldFromTheInformationToTheClose) {
  TempPicture picture("held.pct", Indexed(8, 4, 8));
  Describe(picture);
  ASSERT_NE(pluginSession.simpleView.bytes, nullptr);
  uint8_t row[8];
  ASSERT_EQ(kelGetImagePortailData(row, 1), 1);
  EXPECT_EQ(pluginSession.decoderBlock.inputBytes, pluginSession.simpleView.bytes);
  EXPECT_NE(kelCloseFile(), 0);
  EXPECT_EQ(pluginSession.simpleView.bytes, nullptr);
  EXPECT_EQ(pluginSession.decoderBlock.inputBytes, nullptr) << "the decoder forgets the view";

  // A host that opens a file over another leaves the other open, but not
  // its view.
  TempPicture other("held-other.pct", Indexed(8, 4, 8));
  Describe(other);
  ASSERT_NE(pluginSession.simpleView.bytes, nullptr);
  const PlatHandle otherFile = pluginSession.simpleFile;
  ASSERT_EQ(kelOpenFile(picture.path().c_str()), 1) << "opened over the open file";
  EXPECT_EQ(pluginSession.simpleView.bytes, nullptr);
  EXPECT_EQ(pluginSession.decoderBlock.inputBytes, nullptr);
  EXPECT_NE(PlatCloseHandle(otherFile), 0);
  kelCloseFile();

  TempFile text("not-a-picture.pct");
  ASSERT_TRUE(WriteFileBytes(text.path, std::vector<uint8_t>(1000, 'x')));
  ASSERT_EQ(kelOpenFile(text.c_str()), 1);
  ImageInfo info{};
  EXPECT_EQ(kelGetImageInfo(&info), 0);
  EXPECT_EQ(pluginSession.simpleView.bytes, nullptr);
}

// A file changed in length after the information is not read in place: a
// change before the first portion has the rows read from the file, one
// after it fails the next portion as cut short. (Windows holds the open
// file against the change.)
TEST_F(SimpleReader, AFileChangedUnderItsViewIsNotReadInPlace) {
  if (PlatViewHoldsFile()) GTEST_SKIP() << "the system holds the file against the change";
  TempPicture picture("changed.pct", Direct(300, 40));
  const uint32_t stride = 900;
  std::vector<uint8_t> whole(size_t{40} * stride);
  Describe(picture);
  ASSERT_EQ(kelGetImagePortailData(whole.data(), 40), 1);

  std::vector<uint8_t> longer = picture.bytes;
  longer.resize(longer.size() + 5000, 0);  // bytes after the picture's end
  Describe(picture);
  ASSERT_TRUE(WriteFileBytes(picture.path(), longer));
  std::vector<uint8_t> rows(whole.size(), 0xEE);
  ASSERT_EQ(kelGetImagePortailData(rows.data(), 40), 1);
  EXPECT_EQ(pluginSession.decoderBlock.inputBytes, nullptr) << "the rows were read";
  EXPECT_TRUE(rows == whole);
  kelCloseFile();

  for (const size_t length : {picture.bytes.size() / 2, picture.bytes.size() + 5000}) {
    SCOPED_TRACE(length);
    ASSERT_TRUE(WriteFileBytes(picture.path(), picture.bytes));
    Describe(picture);
    ASSERT_EQ(kelGetImagePortailData(rows.data(), 10), 1);
    std::vector<uint8_t> changed = picture.bytes;
    changed.resize(length, 0);
    ASSERT_TRUE(WriteFileBytes(picture.path(), changed));
    EXPECT_EQ(kelGetImagePortailData(rows.data(), 10), 0);
    EXPECT_EQ(ReportReason(HostReadReport()), PictReason::kTruncated);
    EXPECT_EQ(pluginSession.simpleView.bytes, nullptr);
    EXPECT_EQ(kelGetImagePortailData(rows.data(), 10), 0) << "nor any portion after it";
    kelCloseFile();
  }
}

// A pixel read by handle in between takes the simple reader's buffers: its
// portions fail rather than decode into buffers that are gone.
TEST_F(SimpleReader, AReadByHandleInBetweenEndsThePortions) {
  TempPicture picture("between.pct", Indexed(8, 4, 8));
  Describe(picture);
  uint8_t row[8];
  ASSERT_EQ(kelGetImagePortailData(row, 1), 1);
  const HostImage image = ReadThroughHandle(LinkedReadEntries(), picture.path());
  EXPECT_EQ(image.readResult, 1);
  EXPECT_EQ(kelGetImagePortailData(row, 1), 0);
}

}  // namespace
