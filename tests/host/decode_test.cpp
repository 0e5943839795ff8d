// pctconv info and decode, run as a user runs them, on every fixture.
#include <gtest/gtest.h>

#include <map>

#include "tests/host/bmp_files.h"
#include "tests/host/run_program.h"
#include "tests/host/scratch_folder.h"
#include "tests/support/image_compare.h"

namespace {

// The error tests check that the others are refused.
bool Readable(const std::string& name) {
  return DeliveryRefusal(name) == PictReason::kNone;
}

std::vector<std::string> ReadableFixtures() {
  std::vector<std::string> names;
  for (const std::string& name : AllPictures()) {
    if (Readable(name)) names.push_back(name);
  }
  return names;
}

// What pctconv decode -o makes of a fixture: its file name, as a BMP.
std::string BmpName(const std::string& pictureName) {
  const size_t slash = pictureName.rfind('/');
  const std::string file = slash == std::string::npos ? pictureName : pictureName.substr(slash + 1);
  return file.substr(0, file.rfind('.')) + ".bmp";
}

// Every fixture by every storage form, all in one run per form: each BMP is
// the reference picture, nothing else is left in the folder, and every form
// writes the same bytes as the default one.
TEST(PctconvDecode, EveryFixtureByEveryFormMatchesItsReference) {
  const std::vector<std::string> names = ReadableFixtures();
  ASSERT_GT(names.size(), 40u);
  const std::vector<std::string> forms = {"", "file", "mapping", "memory", "handle", "portions"};
  std::map<std::string, std::vector<uint8_t>> defaultBytes;
  for (const std::string& form : forms) {
    SCOPED_TRACE("--via " + (form.empty() ? std::string("(default)") : form));
    ScratchFolder out("decode-" + (form.empty() ? std::string("default") : form));
    std::vector<std::string> arguments = {"decode", "-q", "--no-progress", "-o", out.path};
    if (!form.empty()) arguments.insert(arguments.begin() + 1, {"--via", form});
    std::vector<std::string> expectedFiles;
    for (const std::string& name : names) {
      arguments.push_back(FixturePath(name));
      expectedFiles.push_back(BmpName(name));
    }
    std::sort(expectedFiles.begin(), expectedFiles.end());

    const ProgramRun run = RunPctconv(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(out.Files(), expectedFiles);
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      const std::vector<uint8_t> bytes = ReadFileBytes(out / BmpName(name));
      RgbImage have;
      RgbImage want;
      uint32_t bits = 0;
      std::string why;
      ASSERT_TRUE(ReadDecodedBmp(bytes, have, bits, why)) << why;
      ASSERT_TRUE(ReadDeliveredReference(name, want));
      EXPECT_TRUE(CloseImage(have, want, FixtureTolerance(name)));
      if (form.empty()) {
        defaultBytes[name] = bytes;
      } else {
        EXPECT_TRUE(bytes == defaultBytes[name]) << "differs from the default form's BMP";
      }
    }
  }
}

// What the BMP keeps of the picture beyond its pixels: the depth the plug-in
// hands over and the resolution.
TEST(PctconvDecode, DepthAndResolutionReachTheBmp) {
  struct Case {
    const char* fixture;
    uint32_t bits;
    int32_t pixelsPerMetre;
  };
  const Case cases[] = {
      {"syn-bits98-100x20.pct", 1, 2835},                             // bitmap, 72 dpi
      {"syn-pix2-37x23.pct", 4, 2835},                                // 2-bit rows widened to 4
      {"syn-pix4-37x23.pct", 4, 2835},    {"im-i8-37x23.pct", 8, 0},  // resolution 0 in the file
      {"syn-d16-37x23.pct", 24, 2835},                                // 16-bit pixels as 24
      {"gm-d32-5x3.pct", 24, 2835},
  };
  ScratchFolder out("decode-depths");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string target = out / "picture.bmp";
    const ProgramRun run = RunPctconv({"decode", FixturePath(c.fixture), target});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<uint8_t> bytes = ReadFileBytes(target);
    RgbImage image;
    uint32_t bits = 0;
    std::string why;
    ASSERT_TRUE(ReadDecodedBmp(bytes, image, bits, why)) << why;
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(BmpPixelsPerMetre(bytes), c.pixelsPerMetre);
  }
}

