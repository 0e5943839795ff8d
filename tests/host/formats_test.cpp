// pctconv's other formats, run as a user runs them: every fixture decoded to
// PNG and netpbm and read back by independent readers (ImageMagick and
// netpbm's own tools), pictures of every PNG, netpbm and BMP kind encoded and
// decoded back, and bad files of each format refused with one line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "tests/host/bad_input.h"
#include "tests/host/bmp_files.h"
#include "tests/host/run_program.h"
#include "tests/host/scratch_folder.h"
#include "tests/support/image_compare.h"

namespace {

[[maybe_unused]] bool Readable(const std::string& name) {
  return name.rfind("im-jpeg", 0) != 0;
}

[[maybe_unused]] std::string Stem(const std::string& name) {
  return name.substr(0, name.rfind('.'));
}

[[maybe_unused]] uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
         b[at + 3];
}

std::vector<uint8_t> Bytes(const std::string& text, size_t extra = 0, uint8_t fill = 0) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.resize(bytes.size() + extra, fill);
  return bytes;
}

// The same pixels, each sample within `slack`.
[[maybe_unused]] ::testing::AssertionResult NearImage(const RgbImage& have, const RgbImage& want,
                                                      int slack) {
  if (have.width != want.width || have.height != want.height) return SameImage(have, want);
  for (size_t i = 0; i < have.pixels.size(); ++i) {
    if (std::abs(int{have.pixels[i]} - int{want.pixels[i]}) > slack) {
      return ::testing::AssertionFailure() << "sample " << i << ": have " << int{have.pixels[i]}
                                           << ", want " << int{want.pixels[i]};
    }
  }
  return ::testing::AssertionSuccess();
}

#if !defined(_WIN32)

// Runs a shell command of the test's own, true when it exits with 0.
bool Shell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// What ImageMagick reads from a file, as 8-bit RGB on white.
bool ReadByImageMagick(const std::string& path, RgbImage& image, const std::string& scratch) {
  return Shell("/usr/bin/convert '" + path +
               "' -background white -flatten -depth 8 'ppm:" + scratch + "'") &&
         ReadPnm(scratch, image);
}

// Every readable fixture to each format in one run per format; ImageMagick
// reads each file back as the reference picture, netpbm's pngtopnm each PNG
// too, and pamfile names the kind of every netpbm file.
TEST(PctconvFormats, EveryFixtureToEveryFormatReadsBackAsItsReference) {
  std::vector<std::string> names;
  for (const std::string& name : FixturePictures()) {
    if (Readable(name)) names.push_back(name);
  }
  ScratchFolder bmps("formats-bmp");
  std::vector<std::string> arguments = {"decode", "-q", "-o", bmps.path};
  for (const std::string& name : names) arguments.push_back(FixturePath(name));
  ASSERT_EQ(RunPctconv(arguments).status, 0);

  for (const std::string format : {"png", "ppm", "pam", "pnm"}) {
    SCOPED_TRACE(format);
    ScratchFolder out("formats-" + format);
    arguments = {"decode", "-q", "-f", format, "-o", out.path};
    for (const std::string& name : names) arguments.push_back(FixturePath(name));
    const ProgramRun run = RunPctconv(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(out.Files().size(), names.size());
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      const std::string file = out / (Stem(name) + "." + format);
      RgbImage want;
      RgbImage have;
      ASSERT_TRUE(ReadReference(name, want));
      ASSERT_TRUE(ReadByImageMagick(file, have, out / "check.ppm"));
      EXPECT_TRUE(SameImage(have, want));
      const std::vector<uint8_t> bmp = ReadFileBytes(bmps / (Stem(name) + ".bmp"));
      const uint32_t bits = bmp[28];
      if (format == "png") {
        ASSERT_TRUE(Shell("pngtopnm '" + file + "' > '" + out.path + "/check2.ppm'"));
        ASSERT_TRUE(ReadPnm(out / "check2.ppm", have));
        EXPECT_TRUE(SameImage(have, want)) << "as pngtopnm reads it";
        // Indexed pictures stay indexed at their depth; the resolution is kept.
        const std::vector<uint8_t> png = ReadFileBytes(file);
        EXPECT_EQ(png[24], bits <= 8 ? bits : 8) << "bit depth";
        EXPECT_EQ(png[25], bits <= 8 ? 3 : 2) << "colour type";
        const std::string text(png.begin(), png.end());
        const size_t phys = text.find("pHYs");
        if (BmpPixelsPerMetre(bmp) == 0) {
          EXPECT_EQ(phys, std::string::npos) << "a resolution the picture does not give";
          continue;
        }
        ASSERT_NE(phys, std::string::npos);
        EXPECT_EQ(Be32(png, phys + 4), static_cast<uint32_t>(BmpPixelsPerMetre(bmp)));
        EXPECT_EQ(png[phys + 12], 1) << "in metres";
      } else {
        ASSERT_TRUE(Shell("pamfile '" + file + "' > '" + out.path + "/kind.txt'"));
        const std::vector<uint8_t> kind = ReadFileBytes(out / "kind.txt");
        const std::string said(kind.begin(), kind.end());
        const char* expected = format == "ppm" ? "PPM raw" : format == "pam" ? "PAM" : nullptr;
        if (expected != nullptr) {
          EXPECT_NE(said.find(expected), std::string::npos) << said;
        }
      }
    }
  }
}

