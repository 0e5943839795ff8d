// What pctconv does with bad input, bad command lines and Ctrl-C: one line
// naming the file, the exit status, and no output left behind.
#include <gtest/gtest.h>

#include "tests/host/bad_input.h"
#include "tests/host/run_program.h"
#include "tests/host/scratch_folder.h"
#include "tests/support/quicktime_builder.h"

namespace {

// Keeps the first `length` bytes. `length` must not exceed the size of `bytes`, since the end
// iterator is computed without a check.
std::vector<uint8_t> Cut(const std::vector<uint8_t>& bytes, size_t length) {
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(length));
}

std::vector<uint8_t> Fixture(const char* name) {
  return ReadFileBytes(FixturePath(name));
}

// The start of a version-1 picture, cut in its clip region: preamble, size,
// frame, then 0x11 0x01.
std::vector<uint8_t> VersionOnePicture() {
  // After the version pair, opcode 0x01 opens a clip region whose length word 0x000A counts its
  // own two bytes. Eight bytes of rectangle are therefore announced, and only three are present.
  const uint8_t start[] = {0x11, 0x01, 0x01, 0x00, 0x0A, 0x00, 0x00, 0xFF};
  // 522 is the 512-byte preamble, the 2-byte size and the 8-byte frame, all left zero; the opcodes
  // start right behind them.
  std::vector<uint8_t> bytes(522 + sizeof start, 0);
  std::copy(std::begin(start), std::end(start), bytes.begin() + 522);
  return bytes;
}

// A picture whose pixels are a QuickTime image in a codec we do not read.
std::vector<uint8_t> RlePicture(uint32_t codec = 0x726C6520) {  // 'rle '
  QuickTimeSpec spec;
  spec.codec = codec;
  spec.width = 37;
  spec.height = 23;
  // Filler, not a real RLE stream: the cases below expect the codec itself to be refused, whatever
  // the data holds.
  spec.data = std::vector<uint8_t>(100, 0x11);
  return BuildQuickTimePicture(spec, 37, 23);
}

// A 1 x 1 map placed in a 9500 x 9500 frame: drawn on a canvas of 270 MB,
// more than the largest the plug-in draws.
std::vector<uint8_t> HugeFrame() {
  std::vector<uint8_t> bytes = Fixture("im-d32-1x1.pct");
  // The frame at the start and the extended header's rectangle: bottom, right.
  for (const size_t at : {size_t{518}, size_t{520}, size_t{544}, size_t{546}}) {
    // PICT words are big-endian: 9500 is 0x251C, stored as 0x25 then 0x1C. Only the bottom and
    // right words change, so both rectangles keep the top left corner of the fixture and must go
    // on agreeing with each other. At three bytes a pixel, 9500 x 9500 comes to 270,750,000 bytes.
    bytes[at] = 9500 >> 8;
    bytes[at + 1] = 9500 & 0xFF;
  }
  return bytes;
}

// Each bad input gets exactly one line naming it, status 1, and leaves the
// output folder as empty as it found it.
TEST(PctconvErrors, BadInputsGetOneLineAndNoOutput) {
  // Cut to the same half for several reading forms below, so that each form has to report the same
  // truncation.
  const std::vector<uint8_t> big = Fixture("im-d32-320x240.pct");
  // The unprintable codec 0x00727A7F is the bytes 00, 'r', 'z', 7F; the first and last cannot be
  // printed and are expected as question marks, giving '?rz?'. This keeps control characters out
  // of the error line.
  const InputCase cases[] = {
      {"text file", "decode", nullptr, std::vector<uint8_t>(700, 'a'), "not a PICT picture"},
      {"empty file", "decode", nullptr, {}, "not a PICT picture"},
      {"version 1 cut short", "decode", nullptr, VersionOnePicture(),
       "truncated: the file ends before the picture does"},
      {"cut in the header", "decode", nullptr, Cut(Fixture("im-i8-200x4.pct"), 1200),
       "truncated: the file ends before the picture does"},
      {"cut in the rows", "decode", nullptr, Cut(big, big.size() / 2),
       "truncated: the file ends before the picture does"},
      {"cut in the rows, by memory", "decode", "memory", Cut(big, big.size() / 2),
       "truncated: the file ends before the picture does"},
      {"cut in the rows, by portions", "decode", "portions", Cut(big, big.size() / 2),
       "truncated: the file ends before the picture does"},
      {"QuickTime image in a codec we do not read", "decode", nullptr, RlePicture(),
       "QuickTime-compressed ('rle ') picture: not supported"},
      {"QuickTime image in an unprintable codec", "decode", nullptr, RlePicture(0x00727A7F),
       "QuickTime-compressed ('?rz?') picture: not supported"},
      {"canvas beyond the largest", "decode", nullptr, HugeFrame(), "picture too large"},
      {"placed map cut in its rows", "decode", nullptr,
       Cut(Fixture("legacy/place-d32-24x16.pct"), 1400),
       "truncated: the file ends before the picture does"},
      {"bands out of order cut short, by portions", "decode", "portions",
       Cut(Fixture("legacy/bandsup-bits-66x26.pct"), 900),
       "truncated: the file ends before the picture does"},
  };
  ExpectEachFailsAlone(cases);
}

