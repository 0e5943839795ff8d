/*
 * Runs the platform's image decoders over sample JPEG and PNG files and compares the pixels with
 * stored references. Decode is the common path: it fetches the decoder's function table, wraps the
 * file bytes in a MemoryStream, calls start, then rows until the image is complete or a call
 * fails, and then finish. The tests vary the inputs to that path: read size, colour order,
 * truncation, patched bytes, codec number and a header with a huge size. Failures come back in
 * Decoded as two results, one for start and one for the rows.
 */
#include "platform/images/image_decoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/image_compare.h"

namespace {

std::string QuickTimeData(const std::string& name) {
  return TestDataDir() + "/quicktime/" + name;
}

// The image's bytes handed out `chunk` at a time, as the codec does from
// its I/O buffer.
struct MemoryStream {
  // Must stay the first member: ReadMemory receives a pointer to this field and casts it back to
  // the whole MemoryStream.
  PictImageStream stream;
  // Borrowed, so the vector must outlive the stream.
  const std::vector<uint8_t>* bytes;
  size_t position;
  // Upper limit for a single read, whatever count the decoder asks for.
  uint32_t chunk;
};

// Hands out the least of what was asked for, what is left and the chunk size. With 10 bytes, a
// chunk of 7 and large requests the reads return 7, 3 and then 0, which is how the end of the data
// shows.
uint32_t ReadMemory(void* buffer, uint32_t count, PictImageStream* stream) {
  auto* memory = reinterpret_cast<MemoryStream*>(stream);
  size_t left = memory->bytes->size() - memory->position;
  if (left > count) left = count;
  if (left > memory->chunk) left = memory->chunk;
  std::copy(memory->bytes->begin() + static_cast<std::ptrdiff_t>(memory->position),
            memory->bytes->begin() + static_cast<std::ptrdiff_t>(memory->position + left),
            static_cast<uint8_t*>(buffer));
  memory->position += left;
  return static_cast<uint32_t>(left);
}

// Keeps a pointer to the caller's bytes and starts at position 0 through the value initialisation.
// The length field gives the total size, not the chunk, so a cut file announces its cut length.
MemoryStream StreamOver(const std::vector<uint8_t>& bytes, uint32_t chunk) {
  MemoryStream memory{};
  memory.stream.read = ReadMemory;
  memory.stream.length = static_cast<uint32_t>(bytes.size());
  memory.stream.owner = nullptr;
  memory.bytes = &bytes;
  memory.chunk = chunk;
  return memory;
}

// When start fails, rows keeps its kOk and the image stays empty, so a caller has to look at start
// before it trusts the other fields.
struct Decoded {
  PictImageResult start = PictImageResult::kOk;
  PictImageResult rows = PictImageResult::kOk;  // the first failing call's answer
  RgbImage image;
  bool alpha = false;  // the rows came with alpha
  RgbImage alphas;     // then their alpha as grey
};

// Decodes all of `bytes` in calls of 1, 2, 3, ... rows, red first (or blue
// first, turned back to red first).
Decoded Decode(uint32_t codec, const std::vector<uint8_t>& bytes, uint32_t chunk, bool bgr) {
  PictImageDecoder decoder{};
  PlatImageDecoders(&decoder);
  MemoryStream memory = StreamOver(bytes, chunk);
  Decoded out;
  PictImageInfo info{};
  void* image = nullptr;
  out.start = decoder.start(decoder.context, codec, &memory.stream, bgr ? 1 : 0, &info, &image);
  if (out.start != PictImageResult::kOk) {
    // A failed start must leave the image handle null, because this path returns without calling
    // finish.
    EXPECT_EQ(image, nullptr);
    return out;
  }
  out.image.width = info.width;
  out.image.height = info.height;
  out.alpha = info.alpha != 0;
  const uint32_t pixelBytes = out.alpha ? 4 : 3;
  // The 5 spare bytes make a decoder that ignores the stride and packs its rows tightly produce a
  // wrong picture. A 45 pixel row takes 140 bytes here without alpha and 185 with it.
  const uint32_t stride = info.width * pixelBytes + 5;  // rows need not touch
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * info.height);
  uint32_t done = 0;
  // Growing steps make the decoder resume at many different rows. For 29 rows the counts are 1, 2,
  // 3, 4, 5, 6, 7 and then 1, as min(8, 29 - 28) trims the last call to what is left.
  for (uint32_t step = 1; done < info.height && out.rows == PictImageResult::kOk; ++step) {
    const uint32_t count = std::min(step, info.height - done);
    out.rows = decoder.rows(image, rows.data() + static_cast<size_t>(done) * stride, stride, count);
    done += count;
  }
  // Runs after a failed rows call too, since start succeeded and the image handle has to be
  // released.
  decoder.finish(image);
  // The copy covers the full height even if a rows call failed. Rows that were not decoded then
  // show whatever the zeroed buffer holds, so the pixels count only when both results are kOk.
  for (uint32_t y = 0; y < info.height; ++y) {
    const uint8_t* row = rows.data() + static_cast<size_t>(y) * stride;
    for (uint32_t x = 0; x < info.width; ++x) {
      const uint8_t* p = row + pixelBytes * x;
      // Blue first data is swapped back here, which lets both orders be compared with the same
      // reference. Alpha is the fourth byte in either order.
      out.image.pixels.insert(out.image.pixels.end(), {bgr ? p[2] : p[0], p[1], bgr ? p[0] : p[2]});
      if (out.alpha) out.alphas.pixels.insert(out.alphas.pixels.end(), {p[3], p[3], p[3]});
    }
  }
  // Without alpha the grey image stays 0 by 0, in step with its empty pixel list.
  out.alphas.width = out.alpha ? info.width : 0;
  out.alphas.height = out.alpha ? info.height : 0;
  return out;
}