// The netpbm kind chosen for .pnm, and PGM and PBM asked for: a bilevel
// picture is PBM, a grey one PGM, the pixels the reference's.
TEST(PctconvFormats, NetpbmKindsFollowThePicture) {
  struct Case {
    const char* fixture;
    const char* format;
    const char* kind;  // as pamfile names it
  };
  const Case cases[] = {
      {"syn-pix1-37x23.pct", "pnm", "PBM raw"}, {"gm-i8gray-37x23.pct", "pnm", "PGM raw"},
      {"im-d32-37x23.pct", "pnm", "PPM raw"},   {"gm-i8gray-37x23.pct", "pgm", "PGM raw"},
      {"syn-pix1-37x23.pct", "pbm", "PBM raw"}, {"syn-pix1-37x23.pct", "pam", "PAM"},
      {"gm-i8gray-37x23.pct", "pam", "PAM"},
  };
  ScratchFolder out("formats-kinds");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " to " + c.format);
    const std::string file = out / (std::string("out.") + c.format);
    const ProgramRun run = RunPctconv({"decode", FixturePath(c.fixture), file});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(Shell("pamfile '" + file + "' > '" + out.path + "/kind.txt'"));
    const std::vector<uint8_t> kind = ReadFileBytes(out / "kind.txt");
    EXPECT_NE(std::string(kind.begin(), kind.end()).find(c.kind), std::string::npos);
    RgbImage have;
    RgbImage want;
    ASSERT_TRUE(ReadReference(c.fixture, want));
    ASSERT_TRUE(ReadByImageMagick(file, have, out / "check.ppm"));
    EXPECT_TRUE(SameImage(have, want));
  }
}

