// QuickTime pictures through the plug-in's read entries: the image decoded
// by the system's decoders into the host's storage, failures that leave
// nothing held, and images abandoned part-way given back.
#include <gtest/gtest.h>

#include "pict/common/image_decoder.h"
#include "platform/host_platform.h"
#include "plugin/image_decoding.h"
#include "plugin/read_report.h"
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

// ---- Images placed on the canvas: slices, translated, scaled, masked.

constexpr int32_t kOne = 0x10000;

// A reference image of `width` x `height`, white.
RgbImage WhiteImage(uint32_t width, uint32_t height) {
  RgbImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * height * 3, 255);
  return image;
}

// `piece` pasted at (x, y) of `into`, where `inside(px, py)` lets it (picture
// coordinates).
template <typename Inside>
void Paste(RgbImage& into, const RgbImage& piece, uint32_t x, uint32_t y, Inside inside) {
  for (uint32_t py = 0; py < piece.height; ++py) {
    for (uint32_t px = 0; px < piece.width; ++px) {
      if (x + px >= into.width || y + py >= into.height || !inside(x + px, y + py)) continue;
      for (int c = 0; c < 3; ++c) {
        into.pixels[((y + py) * into.width + x + px) * 3 + c] =
            piece.pixels[(py * piece.width + px) * 3 + c];
      }
    }
  }
}
void Paste(RgbImage& into, const RgbImage& piece, uint32_t x, uint32_t y) {
  Paste(into, piece, x, y, [](uint32_t, uint32_t) { return true; });
}

QuickTimeSpec ImageAt(const std::string& image, int32_t x, int32_t y, int32_t scale = kOne) {
  QuickTimeSpec spec;
  spec.codec = image.find(".png") != std::string::npos ? kPictCodecPng : kPictCodecJpeg;
  spec.width = 45;
  spec.height = 29;
  spec.data = ReadFileBytes(QuickTimeData(image));
  spec.matrix[0] = scale;
  spec.matrix[4] = scale;
  spec.matrix[6] = x * kOne;
  spec.matrix[7] = y * kOne;
  return spec;
}

// An 8-bit map of one colour, its bounds, source and destination `rect`.
std::vector<uint8_t> SolidMap(int top, int left, int bottom, int right, uint8_t red, uint8_t green,
                              uint8_t blue) {
  PictureBuilder map;
  map.bytes.clear();
  const int width = right - left;
  map.Word(0x0098).Word(0x8000u | static_cast<uint32_t>(width));
  map.PixMapAt(top, left, bottom, right, 0, 0, 8, 1, 8, 72);
  map.ColourTable({static_cast<uint16_t>(red * 257), static_cast<uint16_t>(green * 257),
                   static_cast<uint16_t>(blue * 257)});
  map.Rect(top, left, bottom, right).Rect(top, left, bottom, right).Word(0);
  for (int y = top; y < bottom; ++y)
    map.PackedRow(PackBits(Bytes(static_cast<size_t>(width), 0)), false);
  if ((map.bytes.size() & 1u) != 0) map.bytes.push_back(0);
  return map.bytes;
}

// `map` put before the first opcode after the header of what
// BuildQuickTimePicture made.
std::vector<uint8_t> WithMapFirst(std::vector<uint8_t> picture, const std::vector<uint8_t>& map) {
  const size_t at = 512 + 2 + 8 + 2 + 2 + 2 + 24 + 2;  // size, frame, version, header, DefHilite
  picture.insert(picture.begin() + static_cast<std::ptrdiff_t>(at), map.begin(), map.end());
  return picture;
}

struct PlacedCase {
  const char* name;
  std::vector<uint8_t> picture;
  RgbImage want;
  ImageTolerance tolerance;
  uint16_t xRes = 72;
};