TEST(PctconvErrors, MissingInputAndUnwritableOutput) {
  ScratchFolder folder("errors-files");
  // A picture that decodes elsewhere in these tests, so the two failures that use it come from the
  // output path alone.
  const std::string picture = FixturePath("gm-d32-5x3.pct");

  const ProgramRun missing = RunPctconv({"decode", folder / "none.pct", folder / "out.bmp"});
  EXPECT_EQ(missing.status, 1);
  // rfind with position 0 can match only at the very start, which makes it a prefix test. The rest
  // of the line, the reason for the failure, is left open here and is printed if the check fails.
  EXPECT_EQ(missing.err.rfind("pctconv: " + folder / "none.pct" + ": cannot open: ", 0), 0u)
      << missing.err;

  const std::string nowhere = folder / "no-such-folder/out.bmp";
  const ProgramRun unwritable = RunPctconv({"decode", picture, nowhere});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err.rfind("pctconv: " + nowhere + ": cannot write: ", 0), 0u)
      << unwritable.err;

  const ProgramRun isFolder = RunPctconv({"decode", picture, folder.path});
  EXPECT_EQ(isFolder.status, 1);
  // Here the whole line is compared, because the reason is fixed wording and not left open as in
  // the two cases above.
  EXPECT_EQ(isFolder.err, "pctconv: " + folder.path + ": cannot write: it is a folder\n");
  // Checked once at the end, this covers all three runs: none may leave an output or a temporary
  // file in the folder.
  EXPECT_TRUE(folder.Files().empty());
}

// An existing output is replaced by a successful conversion only.
TEST(PctconvErrors, ExistingOutputIsReplacedOnlyAfterSuccess) {
  ScratchFolder folder("errors-existing");
  const std::string bad = folder / "bad.pct";
  const std::string target = folder / "out.bmp";
  const std::vector<uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  ASSERT_TRUE(WriteFileBytes(bad, Cut(Fixture("im-d32-320x240.pct"), 5000)));
  ASSERT_TRUE(WriteFileBytes(target, earlier));

  EXPECT_EQ(RunPctconv({"decode", bad, target}).status, 1);
  // The old contents must survive byte for byte, so a decode that fails partway may not have
  // truncated or overwritten the target.
  EXPECT_TRUE(ReadFileBytes(target) == earlier);
  // The exact list also catches a stray temporary file beside the target.
  EXPECT_EQ(folder.Files(), (std::vector<std::string>{"bad.pct", "out.bmp"}));

  EXPECT_EQ(RunPctconv({"decode", FixturePath("gm-d32-5x3.pct"), target}).status, 0);
  const std::vector<uint8_t> replaced = ReadFileBytes(target);
  // 54 bytes of headers (14 + 40), then three rows of five 24-bit pixels: 15 bytes each, padded to
  // 16, for 102 bytes in all. The earlier contents were 7 bytes, so the size alone shows the
  // replacement.
  EXPECT_EQ(replaced.size(), 54u + 16u * 3u);
  EXPECT_EQ(folder.Files(), (std::vector<std::string>{"bad.pct", "out.bmp"}));
}

// One bad input among several: the others are converted, the status says
// that not all were.
TEST(PctconvErrors, OneFailureDoesNotStopTheRest) {
  ScratchFolder in("errors-batch-in");
  ScratchFolder out("errors-batch-out");
  const std::string folder = out / "made/for/it";  // -o makes a missing folder
  ASSERT_TRUE(WriteFileBytes(in / "broken.pct", std::vector<uint8_t>(10, 0)));
  // One job keeps the messages in a fixed order, which the comparison of the whole error text
  // below relies on. The first fixture is given twice on purpose, so that two inputs claim the
  // same output name.
  const ProgramRun run = RunPctconv(
      {"decode", "-j", "1", "-o", folder, FixturePath("gm-d32-5x3.pct"), in / "broken.pct",
       FixturePath("syn-pix4-37x23.pct"), FixturePath("gm-d32-5x3.pct")});
  EXPECT_EQ(run.status, 1);
  // The repeated input's own line says "skipped", yet the summary counts it as failed: two
  // converted and two failed make up the four inputs, with skipped staying at 0.
  EXPECT_EQ(run.err, "pctconv: " + in / "broken.pct" +
                         ": not a PICT picture\n"
                         "pctconv: " +
                         FixturePath("gm-d32-5x3.pct") + ": skipped: its output " + folder +
                         "/gm-d32-5x3.bmp" + " is an earlier input's\n" +
                         "pctconv: converted 2, skipped 0, failed 2\n");
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    written.push_back(entry.path().filename().string());
  }
  // directory_iterator gives entries in no specified order, so the names are sorted before they
  // are compared.
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"gm-d32-5x3.bmp", "syn-pix4-37x23.bmp"}));
}

