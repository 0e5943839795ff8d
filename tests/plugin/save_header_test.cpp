// kelSaveHeader through the plug-in's core, looking into the session: what
// each depth and width make of the encoder's block and buffers, the headers
// it refuses (and that they leave nothing held), the host's palette in the
// palette buffer, and the write procedure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kelpct32.h"
#include "platform/host_platform.h"
#include "plugin/header_save.h"
#include "plugin/session.h"
#include "tests/plugin/save_host.h"
#include "tests/support/fixtures.h"
#include "tests/support/temp_files.h"

namespace {

bool SessionHoldsNothing() {
  const PluginSession& s = pluginSession;
  return s.ioHandle == nullptr && s.rowBufferHandle == nullptr && s.stateHandle == nullptr &&
         s.paletteHandle == nullptr && !s.encoderReady;
}

bool SessionHoldsEncoderBuffers() {
  const PluginSession& s = pluginSession;
  return s.ioHandle != nullptr && s.rowBufferHandle != nullptr && s.stateHandle != nullptr &&
         s.paletteHandle != nullptr && s.encoderReady;
}

// A host file to save into, closed and removed at the end.
struct SaveFile {
  TempFile path{"save-header.pct"};
  PlatFile handle = HostCreateFile(path.c_str());
  ~SaveFile() {
    if (handle != kPlatNoFile) HostCloseFile(handle);
    ReleaseSessionBuffers();
  }
  int32_t Size() const {
    const int32_t at = HostSeekFile(handle, 0, 1);
    const int32_t end = HostSeekFile(handle, 0, 2);
    HostSeekFile(handle, at, 0);
    return end;
  }
};

struct GeometryCase {
  const char* name;
  int16_t bits;
  int32_t width;
  int16_t colourClass;
  int32_t saveKind;
  uint32_t codecRowBytes;
  uint32_t rowsPerChunk;
  uint32_t ioBufferSize;
};

// Rows per chunk fill 65535 bytes; the I/O buffer is never below 65535.
const GeometryCase kGeometry[] = {
    {"bilevel 13 wide", 1, 13, kPictClassBilevel, 0, 2, 32767, 65535},
    {"bilevel widest", 1, 32767, kPictClassBilevel, 0, 4096, 15, 65535},
    {"4-bit 10 wide: 5 bytes made even", 4, 10, kPictClassIndexed, 2, 6, 10922, 65535},
    {"4-bit 12 wide", 4, 12, kPictClassIndexed, 2, 6, 10922, 65535},
    {"4-bit 13 wide", 4, 13, kPictClassIndexed, 2, 8, 8191, 65535},
    {"8-bit one pixel", 8, 1, kPictClassIndexed, 3, 1, 65535, 65535},
    {"8-bit 300 wide", 8, 300, kPictClassIndexed, 3, 300, 218, 65535},
    {"8-bit widest", 8, 32767, kPictClassIndexed, 3, 32767, 2, 65535},
    {"24-bit 100 wide", 24, 100, kPictClassDirect, 1, 300, 218, 65535},
    {"24-bit 8192 wide", 24, 8192, kPictClassDirect, 1, 24576, 2, 65535},
    {"24-bit widest", 24, 21675, kPictClassDirect, 1, 65025, 1, 65535},
};

TEST(SaveHeader, EachDepthAndWidthSizesTheEncodersBuffers) {
  for (const GeometryCase& c : kGeometry) {
    SCOPED_TRACE(c.name);
    SaveFile file;
    ImageHeader header = HostHeader(c.bits, c.width, 7);
    header.typeCode = 9;              // the save side takes the type from the depth
    header.xResolution = 0x12340096;  // only the low 16 bits count
    header.yResolution = 300;
    ASSERT_EQ(kelSaveHeader(file.handle, &header, 1, 0), 1);
    const PluginSession& s = pluginSession;
    const PictCodecBlock& block = s.encoderBlock;
    EXPECT_TRUE(SessionHoldsEncoderBuffers());
    EXPECT_EQ(s.writeHandle, file.handle);
    EXPECT_EQ(s.saveKind, c.saveKind);
    EXPECT_EQ(s.imageWidth, static_cast<uint32_t>(c.width));
    EXPECT_EQ(s.imageHeight, 7u);
    EXPECT_EQ(s.hostBitsPerPixel, c.bits);
    EXPECT_EQ(s.hostStride, static_cast<uint32_t>(header.rowStride));
    EXPECT_EQ(s.codecRowBytes, c.codecRowBytes);
    EXPECT_EQ(block.rowBytes, c.codecRowBytes);
    EXPECT_EQ(block.colourClass, c.colourClass);
    EXPECT_EQ(block.bitsPerPixel, c.bits);
    EXPECT_EQ(block.width, c.width);
    EXPECT_EQ(block.height, 7);
    EXPECT_EQ(block.xRes, 150);
    EXPECT_EQ(block.yRes, 300);
    EXPECT_EQ(block.flags, PictFlagPixelsBGR);
    EXPECT_EQ(block.writeProc, &FileWriteProc);
    EXPECT_EQ(block.rowCount, c.rowsPerChunk);
    EXPECT_EQ(block.rowBufferSize, c.rowsPerChunk * c.codecRowBytes);
    EXPECT_EQ(block.ioBufferSize, c.ioBufferSize);
    // Nothing is written before the pixel save.
    EXPECT_EQ(file.Size(), 0);
  }
}

struct RefusedCase {
  const char* name;
  ImageHeader header;
};

ImageHeader WithStride(ImageHeader header, int32_t stride) {
  header.rowStride = stride;
  return header;
}

const RefusedCase kRefused[] = {
    {"16 bits per pixel", HostHeader(16, 10, 10)},
    {"32 bits per pixel", HostHeader(32, 10, 10)},
    {"2 bits per pixel", HostHeader(2, 10, 10)},
    {"0 bits per pixel", HostHeader(0, 10, 10)},
    {"width 0", HostHeader(8, 0, 10)},
    {"height 0", HostHeader(8, 10, 0)},
    {"negative width", HostHeader(8, -10, 10)},
    {"negative height", HostHeader(24, 10, -1)},
    // Rectangles of the file are signed 16-bit.
    {"width 32768", HostHeader(8, 32768, 2)},
    {"height 32768", HostHeader(1, 8, 32768)},
    // Cut to 16 bits this would be a picture 10 pixels wide.
    {"width 65546", HostHeader(8, 65546, 2)},
    {"height 65537", HostHeader(8, 4, 65537)},
    // An incompressible row this wide overflows its 16-bit count.
    {"24-bit width 21676", HostHeader(24, 21676, 2)},
    {"row stride below the row's bytes", WithStride(HostHeader(8, 10, 3), 8)},
    {"4-bit stride below the even row length", WithStride(HostHeader(4, 10, 3), 5)},
    {"negative row stride", WithStride(HostHeader(8, 10, 3), -12)},
};

// Where the host asks for whole pieces, the I/O buffer holds the picture's
// rows packed at their worst with the header (4100 bytes of room), never
// less than 65535 bytes, and grows with the picture up to 5 pieces of 64
// KiB, where the encoder's writes are a quarter megabyte each.
TEST(SaveHeader, TallerPicturesGatherUpToFourPiecesAndOne) {
  HostAskWholeWrites(true);
  const struct {
    int16_t bits;
    int32_t width, height;
    uint32_t ioBufferSize;
  } cases[] = {
      {8, 32767, 7, 4100 + 7 * (2 + 32767 + 259)},  {24, 21675, 4, 4100 + 4 * (2 + 65025 + 513)},
      {24, 100, 1000, 4100 + 1000 * (2 + 300 + 3)}, {8, 4000, 60, 4100 + 60 * (2 + 4000 + 32)},
      {8, 4000, 300, 5 * kPictWriteBlock},          {24, 4000, 3000, 5 * kPictWriteBlock},
      {24, 21675, 7, 5 * kPictWriteBlock},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << "-bit " << c.width << " x " << c.height);
    SaveFile file;
    ImageHeader header = HostHeader(c.bits, c.width, c.height);
    ASSERT_EQ(kelSaveHeader(file.handle, &header, 1, 0), 1);
    EXPECT_EQ(pluginSession.encoderBlock.ioBufferSize, c.ioBufferSize);
    EXPECT_EQ(pluginSession.encoderBlock.flags, PictFlagPixelsBGR | PictFlagWholeWrites);
    ReleaseSessionBuffers();
  }
  HostAskWholeWrites(false);
}