std::vector<PlacedCase> PlacedCases() {
  std::vector<PlacedCase> cases;
  const RgbImage jpeg = Reference("base-45x29.jpg");
  const RgbImage png = Reference("rgb-45x29.png");
  {
    // Four slices, each its own JPEG, tiling a frame twice the image's size.
    RgbImage want = WhiteImage(90, 58);
    std::vector<QuickTimeSpec> rest;
    for (const auto& at : {std::make_pair(45, 0), std::make_pair(0, 29), std::make_pair(45, 29)}) {
      rest.push_back(ImageAt("base-45x29.jpg", at.first, at.second));
      Paste(want, jpeg, at.first, at.second);
    }
    Paste(want, jpeg, 0, 0);
    cases.push_back(
        {"slices",
         BuildQuickTimePicture(ImageAt("base-45x29.jpg", 0, 0), 90, 58, QuickTimeOpcodes(rest)),
         want, kJpegTolerance});
  }
  {
    RgbImage want = WhiteImage(60, 40);
    Paste(want, jpeg, 10, 5);
    cases.push_back({"translated", BuildQuickTimePicture(ImageAt("base-45x29.jpg", 10, 5), 60, 40),
                     want, kJpegTolerance});
  }
  {
    // Twice the size: each pixel drawn as 2 x 2.
    RgbImage want = WhiteImage(90, 58);
    for (uint32_t y = 0; y < 58; ++y) {
      for (uint32_t x = 0; x < 90; ++x) {
        for (int c = 0; c < 3; ++c) {
          want.pixels[(y * 90 + x) * 3 + c] = jpeg.pixels[((y / 2) * 45 + x / 2) * 3 + c];
        }
      }
    }
    cases.push_back({"doubled",
                     BuildQuickTimePicture(ImageAt("base-45x29.jpg", 0, 0, 2 * kOne), 90, 58), want,
                     kJpegTolerance});
  }
  // Half the size: the canvas keeps every pixel of the image, at twice the
  // frame's resolution.
  cases.push_back({"halved",
                   BuildQuickTimePicture(ImageAt("base-45x29.jpg", 0, 0, kOne / 2), 23, 15), jpeg,
                   kJpegTolerance, static_cast<uint16_t>((72 * 45 + 11) / 23)});
  {
    // Rows 5-11 show columns 5-29, rows 12-19 columns 18-29.
    QuickTimeSpec spec = ImageAt("base-45x29.jpg", 0, 0);
    for (const int word :
         {36, 5, 5, 20, 30, 5, 5, 30, 0x7FFF, 12, 5, 18, 0x7FFF, 20, 18, 30, 0x7FFF, 0x7FFF}) {
      PutWord(spec.mask, static_cast<uint32_t>(word));
    }
    RgbImage want = WhiteImage(45, 29);
    Paste(want, jpeg, 0, 0, [](uint32_t x, uint32_t y) {
      return (y >= 5 && y < 12 && x >= 5 && x < 30) || (y >= 12 && y < 20 && x >= 18 && x < 30);
    });
    cases.push_back({"masked", BuildQuickTimePicture(spec, 45, 29), want, kJpegTolerance});
  }
  {
    RgbImage want = WhiteImage(50, 35);
    Paste(want, png, 3, 4);
    cases.push_back({"png", BuildQuickTimePicture(ImageAt("rgb-45x29.png", 3, 4), 50, 35), want,
                     ImageTolerance{0, 0}});
  }
  {
    QuickTimeSpec spec = ImageAt("rgb-45x29.png", 5, 2);
    spec.codec = kPictCodecRaw;
    spec.data = png.pixels;  // 24-bit rows, red first
    RgbImage want = WhiteImage(52, 33);
    Paste(want, png, 5, 2);
    cases.push_back({"raw", BuildQuickTimePicture(spec, 52, 33), want, ImageTolerance{0, 0}});
  }
  {
    // A map before the image shows where the image leaves it; the map after
    // the image inside its place is the writer's placeholder, not drawn; a
    // map after it that reaches outside is drawn over it.
    std::vector<uint8_t> after = SolidMap(5, 10, 34, 55, 0, 0, 0);
    const std::vector<uint8_t> over = SolidMap(0, 0, 12, 16, 255, 0, 0);
    after.insert(after.end(), over.begin(), over.end());
    RgbImage want = WhiteImage(60, 40);
    RgbImage blue = WhiteImage(60, 40);
    for (size_t i = 0; i < blue.pixels.size(); i += 3) blue.pixels[i] = blue.pixels[i + 1] = 0;
    Paste(want, blue, 0, 0);
    Paste(want, jpeg, 10, 5);
    RgbImage red = WhiteImage(16, 12);
    for (size_t i = 0; i < red.pixels.size(); i += 3) red.pixels[i + 1] = red.pixels[i + 2] = 0;
    Paste(want, red, 0, 0);
    const std::vector<uint8_t> picture =
        WithMapFirst(BuildQuickTimePicture(ImageAt("base-45x29.jpg", 10, 5), 60, 40, after),
                     SolidMap(0, 0, 40, 60, 0, 0, 255));
    cases.push_back({"composed", picture, want, kJpegTolerance});
  }
  {
    // A PNG with alpha drawn over what lies below it: a blue map, and the
    // white frame where the map does not reach.
    RgbImage alpha;
    EXPECT_TRUE(ReadPnm(QuickTimeData("alpha-45x29.alpha.pgm"), alpha));
    RgbImage under = WhiteImage(50, 35);
    RgbImage blue = WhiteImage(50, 20);
    for (size_t i = 0; i < blue.pixels.size(); i += 3) blue.pixels[i] = blue.pixels[i + 1] = 0;
    Paste(under, blue, 0, 0);
    const RgbImage want = DrawnOver(under, Reference("alpha-45x29.png"), alpha, 3, 4);
    QuickTimeSpec spec = ImageAt("alpha-45x29.png", 3, 4);
    cases.push_back(
        {"alpha",
         WithMapFirst(BuildQuickTimePicture(spec, 50, 35), SolidMap(0, 0, 20, 50, 0, 0, 255)), want,
         ImageTolerance{0, 0}});
  }
  return cases;
}