struct Sample {
  const char* name;
  uint32_t codec;
  ImageTolerance tolerance;
};

// PNG is lossless, so its samples allow no difference at all. JPEG decoders may round differently,
// hence the tolerance there.
const Sample kSamples[] = {
    {"base-45x29.jpg", kPictCodecJpeg, kJpegTolerance},
    {"prog-45x29.jpg", kPictCodecJpeg, kJpegTolerance},
    {"grey-45x29.jpg", kPictCodecJpeg, kJpegTolerance},
    {"s444-45x29.jpg", kPictCodecJpeg, kJpegTolerance},
    {"rgb-45x29.png", kPictCodecPng, {0, 0}},
    {"interlaced-45x29.png", kPictCodecPng, {0, 0}},
    {"palette-45x29.png", kPictCodecPng, {0, 0}},
    {"rgba-45x29.png", kPictCodecPng, {0, 0}},
    {"alpha-45x29.png", kPictCodecPng, {0, 0}},
};

// Swaps the extension for the reference's: base-45x29.jpg is checked against base-45x29.ref.ppm.
std::string ReferenceOf(const std::string& name) {
  return QuickTimeData(name.substr(0, name.rfind('.')) + ".ref.ppm");
}

TEST(ImageDecoders, MatchTheReferenceInEveryChunkingAndOrder) {
  for (const Sample& sample : kSamples) {
    const std::vector<uint8_t> bytes = ReadFileBytes(QuickTimeData(sample.name));
    ASSERT_FALSE(bytes.empty()) << sample.name;
    RgbImage want;
    ASSERT_TRUE(ReadPnm(ReferenceOf(sample.name), want)) << sample.name;
    // A chunk of 1 splits every multi-byte header field across reads, and 7 puts the breaks at odd
    // places, so a decoder that takes a short read for the end of the data fails here.
    for (const uint32_t chunk : {1u, 7u, 100000u}) {
      for (const bool bgr : {false, true}) {
        const Decoded got = Decode(sample.codec, bytes, chunk, bgr);
        ASSERT_EQ(got.start, PictImageResult::kOk) << sample.name;
        ASSERT_EQ(got.rows, PictImageResult::kOk) << sample.name;
        EXPECT_TRUE(CloseImage(got.image, want, sample.tolerance))
            << sample.name << " chunk " << chunk << (bgr ? " blue first" : " red first");
        // PNG images come with their alpha (opaque where they have none),
        // JPEG images without.
        EXPECT_EQ(got.alpha, sample.codec == kPictCodecPng) << sample.name;
        if (got.alpha) {
          const std::string name = sample.name;
          RgbImage alphas;
          // A sample without an .alpha.pgm file is expected to be opaque. The expectation then
          // borrows the decoded image's dimensions and sets each value to 255.
          if (!ReadPnm(QuickTimeData(name.substr(0, name.rfind('.')) + ".alpha.pgm"), alphas)) {
            alphas = got.alphas;
            std::fill(alphas.pixels.begin(), alphas.pixels.end(), 255);
          }
          EXPECT_TRUE(SameImage(got.alphas, alphas)) << sample.name;
        }
      }
    }
  }
}

// Whatever is cut off, no image comes out whole: the start or some rows fail.
TEST(ImageDecoders, CutImagesFail) {
  for (const Sample& sample : kSamples) {
    const std::vector<uint8_t> bytes = ReadFileBytes(QuickTimeData(sample.name));
    // Keeps the subtraction of 16 below from wrapping around, as the size is unsigned.
    ASSERT_GT(bytes.size(), 40u);
    // From nothing through the headers to the last bytes of the pixel data
    // (a JPEG without its end marker is still whole, so stop before that).
    for (size_t keep :
         {size_t{0}, size_t{1}, size_t{10}, size_t{100}, bytes.size() / 2, bytes.size() - 16}) {
      const std::vector<uint8_t> cut(bytes.begin(),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(keep));
      const Decoded got = Decode(sample.codec, cut, 100000, false);
      EXPECT_TRUE(got.start != PictImageResult::kOk || got.rows != PictImageResult::kOk)
          << sample.name << " cut to " << keep << " bytes decoded whole";
      // The codec number is a known one, so missing data must not be reported as a codec the
      // decoder lacks.
      EXPECT_NE(got.start, PictImageResult::kUnsupported) << sample.name << " cut to " << keep;
    }
  }
}