// Pictures of every kind the formats hold, made by ImageMagick from the
// fixtures' references, encoded and decoded back: the pixels ImageMagick
// reads from the input (on white), within one step where alpha was put on
// white (the rounding of the two differs).
TEST(PctconvFormats, EveryInputKindEncodesAndDecodesBack) {
  struct Case {
    const char* name;
    const char* source;  // a fixture's reference
    const char* make;    // ImageMagick's options and output
    int slack;
  };
  const Case cases[] = {
      {"png rgb 8", "im-d32-37x23.ref.ppm", "png24:IN.png", 0},
      {"png rgb 16", "im-d32-37x23.ref.ppm", "-depth 16 png48:IN.png", 0},
      {"png rgba 8", "im-d32-37x23.ref.ppm",
       "-alpha set -channel A -fx 'i/w' +channel png32:IN.png", 1},
      {"png rgba 16", "im-d32-37x23.ref.ppm",
       "-alpha set -channel A -fx 'j/h' +channel -depth 16 png64:IN.png", 1},
      {"png palette 8", "im-i8-37x23.ref.ppm", "png8:IN.png", 0},
      // ImageMagick writes these two at 4 and 2 bits.
      {"png palette 4", "im-i8-37x23.ref.ppm", "-colors 4 -type palette IN.png", 0},
      {"png palette 2", "im-i8-37x23.ref.ppm", "-colors 2 -type palette IN.png", 0},
      {"png palette with transparency", "im-i8-37x23.ref.ppm",
       "-colors 16 -transparent-color white -fuzz 30% -transparent '#808080' png8:IN.png", 1},
      {"png grey 8", "gm-i8gray-37x23.ref.ppm",
       "-colorspace gray -define png:color-type=0 -define png:bit-depth=8 IN.png", 0},
      {"png grey 16", "gm-i8gray-37x23.ref.ppm",
       "-colorspace gray -depth 16 -define png:color-type=0 -define png:bit-depth=16 IN.png", 0},
      {"png grey 4", "gm-i8gray-37x23.ref.ppm",
       "-colorspace gray -depth 4 -define png:color-type=0 -define png:bit-depth=4 IN.png", 0},
      {"png grey 2", "gm-i8gray-37x23.ref.ppm",
       "-colorspace gray -depth 2 -define png:color-type=0 -define png:bit-depth=2 IN.png", 0},
      {"png grey 1", "gm-i8gray-37x23.ref.ppm",
       "-colorspace gray -threshold 50% -define png:color-type=0 -define png:bit-depth=1 IN.png",
       0},
      {"png grey and alpha", "gm-i8gray-37x23.ref.ppm",
       "-colorspace gray -alpha set -channel A -fx 'i/w' +channel -define png:color-type=4 "
       "IN.png",
       1},
      {"ppm", "im-d32-37x23.ref.ppm", "ppm:IN.ppm", 0},
      {"ppm plain", "im-d32-37x23.ref.ppm", "-compress none ppm:IN.ppm", 0},
      {"ppm 16-bit", "im-d32-37x23.ref.ppm", "-depth 16 ppm:IN.ppm", 0},
      {"pgm", "gm-i8gray-37x23.ref.ppm", "-colorspace gray pgm:IN.pgm", 0},
      {"pgm plain", "gm-i8gray-37x23.ref.ppm", "-colorspace gray -compress none pgm:IN.pgm", 0},
      {"pbm", "gm-i8gray-37x23.ref.ppm", "-threshold 50% pbm:IN.pbm", 0},
      {"pbm plain", "gm-i8gray-37x23.ref.ppm", "-threshold 50% -compress none pbm:IN.pbm", 0},
      {"pam rgb", "im-d32-37x23.ref.ppm", "pam:IN.pam", 0},
      {"pam rgb alpha", "im-d32-37x23.ref.ppm",
       "-alpha set -channel A -fx 'i/w' +channel pam:IN.pam", 1},
      {"pam grey", "gm-i8gray-37x23.ref.ppm", "-colorspace gray pam:IN.pam", 0},
      {"bmp rle8", "im-i8-37x23.ref.ppm", "-compress RLE bmp3:IN.bmp", 0},
      {"bmp 8", "im-i8-37x23.ref.ppm", "-type palette bmp3:IN.bmp", 0},
      {"bmp 24", "im-d32-37x23.ref.ppm", "bmp3:IN.bmp", 0},
  };
  ScratchFolder folder("formats-encode");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string make = c.make;
    const size_t at = make.find("IN.");
    const std::string input = folder / ("in" + make.substr(at + 2));
    make.replace(at, 2, folder / "in");
    ASSERT_TRUE(Shell("/usr/bin/convert '" + FixturePath(c.source) + "' " + make));
    RgbImage want;
    ASSERT_TRUE(ReadByImageMagick(input, want, folder / "want.ppm"));
    const ProgramRun saved = RunPctconv({"encode", input, folder / "out.pct"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    const bool alpha = c.slack > 0;
    EXPECT_EQ(saved.err,
              alpha ? "pctconv: " + input + ": its transparency was composited on white\n" : "");
    const ProgramRun read = RunPctconv({"decode", folder / "out.pct", folder / "back.ppm"});
    ASSERT_EQ(read.status, 0) << read.err;
    RgbImage have;
    ASSERT_TRUE(ReadPnm(folder / "back.ppm", have));
    EXPECT_TRUE(NearImage(have, want, c.slack));
    std::remove(input.c_str());
  }
}

#endif

// A small RLE BMP, written by hand: the data after a 40-byte header and a
// colour table of `colours` greys.
std::vector<uint8_t> RleBmp(uint32_t width, uint32_t height, uint32_t bits,
                            const std::vector<uint8_t>& data) {
  const uint32_t colours = 1u << bits;
  const uint32_t offset = 14 + 40 + 4 * colours;
  std::vector<uint8_t> b(offset, 0);
  auto le32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  le32(2, offset + static_cast<uint32_t>(data.size()));
  le32(10, offset);
  le32(14, 40);
  le32(18, width);
  le32(22, height);
  b[26] = 1;
  b[28] = static_cast<uint8_t>(bits);
  b[30] = bits == 8 ? 1 : 2;
  le32(34, static_cast<uint32_t>(data.size()));
  for (uint32_t i = 0; i < colours; ++i) {
    const auto v = static_cast<uint8_t>(i * 255 / (colours - 1));
    b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = v;
  }
  for (const uint8_t byte : data) b.push_back(byte);
  return b;
}

// Greys of an index, for the pictures above.
RgbImage GreyPicture(uint32_t width, uint32_t height, uint32_t bits,
                     const std::vector<uint8_t>& topDownIndices) {
  RgbImage image;
  image.width = width;
  image.height = height;
  for (uint8_t index : topDownIndices) {
    const auto v = static_cast<uint8_t>(index * 255 / ((1u << bits) - 1));
    image.pixels.insert(image.pixels.end(), {v, v, v});
  }
  return image;
}

// Runs, literals (odd lengths padded), moves, the padding some writers
// encode, and an end of bitmap before the last rows: the pixels skipped
// keep index 0.
TEST(PctconvFormats, RunLengthEncodedBmpsDecodeToTheirPixels) {
  struct Case {
    const char* name;
    uint32_t width;
    uint32_t height;
    uint32_t bits;
    std::vector<uint8_t> data;
    std::vector<uint8_t> pixels;  // top row first
  };
  const Case cases[] = {
      {"rle8 runs and literals",
       5,
       2,
       8,
       {2, 9, 0, 3, 1, 2, 3, 0, 0, 0, 5, 4, 0, 1},
       {4, 4, 4, 4, 4, 9, 9, 1, 2, 3}},
      {"rle8 move and early end",
       4,
       3,
       8,
       {1, 7, 0, 2, 2, 1, 1, 8, 0, 1},
       {0, 0, 0, 0, 0, 0, 0, 8, 7, 0, 0, 0}},
      {"rle8 padding encoded", 3, 1, 8, {3, 5, 1, 0, 0, 1}, {5, 5, 5}},
      {"rle4 runs and literals",
       5,
       2,
       4,
       {5, 0x12, 0, 0, 0, 3, 0xAB, 0xC0, 2, 0xF0, 0, 1},
       {10, 11, 12, 15, 0, 1, 2, 1, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder("formats-rle");
    ASSERT_TRUE(WriteFileBytes(folder / "in.bmp", RleBmp(c.width, c.height, c.bits, c.data)));
    const ProgramRun saved = RunPctconv({"encode", folder / "in.bmp", folder / "out.pct"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    ASSERT_EQ(RunPctconv({"decode", folder / "out.pct", folder / "back.ppm"}).status, 0);
    RgbImage have;
    ASSERT_TRUE(ReadPnm(folder / "back.ppm", have));
    EXPECT_TRUE(SameImage(have, GreyPicture(c.width, c.height, c.bits, c.pixels)));
  }
}

// Netpbm files written by pctconv read back by pctconv to the same pixels:
// the Windows build's only way to check them.
TEST(PctconvFormats, NetpbmOutputsEncodeBackExactly) {
  ScratchFolder folder("formats-netpbm");
  for (const char* format : {"ppm", "pam", "pnm"}) {
    for (const char* fixture : {"im-d32-37x23.pct", "im-i8-37x23.pct", "syn-pix1-37x23.pct"}) {
      SCOPED_TRACE(std::string(fixture) + " as " + format);
      const std::string made = folder / (std::string("made.") + format);
      ASSERT_EQ(RunPctconv({"decode", FixturePath(fixture), made}).status, 0);
      const ProgramRun saved = RunPctconv({"encode", made, folder / "again.pct"});
      ASSERT_EQ(saved.status, 0) << saved.err;
      ASSERT_EQ(RunPctconv({"decode", folder / "again.pct", folder / "again.ppm"}).status, 0);
      RgbImage have;
      RgbImage want;
      ASSERT_TRUE(ReadPnm(folder / "again.ppm", have));
      ASSERT_TRUE(ReadReference(fixture, want));
      EXPECT_TRUE(SameImage(have, want));
    }
  }
}

#if !defined(_WIN32)
std::vector<uint8_t> Flipped(std::vector<uint8_t> bytes, size_t at) {
  if (at < bytes.size()) bytes[at] = static_cast<uint8_t>(bytes[at] ^ 0x55);
  return bytes;
}

// The PNG with another width in its header and the header's CRC made right.
// PNG's CRC of bytes [from, to).
uint32_t PngCrc(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = from; i < to; ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> WithWidth(std::vector<uint8_t> png, uint32_t width) {
  if (png.size() < 33) return png;
  for (int i = 0; i < 4; ++i) png[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
  const uint32_t crc = PngCrc(png, 12, 29);
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  return png;
}

// A noisy picture whose image data fills several of the writer's joined
// IDAT chunks, at the fast default and at level 9: the chunks follow each
// other whole with every CRC right, none over 256 KiB and only the last
// shorter, and an independent reader gets the pixels back.
TEST(PctconvFormats, PngImageDataComesInWholeChunksOfAQuarterMegabyte) {
  ScratchFolder folder("formats-png-chunks");
  const std::string source = folder / "noise.ppm";
  ASSERT_TRUE(Shell("/usr/bin/convert -size 420x330 -seed 5 xc:gray +noise Random -depth 8 'ppm:" +
                    source + "'"));
  ASSERT_EQ(RunPctconv({"encode", source, folder / "noise.pct"}).status, 0);
  RgbImage want;
  ASSERT_TRUE(ReadPnm(source, want));
  for (const char* level : {"2", "9"}) {
    SCOPED_TRACE(std::string("level ") + level);
    const std::string png = folder / "noise.png";
    const ProgramRun run = RunPctconv({"decode", "--png-level", level, folder / "noise.pct", png});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<uint8_t> bytes = ReadFileBytes(png);
    std::vector<std::string> types;
    std::vector<uint32_t> idatLengths;
    size_t at = 8;
    while (at + 12 <= bytes.size()) {
      const uint32_t length = Be32(bytes, at);
      ASSERT_LE(at + 12 + length, bytes.size()) << "a chunk runs past the file";
      const std::string type(bytes.begin() + static_cast<long>(at + 4),
                             bytes.begin() + static_cast<long>(at + 8));
      EXPECT_EQ(Be32(bytes, at + 8 + length), PngCrc(bytes, at + 4, at + 8 + length))
          << "the CRC of " << type << " at " << at;
      if (type == "IDAT") idatLengths.push_back(length);
      if (types.empty() || types.back() != type) types.push_back(type);
      at += 12 + length;
    }
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "pHYs", "IDAT", "IEND"}));
    ASSERT_GE(idatLengths.size(), 2u);
    for (size_t i = 0; i + 1 < idatLengths.size(); ++i) EXPECT_EQ(idatLengths[i], 256u * 1024);
    EXPECT_LE(idatLengths.back(), 256u * 1024);
    ASSERT_TRUE(Shell("pngtopnm '" + png + "' > '" + folder.path + "/back.ppm'"));
    RgbImage have;
    ASSERT_TRUE(ReadPnm(folder / "back.ppm", have));
    EXPECT_TRUE(SameImage(have, want));
  }
}

// A PNG of `width` x `height` 8-bit greys with every chunk's CRC right.
std::vector<uint8_t> ValidPng(const std::string& folder, uint32_t width, uint32_t height) {
  const std::string path = folder + "/valid.png";
  Shell("/usr/bin/convert -size " + std::to_string(width) + "x" + std::to_string(height) +
        " gradient: -define png:color-type=0 -define png:bit-depth=8 '" + path + "'");
  return ReadFileBytes(path);
}
#endif

std::vector<uint8_t> Cut(const std::vector<uint8_t>& bytes, size_t length) {
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(length));
}

TEST(PctconvFormats, BadNetpbmAndRleFilesGetOneLineAndNoOutput) {
  const std::vector<uint8_t> ppm = Bytes("P6\n4 2\n255\n", 24, 7);
  const InputCase cases[] = {
      {"ppm cut in the header", "encode", nullptr, Bytes("P6\n4 "),
       "truncated: the netpbm header ends early"},
      {"ppm cut in the pixels", "encode", nullptr, Cut(ppm, ppm.size() - 1),
       "truncated: the netpbm pixel data ends early"},
      {"ppm of width 0", "encode", nullptr, Bytes("P6\n0 2\n255\n"),
       "damaged netpbm header: no width and height of at least 1"},
      {"ppm of an absurd width", "encode", nullptr, Bytes("P6\n99999999999 2\n255\n"),
       "damaged netpbm header: no width and height of at least 1"},
      {"ppm wider than a PICT picture", "encode", nullptr, Bytes("P5\n40000 1\n255\n"),
       "too large for a PICT picture: 40000 x 1 (at most 32767 pixels a side)"},
      {"pgm maxval 0", "encode", nullptr, Bytes("P5\n2 2\n0\n"),
       "damaged netpbm header: a largest sample value of 0"},
      {"plain pgm sample above maxval", "encode", nullptr, Bytes("P2\n2 1\n15\n3 16\n"),
       "damaged netpbm data: a sample of 16 above the largest, 15"},
      {"plain pbm with a 2", "encode", nullptr, Bytes("P1\n2 1\n0 2\n"),
       "damaged netpbm data: a PBM pixel that is not 0 or 1"},
      {"pam without ENDHDR", "encode", nullptr, Bytes("P7\nWIDTH 2\nHEIGHT 2\n"),
       "truncated: the PAM header ends early"},
      {"pam of 5 samples", "encode", nullptr,
       Bytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\n12345"),
       "unsupported PAM: depth 5 of tuple type '' (1 to 4 samples: grey or RGB, with or without "
       "alpha)"},
      {"rle8 run past the row", "encode", nullptr, RleBmp(3, 1, 8, {9, 1, 0, 1}),
       "damaged RLE data: a run of 9 pixels passes the end of row 0"},
      {"rle4 literal past the row", "encode", nullptr, RleBmp(3, 1, 4, {0, 9, 1, 2, 3, 4, 5, 0}),
       "damaged RLE data: a run of 9 pixels passes the end of row 0"},
      {"rle8 move past the last row", "encode", nullptr, RleBmp(3, 2, 8, {0, 2, 0, 5, 0, 1}),
       "damaged RLE data: a move past the last row"},
      {"rle8 cut", "encode", nullptr, RleBmp(3, 3, 8, {3, 1, 0, 0, 3}),
       "truncated: the RLE data ends early"},
      {"rle8 literal cut", "encode", nullptr, RleBmp(3, 2, 8, {0, 3, 1}),
       "truncated: the RLE data ends early"},
  };
  ExpectEachFailsAlone(cases);
}

// Every cut of a small file of each kind fails with one line and leaves
// nothing: no reader takes a part of a picture for the whole. Only a cut
// past the last pixel (an RLE file without its end code, a PNG cut in its
// end chunk) may still convert, and then to the whole picture.
TEST(PctconvFormats, EveryCutOfAnInputFails) {
  struct File {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t trailer;  // bytes after the last pixel
  };
  ScratchFolder folder("formats-cuts");
  std::vector<File> files = {
      {"ppm", Bytes("P6\n3 2\n255\n", 18, 9), 0},
      // Plain samples of one digit: a cut number would still be a number.
      {"plain pgm", Bytes("P2\n3 2\n255\n1 2 3\n4 5 6"), 0},
      {"pam",
       Bytes("P7\nWIDTH 2\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", 16, 200),
       0},
      {"rle8", RleBmp(4, 2, 8, {4, 1, 0, 0, 2, 3, 2, 4, 0, 1}), 2},
      {"rle4", RleBmp(4, 2, 4, {4, 0x12, 0, 0, 0, 4, 0x34, 0x56, 0, 1}), 2},
  };
#if !defined(_WIN32)
  files.push_back({"png", ValidPng(folder.path, 6, 4), 12});
#endif
  for (const File& file : files) {
    SCOPED_TRACE(file.name);
    const std::vector<uint8_t>& bytes = file.bytes;
    ASSERT_TRUE(WriteFileBytes(folder / "whole", bytes));
    const ProgramRun whole = RunPctconv({"encode", folder / "whole", folder / "whole.pct"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      SCOPED_TRACE(cut);
      ScratchFolder out("formats-cut-out");
      ASSERT_TRUE(WriteFileBytes(folder / "cut", Cut(bytes, cut)));
      const ProgramRun run = RunPctconv({"encode", folder / "cut", out / "out.pct"});
      if (cut >= bytes.size() - file.trailer && run.status == 0) {
        EXPECT_TRUE(ReadFileBytes(out / "out.pct") == ReadFileBytes(folder / "whole.pct"));
        continue;
      }
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_TRUE(out.Files().empty());
    }
  }
}

#if !defined(_WIN32)
TEST(PctconvFormats, BadPngFilesGetOneLineAndNoOutput) {
  ScratchFolder folder("formats-bad-png");
  const std::vector<uint8_t> png = ValidPng(folder.path, 40, 30);
  ASSERT_GT(png.size(), 60u);
  const std::vector<uint8_t> badCrc = Flipped(png, 29);  // the IHDR's CRC
  // Inside the pixel data: its CRC no longer fits.
  const std::string text(png.begin(), png.end());
  const std::vector<uint8_t> badData = Flipped(png, text.find("IDAT") + 6);
  const std::vector<uint8_t> huge = WithWidth(png, 0x7FFFFFFF);
  const std::vector<uint8_t> wide = WithWidth(png, 40000);
  const InputCase cases[] = {
      {"png cut in the signature", "encode", nullptr, Cut(png, 8),
       "truncated: the PNG file ends early"},
      {"png cut in the pixels", "encode", nullptr, Cut(png, png.size() - 30),
       "truncated: the PNG file ends early"},
      {"png with a bad header CRC", "encode", nullptr, badCrc,
       "damaged PNG: invalid chunk checksum"},
      {"png with bad pixel data", "encode", nullptr, badData, "damaged PNG: IDAT stream error"},
      {"png of 2^31 - 1 pixels a side", "encode", nullptr, huge,
       "too large for a PICT picture (at most 32767 pixels a side)"},
      {"png wider than a PICT picture", "encode", nullptr, wide,
       "too large for a PICT picture (at most 32767 pixels a side)"},
  };
  ExpectEachFailsAlone(cases);
}
#endif

}  // namespace