TEST(PctconvErrors, CtrlCStopsTheDecodeAndRemovesItsOutput) {
  const std::string picture = FixturePath("im-d32-320x240.pct");
  // The handle form is not in this list; encode_test.cpp interrupts it with a larger picture, as a
  // movable block reports progress only when the picture is large enough.
  for (const char* form : {"file", "mapping", "memory", "portions"}) {
    ExpectInterrupted({"decode", form, picture});
  }
}

TEST(PctconvCommandLine, UsageErrorsHelpAndVersion) {
  struct Case {
    std::vector<std::string> arguments;
    // Usage errors end with 2, which keeps them apart from the 1 of a conversion that failed.
    int status;
    const char* message;  // the first line on standard error
  };
  // The test creates none of the files named here. A status of 2 instead of an error about a
  // missing file thus shows that the command line is judged before any input is opened. The rows
  // also cover both spellings of an option value (`--via pipe` and `--via=portions`), and messages
  // that give an option's long name when the short one was typed.
  const Case cases[] = {
      {{}, 2, "pctconv: no command given"},
      {{"convert", "a", "b"}, 2, "pctconv: unknown command 'convert'"},
      {{"decode", "a.pct"}, 2, "pctconv: give one input and one output, or -o DIR and the inputs"},
      {{"decode", "--via", "pipe", "a", "b"},
       2,
       "pctconv: unknown --via form 'pipe' (memory, handle, mapping, file or portions)"},
      {{"encode", "--via=portions", "a", "b"},
       2,
       "pctconv: --via portions reads pictures only; encode takes memory, handle, mapping or "
       "file"},
      {{"decode", "-o"}, 2, "pctconv: option --output-dir needs a value"},
      {{"decode", "-j", "x", "a", "b"}, 2, "pctconv: option --jobs takes a number, not 'x'"},
      {{"decode", "-j", "0", "a", "b"}, 2, "pctconv: --jobs takes a number of at least 1"},
      {{"decode", "--png-level", "10", "a", "b.png"},
       2,
       "pctconv: --png-level takes 0 to 9, not 10"},
      {{"decode", "-f", "gif", "a", "b"},
       2,
       "pctconv: unknown format 'gif' (bmp, png, pnm, pbm, pgm, ppm or pam)"},
      {{"decode", "a.pct", "b.pct"},
       2,
       "pctconv: decode writes BMP, PNG or netpbm files, not PICT: b.pct"},
      {{"encode", "a.png", "b.png"}, 2, "pctconv: encode writes PICT files, not png: b.png"},
      {{"decode", "a.pct", "-"}, 2, "pctconv: give -f FORMAT for standard output"},
      {{"encode", "a.bmp", "-"}, 2, "pctconv: encode writes a PICT file, not standard output"},
      {{"encode", "-f", "pict", "a.bmp", "-"},
       2,
       "pctconv: encode writes a PICT file, not standard output"},
      {{"decode", "-r", "a"}, 2, "pctconv: -r needs -o DIR"},
      {{"info"}, 2, "pctconv: info needs at least one file"},
      {{"decode", "--fast", "a", "b"}, 2, "pctconv: unknown option --fast"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const ProgramRun run = RunPctconv(c.arguments);
    EXPECT_EQ(run.status, c.status);
    // Comparing the complete text means that nothing but the message and the hint may reach
    // standard error.
    EXPECT_EQ(run.err, std::string(c.message) + "\nTry 'pctconv --help' for more information.\n");
  }

  // `decode` without files would be a usage error, so status 0 shows that --help takes precedence
  // over the missing arguments.
  const ProgramRun help = RunPctconv({"decode", "--help"});
  EXPECT_EQ(help.status, 0);
  // The help is expected on standard output, and only its first line is pinned, so the rest can
  // change without touching this test.
  EXPECT_EQ(help.out.rfind("Usage: pctconv info [--json] FILE.pct...\n", 0), 0u) << help.out;
  const ProgramRun version = RunPctconv({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "pctconv 1.0.0\n");
}

TEST(PctconvCommandLine, PluginThatCannotBeLoaded) {
  ScratchFolder folder("errors-plugin");
  const std::string notALibrary = folder / "fake-plugin";
  // 64 zero bytes have no library header, so the file exists and can be read but the loader has to
  // reject it.
  ASSERT_TRUE(WriteFileBytes(notALibrary, std::vector<uint8_t>(64, 0)));
  const ProgramRun run =
      RunPctconv({"info", "--plugin", notALibrary, FixturePath("gm-d32-5x3.pct")});
  EXPECT_EQ(run.status, 1);
  // Only the prefix is compared, since what follows the path is the reason for the failed load,
  // which can differ between platforms.
  EXPECT_EQ(run.err.rfind("pctconv: cannot load the plug-in " + notALibrary + ": ", 0), 0u)
      << run.err;
  // The picture itself is a good one, so empty output shows that `info` reported nothing about it
  // without the plug-in.
  EXPECT_EQ(run.out, "");
}

}  // namespace