TEST(PctconvDecode, ProgressBarOnlyWhenAskedFor) {
  ScratchFolder out("decode-progress");
  const std::string in = FixturePath("im-d32-320x240.pct");
  for (const char* form : {"file", "portions"}) {
    SCOPED_TRACE(form);
    const ProgramRun shown = RunPctconv({"decode", "--progress", "--via", form, in, out / "a.bmp"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.err.find("] 100%"), std::string::npos) << shown.err;
    // Not a terminal: no bar unless forced.
    const ProgramRun quiet = RunPctconv({"decode", "--via", form, in, out / "b.bmp"});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
  }
}

TEST(PctconvInfo, OneLinePerPicture) {
  const ProgramRun run =
      RunPctconv({"info", FixturePath("syn-bits90-37x23.pct"), FixturePath("syn-pix2-37x23.pct"),
                  FixturePath("im-i8-37x23.pct"), FixturePath("im-d32-320x240.pct")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            FixturePath("syn-bits90-37x23.pct") +
                ": type=bilevel width=37 height=23 bits=1 resolution=72x72 stride=8 palette=2 "
                "container=preamble\n" +
                FixturePath("syn-pix2-37x23.pct") +
                ": type=indexed-4 width=37 height=23 bits=4 resolution=72x72 stride=20 "
                "palette=16 container=preamble\n" +
                FixturePath("im-i8-37x23.pct") +
                ": type=indexed-8 width=37 height=23 bits=8 resolution=0x0 stride=40 "
                "palette=256 container=preamble\n" +
                FixturePath("im-d32-320x240.pct") +
                ": type=direct-24 width=320 height=240 bits=24 resolution=0x0 stride=960 "
                "palette=0 container=preamble\n");
}

// Where the picture was found: after the preamble, at offset 0, in the data
// fork of a MacBinary or AppleSingle file; the same in JSON.
TEST(PctconvInfo, SaysWhereThePictureWasFound) {
  const struct {
    const char* fixture;
    const char* container;
  } cases[] = {
      {"legacy/textpre-i8-27x19.pct", "preamble"},    {"legacy/nopre-d32-35x21.pct", "none"},
      {"legacy/v1nopre-bits90-44x16.pct", "none"},    {"legacy/mb-d32-37x23.pct", "macbinary"},
      {"legacy/as-bits98-100x20.pct", "applesingle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const ProgramRun line = RunPctconv({"info", FixturePath(c.fixture)});
    ASSERT_EQ(line.status, 0) << line.err;
    EXPECT_NE(line.out.find(std::string(" container=") + c.container + "\n"), std::string::npos)
        << line.out;
    const ProgramRun json = RunPctconv({"info", "--json", FixturePath(c.fixture)});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find(std::string("\"container\": \"") + c.container + "\"}"),
              std::string::npos)
        << json.out;
  }
}

TEST(PctconvInfo, JsonArrayWithTheFailuresMarked) {
  ScratchFolder folder("info-json");
#if defined(_WIN32)
  const std::string name = "plain.pct";  // no quote in a Windows file name
#else
  const std::string name = "quote\"d.pct";
#endif
  const std::string text = folder / name;
  std::string escaped;
  for (const char c : text) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  WriteFileBytes(text, std::vector<uint8_t>(600, 'x'));
  const ProgramRun run = RunPctconv({"info", "--json", FixturePath("gm-d32-5x3.pct"), text});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "[\n  {\"file\": \"" + FixturePath("gm-d32-5x3.pct") +
                         "\", \"type\": \"direct-24\", \"typeCode\": 1, \"width\": 5, "
                         "\"height\": 3, \"bitsPerPixel\": 24, \"xResolution\": 72, "
                         "\"yResolution\": 72, \"rowStride\": 16, \"paletteSize\": 0, "
                         "\"container\": \"preamble\"},\n"
                         "  {\"file\": \"" +
                         escaped + "\", \"error\": \"not a PICT picture\"}\n]\n");
  EXPECT_EQ(run.err, "pctconv: " + text + ": not a PICT picture\n");
}

}  // namespace

#if !defined(_WIN32)
namespace {

// A general image tool reads the BMPs as pctconv's own test reader does:
// the headers mean to others what they mean here.
TEST(PctconvDecode, ImageMagickReadsTheBmpsAsTheReference) {
  if (!std::filesystem::exists("/usr/bin/convert")) GTEST_SKIP() << "no /usr/bin/convert";
  ScratchFolder out("decode-imagemagick");
  for (const char* name :
       {"syn-bits98-100x20.pct", "syn-pix2-37x23.pct", "im-i8q256-64x48.pct", "im-d32-37x23.pct"}) {
    SCOPED_TRACE(name);
    const std::string bmp = out / "picture.bmp";
    const std::string ppm = out / "picture.ppm";
    ASSERT_EQ(RunPctconv({"decode", FixturePath(name), bmp}).status, 0);
    const std::string command = "/usr/bin/convert '" + bmp + "' -depth 8 'ppm:" + ppm + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    RgbImage have;
    RgbImage want;
    ASSERT_TRUE(ReadPnm(ppm, have));
    ASSERT_TRUE(ReadDeliveredReference(name, want));
    EXPECT_TRUE(SameImage(have, want));
  }
}

}  // namespace
#endif