TEST(QuickTimeRead, PlacedImagesAreDrawnOnTheCanvas) {
  for (const PlacedCase& c : PlacedCases()) {
    SCOPED_TRACE(c.name);
    TempFile file("qt-placed.pct");
    WriteFileBytes(file.path, c.picture);
    const HostImage read = ReadThroughHandle(LinkedReadEntries(), file.path);
    ASSERT_EQ(read.headerResult, 1) << to_string(ReportReason(read.report));
    EXPECT_EQ(read.readResult, 1);
    EXPECT_EQ(read.header.bitsPerPixel, 24);
    EXPECT_EQ(read.header.xResolution, c.xRes);
    EXPECT_TRUE(CloseImage(HostRows(read), c.want, c.tolerance));
    EXPECT_TRUE(SessionHoldsNoBuffer());
    EXPECT_FALSE(SessionImageHeld());
  }
}

// What the canvas cannot place is refused with its reason; a slice that
// does not decode fails the picture and gives everything back.
TEST(QuickTimeRead, ImagesThatCannotBePlacedAreRefused) {
  struct Refusal {
    const char* name;
    QuickTimeSpec spec;
    PictReason reason;
  };
  std::vector<Refusal> refusals;
  QuickTimeSpec turned = ImageAt("base-45x29.jpg", 29, 0);
  turned.matrix[0] = 0;
  turned.matrix[1] = kOne;
  turned.matrix[3] = -kOne;
  turned.matrix[4] = 0;
  refusals.push_back({"rotated", turned, PictReason::kQuickTimeMatrix});
  QuickTimeSpec mirrored = ImageAt("base-45x29.jpg", 45, 0, -kOne);
  refusals.push_back({"mirrored", mirrored, PictReason::kQuickTimeMatrix});
  QuickTimeSpec perspective = ImageAt("base-45x29.jpg", 10, 0);
  perspective.matrix[2] = 0x100;
  refusals.push_back({"perspective", perspective, PictReason::kQuickTimeMatrix});
  QuickTimeSpec matte = ImageAt("base-45x29.jpg", 10, 0);
  matte.matte.assign(86, 0);
  matte.matte[3] = 86;
  refusals.push_back({"matte", matte, PictReason::kQuickTimeMatte});
  QuickTimeSpec rle = ImageAt("base-45x29.jpg", 10, 0);
  rle.codec = PictFourCC('r', 'l', 'e', ' ');
  refusals.push_back({"codec", rle, PictReason::kQuickTimeCodec});
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    TempFile file("qt-refused.pct");
    WriteFileBytes(file.path, BuildQuickTimePicture(r.spec, 60, 40));
    const HostImage read = ReadThroughHandle(LinkedReadEntries(), file.path);
    EXPECT_EQ(read.headerResult, 0);
    EXPECT_EQ(ReportReason(read.report), r.reason);
    EXPECT_EQ(HostReadDetail(), r.reason == PictReason::kQuickTimeCodec ? rle.codec : 0u);
    EXPECT_TRUE(SessionHoldsNoBuffer());
  }
  {
    // The codec named from the canvas's plan too: an image after a map.
    TempFile file("qt-refused.pct");
    WriteFileBytes(file.path, WithMapFirst(BuildQuickTimePicture(rle, 60, 40),
                                           SolidMap(0, 0, 40, 60, 0, 0, 255)));
    const HostImage read = ReadThroughHandle(LinkedReadEntries(), file.path);
    EXPECT_EQ(read.headerResult, 0);
    EXPECT_EQ(ReportReason(read.report), PictReason::kQuickTimeCodec);
    EXPECT_EQ(HostReadDetail(), rle.codec);
    EXPECT_EQ(ReportReasonText(read.report, HostReadDetail()),
              "QuickTime-compressed ('rle ') picture: not supported");
  }

  // The second of two slices cut short, and one whose bytes are noise.
  std::vector<uint8_t> cut = ReadFileBytes(QuickTimeData("base-45x29.jpg"));
  cut.resize(cut.size() / 2);
  std::vector<uint8_t> noise = ReadFileBytes(QuickTimeData("base-45x29.jpg"));
  for (size_t i = 200; i < noise.size() - 2; i += 7) noise[i] = static_cast<uint8_t>(i * 31);
  for (const std::vector<uint8_t>& data : {cut, noise}) {
    QuickTimeSpec second = ImageAt("base-45x29.jpg", 45, 0);
    second.data = data;
    TempFile file("qt-corrupt.pct");
    WriteFileBytes(file.path, BuildQuickTimePicture(ImageAt("base-45x29.jpg", 0, 0), 90, 29,
                                                    QuickTimeOpcodes({second})));
    const HostImage read = ReadThroughHandle(LinkedReadEntries(), file.path);
    EXPECT_EQ(read.headerResult == 1 && read.readResult == 1, false);
    EXPECT_TRUE(SessionHoldsNoBuffer());
    EXPECT_FALSE(SessionImageHeld());
  }
}

}  // namespace