// A refused header releases what an earlier header step still held, leaves
// nothing held and writes nothing, so the save that follows fails at once.
TEST(SaveHeader, RefusedHeadersLeaveNoBufferAndTheSaveFails) {
  for (const RefusedCase& c : kRefused) {
    SCOPED_TRACE(c.name);
    SaveFile file;
    const int64_t blocksBefore = HostLiveMemoryBlocks();
    ImageHeader good = HostHeader(8, 16, 4);
    ASSERT_EQ(kelSaveHeader(file.handle, &good, 0, 0), 1);
    ASSERT_TRUE(SessionHoldsEncoderBuffers());

    ImageHeader refused = c.header;
    EXPECT_EQ(kelSaveHeader(file.handle, &refused, 1, 0), 0);
    EXPECT_TRUE(SessionHoldsNothing());
    EXPECT_EQ(HostLiveMemoryBlocks(), blocksBefore);

    std::vector<uint8_t> rows(64 * 1024, 0);
    TransferDesc transfer{};
    transfer.buffer = rows.data();
    EXPECT_EQ(kelSaveImg(file.handle, &transfer), 0);
    EXPECT_EQ(file.Size(), 0);
  }
}

// A depth refused keeps the host's type code, which the save then refuses
// even if buffers were held.
TEST(SaveHeader, RefusedDepthKeepsTheHostsTypeCode) {
  SaveFile file;
  ImageHeader header = HostHeader(16, 10, 10);
  header.typeCode = 77;
  EXPECT_EQ(kelSaveHeader(file.handle, &header, 0, 0), 0);
  EXPECT_EQ(pluginSession.saveKind, 77);
  EXPECT_EQ(pluginSession.hostBitsPerPixel, 16);
}

