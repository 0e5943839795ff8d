// QuickTime pictures through the plug-in's read entries: the image decoded
// by the system's decoders into the host's storage, failures that leave
// nothing held, and images abandoned part-way given back.
#include <gtest/gtest.h>

#include "pict/common/image_decoder.h"
#include "plugin/image_decoding.h"
#include "tests/plugin/read_linked.h"
#include "tests/support/image_compare.h"
#include "tests/support/quicktime_builder.h"

namespace {

std::string QuickTimeData(const std::string& name) {
  return TestDataDir() + "/quicktime/" + name;
}

struct QuickTimeFile {
  explicit QuickTimeFile(const std::string& image, const std::vector<uint8_t>& data = {})
      : file("qt.pct") {
    QuickTimeSpec spec;
    spec.codec = image.find(".png") != std::string::npos ? kPictCodecPng : kPictCodecJpeg;
    spec.width = 45;
    spec.height = 29;
    spec.data = data.empty() ? ReadFileBytes(QuickTimeData(image)) : data;
    WriteFileBytes(file.path, BuildQuickTimePicture(spec, 45, 29));
  }
  TempFile file;
};

RgbImage Reference(const std::string& image) {
  RgbImage want;
  EXPECT_TRUE(ReadPnm(QuickTimeData(image.substr(0, image.rfind('.')) + ".ref.ppm"), want));
  return want;
}

TEST(QuickTimeRead, ImagesReachEveryStorageAsDecoded) {
  for (const char* image : {"base-45x29.jpg", "prog-45x29.jpg", "interlaced-45x29.png"}) {
    SCOPED_TRACE(image);
    const QuickTimeFile picture(image);
    const ImageTolerance tolerance = std::string(image).find(".png") != std::string::npos
                                         ? ImageTolerance{0, 0}
                                         : kJpegTolerance;
    for (const Storage storage : {Storage::kAddress, Storage::kMapping, Storage::kFile}) {
      ReadRequest request;
      request.storage = storage;
      const HostImage read = ReadThroughHandle(LinkedReadEntries(), picture.file.path, request);
      ASSERT_EQ(read.headerResult, 1);
      EXPECT_EQ(read.header.bitsPerPixel, 24);
      EXPECT_EQ(read.readResult, 1);
      EXPECT_TRUE(CloseImage(HostRows(read), Reference(image), tolerance));
      EXPECT_TRUE(SessionHoldsNoBuffer());
    }
    const HostImage portions = ReadThroughName(LinkedReadEntries(), picture.file.path, 4);
    EXPECT_EQ(portions.readResult, 1);
    EXPECT_TRUE(CloseImage(HostRows(portions), Reference(image), tolerance));
  }
}

// The header is whole, the image data is not: the pixel read fails and
// gives everything back.
TEST(QuickTimeRead, DamagedImageFailsThePixelRead) {
  std::vector<uint8_t> jpeg = ReadFileBytes(QuickTimeData("base-45x29.jpg"));
  jpeg.resize(jpeg.size() / 2);
  const QuickTimeFile picture("base-45x29.jpg", jpeg);
  const HostImage read = ReadThroughHandle(LinkedReadEntries(), picture.file.path);
  EXPECT_EQ(read.headerResult, 1);
  EXPECT_EQ(read.readResult, 0);
  EXPECT_TRUE(SessionHoldsNoBuffer());
}

// A reading by name stopped after one portion keeps its image started
// until the next header read, which gives it back.
TEST(QuickTimeRead, AbandonedImageIsGivenBackByTheNextRead) {
  const QuickTimeFile picture("base-45x29.jpg");
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(kelOpenFile(picture.file.path.c_str()), 1);
    ImageInfo info{};
    ASSERT_EQ(kelGetImageInfo(&info), 1);
    std::vector<uint8_t> portion(static_cast<size_t>(info.width) * 3 * 4 + 64);
    EXPECT_EQ(kelGetImagePortailData(portion.data(), 2), 1);
    EXPECT_TRUE(SessionImageHeld());
    EXPECT_NE(kelCloseFile(), 0);
  }
  // A close with no file open releases the buffers, and the image with them.
  EXPECT_EQ(kelCloseFile(), 0);
  EXPECT_TRUE(SessionHoldsNoBuffer());
  EXPECT_FALSE(SessionImageHeld());
  // A whole read finishes its image at the last row.
  EXPECT_EQ(ReadThroughHandle(LinkedReadEntries(), picture.file.path).readResult, 1);
  EXPECT_FALSE(SessionImageHeld());
}

}  // namespace