// Gives the offset of the first match, or the size of the data when there is none. Callers
// therefore compare the result with the size before using it.
size_t Find(const std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> marker) {
  const auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
  return static_cast<size_t>(at - bytes.begin());
}

// Damage that a decoder can see: each case must fail, never decode whole.
TEST(ImageDecoders, CorruptDataFails) {
  const std::vector<uint8_t> jpeg = ReadFileBytes(QuickTimeData("base-45x29.jpg"));
  const std::vector<uint8_t> png = ReadFileBytes(QuickTimeData("rgb-45x29.png"));
  ASSERT_FALSE(jpeg.empty());
  ASSERT_FALSE(png.empty());
  const size_t scan = Find(jpeg, {0xFF, 0xDA});
  const size_t frame = Find(jpeg, {0xFF, 0xC0});
  ASSERT_LT(scan, jpeg.size());
  // The component count sits 9 bytes into the frame header: marker 2, length 2, precision 1,
  // height 2, width 2.
  ASSERT_LT(frame + 9, jpeg.size());
  struct Case {
    const char* name;
    uint32_t codec;
    size_t offset;
    std::vector<uint8_t> bytes;
  };
  // Each case overwrites bytes in place at its offset, so the file keeps its length and only the
  // content is wrong. The two scan cases aim halfway between the scan marker and the end of the
  // file, well into the compressed data.
  const Case cases[] = {
      {"jpeg: table marker inside the scan",
       kPictCodecJpeg,
       (scan + jpeg.size()) / 2,
       {0xFF, 0xC4, 0x00}},
      {"jpeg: restart marker inside the scan",
       kPictCodecJpeg,
       (scan + jpeg.size()) / 2,
       {0xFF, 0xD3}},
      {"jpeg: 200 components", kPictCodecJpeg, frame + 9, {200}},
      {"jpeg: no start of image", kPictCodecJpeg, 1, {0xE0}},
      {"png: image data changed under its check sum", kPictCodecPng, png.size() / 2, {0x5A, 0xA5}},
      {"png: end chunk's check sum", kPictCodecPng, png.size() - 1, {0x00}},
      {"png: not a PNG signature", kPictCodecPng, 1, {'Q'}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = c.codec == kPictCodecJpeg ? jpeg : png;
    ASSERT_LE(c.offset + c.bytes.size(), bytes.size()) << c.name;
    std::copy(c.bytes.begin(), c.bytes.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
    const Decoded got = Decode(c.codec, bytes, 100000, false);
    // Stricter than the test for cut files: the answer must be kDamaged, though either start or a
    // rows call may give it, depending on when the decoder reaches the bad bytes.
    EXPECT_TRUE(got.start == PictImageResult::kDamaged || got.rows == PictImageResult::kDamaged)
        << c.name;
  }
}

// The bytes are a valid JPEG on purpose. The decoder has to go by the codec number it is given and
// not by what it recognises in the data.
TEST(ImageDecoders, OtherCodecsAreUnsupported) {
  const std::vector<uint8_t> jpeg = ReadFileBytes(QuickTimeData("base-45x29.jpg"));
  for (const uint32_t codec : {PictFourCC('r', 'l', 'e', ' '), PictFourCC('r', 'p', 'z', 'a'),
                               kPictCodecRaw, uint32_t{0}}) {
    EXPECT_EQ(Decode(codec, jpeg, 100000, false).start, PictImageResult::kUnsupported) << codec;
  }
}

// The CRC that PNG uses, worked out bit by bit with the reflected polynomial. The term 0u - (crc &
// 1u) is all ones when the low bit is set and zero otherwise, so it replaces a branch.
uint32_t Crc32(const uint8_t* bytes, size_t count) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A PNG that says it is larger than the decoder holds in memory is refused
// before anything that size is taken (an interlaced one is decoded whole).
TEST(ImageDecoders, HugeInterlacedPngIsRefusedUpFront) {
  std::vector<uint8_t> png = ReadFileBytes(QuickTimeData("interlaced-45x29.png"));
  // 33 bytes are the 8 byte signature and the whole IHDR chunk: length 4, type 4, data 13, check
  // sum 4.
  ASSERT_GT(png.size(), 33u);
  // IHDR: width and height at 16 and 20, its check sum over type and data at 29.
  for (size_t i : {16u, 20u}) {
    // Big-endian 00 00 FF FF makes each side 65535. At 3 bytes a pixel that would be nearly 12.9
    // billion bytes.
    png[i] = 0;
    png[i + 1] = 0;
    png[i + 2] = 0xFF;
    png[i + 3] = 0xFF;
  }
  // The 17 bytes are the chunk type and its 13 data bytes. The sum has to be renewed, or the
  // decoder could refuse the file as damaged and the size limit would go untested.
  const uint32_t crc = Crc32(png.data() + 12, 17);
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  const PictImageResult start = Decode(kPictCodecPng, png, 100000, false).start;
#if defined(_WIN32)
  // The system component has limits of its own and names them its way.
  EXPECT_NE(start, PictImageResult::kOk);
#else
  EXPECT_EQ(start, PictImageResult::kTooLarge);
#endif
}

}  // namespace