TEST(SaveHeader, NoFileOrNoHeaderChangesNothing) {
  SaveFile file;
  ImageHeader good = HostHeader(8, 16, 4);
  ASSERT_EQ(kelSaveHeader(file.handle, &good, 0, 0), 1);
  const PlatMemory io = pluginSession.ioHandle;
  EXPECT_EQ(kelSaveHeader(kPlatNoFile, &good, 0, 0), 0);
  EXPECT_EQ(kelSaveHeader(file.handle, nullptr, 0, 0), 0);
  EXPECT_EQ(pluginSession.ioHandle, io);
  EXPECT_TRUE(SessionHoldsEncoderBuffers());
  EXPECT_EQ(pluginSession.writeHandle, file.handle);
}

// Two header steps in a row: the second releases the buffers of the first.
TEST(SaveHeader, ASecondHeaderReleasesTheFirstOnesBuffers) {
  if (HostLiveMemoryBlocks() < 0) GTEST_SKIP() << "live blocks are not counted by the system";
  SaveFile file;
  const int64_t before = HostLiveMemoryBlocks();
  ImageHeader header = HostHeader(24, 40, 4);
  ASSERT_EQ(kelSaveHeader(file.handle, &header, 0, 0), 1);
  const int64_t held = HostLiveMemoryBlocks();
  EXPECT_EQ(held, before + 4);
  ASSERT_EQ(kelSaveHeader(file.handle, &header, 0, 0), 1);
  EXPECT_EQ(HostLiveMemoryBlocks(), held);
}

// Every allocation and lock that fails, the palette's temporary block
// included, ends with 0 and nothing held.
TEST(SaveHeader, AllocationFailuresLeaveNothingHeld) {
  if (!HostFailMemoryAfter(-1)) GTEST_SKIP() << "only the stand-in can fail allocations";
  std::vector<PlatPaletteEntry> colours(256, PlatPaletteEntry{1, 2, 3, 0});
  PlatPalette palette = HostCreatePalette(colours.data(), 256);
  ASSERT_NE(palette, nullptr);
  // Four buffers and the palette's temporary block.
  for (int32_t successes = 0; successes <= 4; ++successes) {
    SCOPED_TRACE(successes);
    SaveFile file;
    const int64_t before = HostLiveMemoryBlocks();
    ImageHeader header = HostHeader(8, 20, 5);
    header.palette = palette;
    ASSERT_TRUE(HostFailMemoryAfter(successes));
    EXPECT_EQ(kelSaveHeader(file.handle, &header, 1, 0), 0);
    HostFailMemoryAfter(-1);
    EXPECT_TRUE(SessionHoldsNothing());
    EXPECT_EQ(HostLiveMemoryBlocks(), before);
  }
  EXPECT_TRUE(HostDeletePalette(palette));
}

struct PaletteCase {
  const char* name;
  uint32_t entries;  // 0: no palette handed over
  int32_t flag;
  uint32_t expectCopied;
};

const PaletteCase kPalettes[] = {
    {"300 entries: the first 256", 300, 1, 256},
    {"256 entries", 256, 1, 256},
    {"16 entries: the rest black", 16, 1, 16},
    {"one entry", 1, 1, 1},
    {"palette flag 0", 256, 0, 0},
    {"no palette", 0, 1, 0},
};

// After kelSaveHeader the encoder holds the palette as three planes: red
// at 0, green at 256, blue at 512. Colours the host did not give are black,
// not what the memory held before.
TEST(SaveHeader, HostPaletteReachesThePaletteBufferOnlyAsFarAsGiven) {
  for (const PaletteCase& c : kPalettes) {
    SCOPED_TRACE(c.name);
    std::vector<PlatPaletteEntry> colours;
    for (uint32_t j = 0; j < c.entries; ++j) {
      colours.push_back(PlatPaletteEntry{static_cast<uint8_t>(j + 1),
                                         static_cast<uint8_t>(255 - (j % 256)),
                                         static_cast<uint8_t>(j * 7 + 3), 0x55});
    }
    PlatPalette palette = c.entries != 0 ? HostCreatePalette(colours.data(), c.entries) : nullptr;
    SaveFile file;
    ImageHeader header = HostHeader(8, 20, 5);
    header.palette = palette;
    ASSERT_EQ(kelSaveHeader(file.handle, &header, c.flag, 0), 1);
    const uint8_t* planes = pluginSession.encoderBlock.paletteBuffer;
    for (uint32_t j = 0; j < 256; ++j) {
      const PlatPaletteEntry want = j < c.expectCopied ? colours[j] : PlatPaletteEntry{0, 0, 0, 0};
      ASSERT_EQ(planes[j], want.red) << "entry " << j;
      ASSERT_EQ(planes[256 + j], want.green) << "entry " << j;
      ASSERT_EQ(planes[512 + j], want.blue) << "entry " << j;
    }
    if (palette != nullptr) {
      EXPECT_TRUE(HostDeletePalette(palette));
    }
  }
}

TEST(SaveHeader, WriteProcedureMovesNothingWhenStoppedOrFailing) {
  SaveFile file;
  pluginSession.writeHandle = file.handle;
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(FileWriteProc(bytes, 5, nullptr), 5u);
  EXPECT_EQ(FileWriteProc(nullptr, 5, nullptr), 0u);
  pluginSession.progress.cancelled = true;
  EXPECT_EQ(FileWriteProc(bytes, 5, nullptr), 0u);
  pluginSession.progress.cancelled = false;
  EXPECT_EQ(file.Size(), 5);
  // A write error (here a file opened for reading) is a write of 0 bytes.
  const PlatFile readOnly = HostOpenFile(file.path.c_str());
  ASSERT_NE(readOnly, kPlatNoFile);
  pluginSession.writeHandle = readOnly;
  EXPECT_EQ(FileWriteProc(bytes, 5, nullptr), 0u);
  HostCloseFile(readOnly);
  EXPECT_EQ(ReadFileBytes(file.path.path), std::vector<uint8_t>(bytes, bytes + 5));
}

}  // namespace
