// The pixel save through the plug-in's core: progress and stop, the chunks
// the encoder is fed, what the save writes and refuses, and every failure
// of the host's storage or of the file, each ending with nothing held.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "plugin/session.h"
#include "tests/plugin/read_linked.h"
#include "tests/plugin/save_host.h"
#include "tests/support/image_compare.h"
#include "tests/support/temp_files.h"

namespace {

struct Call {
  int32_t minimum, maximum, position;
  int32_t fileBytes;  // bytes written to the picture's file when the call came
  bool operator==(const Call& o) const {
    return minimum == o.minimum && maximum == o.maximum && position == o.position;
  }
};

std::vector<Call> calls;
int32_t stopAt = -1;
PlatFile savingFile = kPlatNoFile;

int32_t KELPCT_CALL Record(int32_t minimum, int32_t maximum, int32_t position) {
  const int32_t written = savingFile != kPlatNoFile ? HostSeekFile(savingFile, 0, 1) : -1;
  calls.push_back(Call{minimum, maximum, position, written});
  return position == stopAt ? 1 : 0;
}

class Save : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    stopAt = -1;
    savingFile = kPlatNoFile;
    HostClearMessages();
  }
  void TearDown() override {
    kelSetWaitingCallback(nullptr);
    ReleaseSessionBuffers();
    HostAskWholeWrites(false);
  }
  static bool SessionHoldsNothing() {
    const PluginSession& s = pluginSession;
    return s.ioHandle == nullptr && s.rowBufferHandle == nullptr && s.stateHandle == nullptr &&
           s.paletteHandle == nullptr && s.lockedHostHandle == nullptr && !s.progress.cancelled;
  }
  RgbImage ReadBack(const std::string& path) {
    HostImage image = ReadThroughHandle(LinkedReadEntries(), path);
    EXPECT_EQ(image.headerResult, 1);
    EXPECT_EQ(image.readResult, 1);
    return HostRows(image);
  }
  // A save into `out` with progress on, each call noting how many bytes
  // the file held when it came.
  SaveOutcome SaveNotingProgress(const HostPicture& picture) {
    kelSetWaitingCallback(&Record);
    SaveRequest request;
    request.storage = Storage::kProgressAddress;
    request.noteFile = &savingFile;
    return SaveThroughHandle(entries, picture, out.path, request);
  }
  TempFile out{"save-transfer.pct"};
  SaveEntries entries = LinkedSaveEntries();
};

TEST_F(Save, TwentyRowsWithProgressReportEveryEighthRowThenTheLastTwice) {
  const HostPicture picture = MakeHostPicture(8, 10, 20, 1);
  kelSetWaitingCallback(&Record);
  SaveRequest request;
  request.storage = Storage::kProgressAddress;
  const SaveOutcome saved = SaveThroughHandle(entries, picture, out.path, request);
  EXPECT_EQ(saved.saveResult, 1);
  const std::vector<Call> want = {{0, 19, 0, 0},  {0, 19, 0, 0},  {0, 19, 8, 0},
                                  {0, 19, 16, 0}, {0, 19, 19, 0}, {0, 19, 19, 0}};
  EXPECT_EQ(calls, want);
  EXPECT_EQ(pluginSession.progress.callback, nullptr) << "the end unregisters the callback";
  EXPECT_TRUE(SameImage(ReadBack(out.path), HostPictureImage(picture)));
}

TEST_F(Save, ProgressSwitchesOnAboveTheThresholdOnly) {
  const HostPicture picture = MakeHostPicture(24, 5, 9, 2);
  for (const int32_t totalSize : {786432, 786433}) {
    SCOPED_TRACE(totalSize);
    calls.clear();
    kelSetWaitingCallback(&Record);
    SaveRequest request;
    request.totalSize = totalSize;
    EXPECT_EQ(SaveThroughHandle(entries, picture, out.path, request).saveResult, 1);
    const bool on = totalSize > 786432;
    EXPECT_EQ(calls.size(), on ? 5u : 0u);  // begin, 0, 8, last, end
    EXPECT_EQ(pluginSession.progress.callback == nullptr, on);
  }
}

// 300-byte rows make chunks of 218 rows, each one encoder call: the file
// grows only between the positions that straddle 218 and 436. A flat
// 300-byte row packs to 8 bytes (a two-byte count and three runs). Where
// the host asks for whole pieces, the whole picture is gathered in the I/O
// buffer and leaves with the end, in one write.
TEST_F(Save, RowsReachTheEncoderInChunksOf65535Bytes) {
  for (const bool pieces : {false, true}) {
    SCOPED_TRACE(pieces ? "whole pieces" : "each chunk's rows");
    HostAskWholeWrites(pieces);
    calls.clear();
    const HostPicture picture = MakeHostPicture(8, 300, 500, 3, Pixels::kFlat);
    const SaveOutcome saved = SaveNotingProgress(picture);
    ASSERT_EQ(saved.saveResult, 1);
    const int32_t header = 638 + 8 * 256;
    ASSERT_EQ(calls.size(), 1u + 63u + 2u);
    for (const Call& call : calls) {
      if (call.position == 499) continue;  // after the last chunk
      const int32_t rowsWritten = call.position < 218 ? 0 : call.position < 436 ? 218 : 436;
      const int32_t want = rowsWritten == 0 || pieces ? 0 : header + 8 * rowsWritten;
      EXPECT_EQ(call.fileBytes, want) << "at position " << call.position;
    }
    EXPECT_EQ(saved.file.size(), static_cast<size_t>(header + 8 * 500 + 2));
    EXPECT_TRUE(SameImage(ReadBack(out.path), HostPictureImage(picture)));
  }
}

// Where the host asks for whole pieces, rows that hardly pack reach the
// file while the save goes on, in whole pieces of 64 KiB from the file's
// start; the end brings the rest.
TEST_F(Save, PackedRowsReachTheFileInWholePieces) {
  HostAskWholeWrites(true);
  const HostPicture picture = MakeHostPicture(8, 1000, 3000, 3, Pixels::kNoise);
  const SaveOutcome saved = SaveNotingProgress(picture);
  ASSERT_EQ(saved.saveResult, 1);
  int32_t before = 0;
  for (const Call& call : calls) {
    SCOPED_TRACE(call.position);
    if (call.position == 2999) continue;  // after the last chunk
    EXPECT_EQ(call.fileBytes % kPictWriteBlock, 0);
    EXPECT_GE(call.fileBytes, before);
    before = call.fileBytes;
  }
  EXPECT_GT(before, 0) << "nothing reached the file before the end";
  EXPECT_LT(static_cast<size_t>(before), saved.file.size());
  EXPECT_TRUE(SameImage(ReadBack(out.path), HostPictureImage(picture)));
}

// The first chunk holds all 20 rows: a stop at 8 comes before anything is
// encoded, so the file stays empty; the save side posts no Escape.
TEST_F(Save, StopWithinTheFirstChunkLeavesAnEmptyFileAndPostsNothing) {
  const HostPicture picture = MakeHostPicture(24, 10, 20, 4);
  kelSetWaitingCallback(&Record);
  stopAt = 8;
  SaveRequest request;
  request.storage = Storage::kProgressAddress;
  const SaveOutcome saved = SaveThroughHandle(entries, picture, out.path, request);
  EXPECT_EQ(saved.saveResult, 0);
  EXPECT_TRUE(saved.file.empty());
  const std::vector<Call> want = {
      {0, 19, 0, 0}, {0, 19, 0, 0}, {0, 19, 8, 0}, {0, 19, 19, 0}, {0, 19, 19, 0}};
  EXPECT_EQ(calls, want);
  HostMessage message{};
  EXPECT_FALSE(HostTakeMessage(&message));
  EXPECT_TRUE(SessionHoldsNothing());
  EXPECT_EQ(pluginSession.progress.callback, nullptr);
}

// A stop in a later chunk keeps what earlier chunks wrote and adds nothing,
// not even the end of the picture.
TEST_F(Save, StopInALaterChunkKeepsTheEarlierChunksOnly) {
  const HostPicture picture = MakeHostPicture(8, 300, 500, 5, Pixels::kFlat);
  kelSetWaitingCallback(&Record);
  stopAt = 224;
  SaveRequest request;
  request.storage = Storage::kProgressAddress;
  const SaveOutcome saved = SaveThroughHandle(entries, picture, out.path, request);
  EXPECT_EQ(saved.saveResult, 0);
  EXPECT_EQ(saved.file.size(), static_cast<size_t>(638 + 8 * 256 + 8 * 218));
  EXPECT_TRUE(SessionHoldsNothing());
}

// Where the host asks for whole pieces, a stop in a later chunk keeps the
// whole pieces earlier chunks wrote (what the file held when the stopping
// call came) and adds nothing, neither the rows gathered nor the end of the
// picture.
TEST_F(Save, StopInALaterChunkKeepsTheEarlierPiecesOnly) {
  HostAskWholeWrites(true);
  const HostPicture picture = MakeHostPicture(8, 1000, 3000, 5, Pixels::kNoise);
  const SaveOutcome whole = SaveNotingProgress(picture);
  ASSERT_EQ(whole.saveResult, 1);
  const std::vector<Call> run = calls;
  // The first position after a piece has gone out, and one before any has.
  const auto piece = std::find_if(run.begin(), run.end(),
                                  [](const Call& c) { return c.fileBytes > 0 && c.position > 0; });
  ASSERT_NE(piece, run.end());
  for (const Call& stop : {run[2], *piece}) {
    SCOPED_TRACE(stop.position);
    calls.clear();
    stopAt = stop.position;
    const SaveOutcome saved = SaveNotingProgress(picture);
    EXPECT_EQ(saved.saveResult, 0);
    EXPECT_EQ(saved.file.size(), static_cast<size_t>(stop.fileBytes));
    ASSERT_LT(saved.file.size(), whole.file.size());
    EXPECT_TRUE(std::equal(saved.file.begin(), saved.file.end(), whole.file.begin()));
    EXPECT_TRUE(SessionHoldsNothing());
  }
}

TEST_F(Save, ASecondSaveAfterAFinishedOneFailsAndWritesNothing) {
  const HostPicture picture = MakeHostPicture(4, 13, 6, 6);
  const PlatFile file = HostCreateFile(out.c_str());
  ASSERT_NE(file, kPlatNoFile);
  ImageHeader header = HostHeader(4, picture.width, picture.height);
  header.palette = HostCreatePalette(picture.palette.data(), 16);
  ASSERT_EQ(kelSaveHeader(file, &header, 1, 0), 1);
  HostDeletePalette(header.palette);
  std::vector<uint8_t> rows = picture.rows;
  TransferDesc transfer{};
  transfer.buffer = rows.data();
  // The picture goes to the file of kelSaveHeader whatever handle follows.
  const PlatFile other = HostCreateFile((out.path + ".other").c_str());
  ASSERT_NE(other, kPlatNoFile);
  EXPECT_EQ(kelSaveImg(other, &transfer), 1);
  const int32_t written = HostSeekFile(file, 0, 1);
  EXPECT_GT(written, 0);
  EXPECT_EQ(HostSeekFile(other, 0, 1), 0);
  EXPECT_EQ(kelSaveImg(file, &transfer), 0);
  EXPECT_EQ(kelSaveDIBImg(file, &transfer, 0), 0);
  EXPECT_EQ(HostSeekFile(file, 0, 1), written);
  HostCloseFile(file);
  HostCloseFile(other);
  std::remove((out.path + ".other").c_str());
  EXPECT_TRUE(SameImage(ReadBack(out.path), HostPictureImage(picture)));
}

// Refused before the host's storage is reached: nothing written, and the
// buffers of kelSaveHeader stay held for a later step to release.
TEST_F(Save, SavesWithoutFileTransferOrStorageAreRefused) {
  const PlatFile file = HostCreateFile(out.c_str());
  ASSERT_NE(file, kPlatNoFile);
  ImageHeader header = HostHeader(8, 4, 2);
  ASSERT_EQ(kelSaveHeader(file, &header, 0, 0), 1);
  std::vector<uint8_t> rows(8, 1);
  TransferDesc transfer{};
  transfer.buffer = rows.data();
  EXPECT_EQ(kelSaveImg(kPlatNoFile, &transfer), 0);
  EXPECT_EQ(kelSaveImg(file, nullptr), 0);
  TransferDesc noAddress{};
  EXPECT_EQ(kelSaveImg(file, &noAddress), 0);
  // A block already freed: the lock fails. (An address that never was a
  // block may pass for a fixed one on Windows, whose lock hands it back.)
  const PlatMemory freed = HostMemAlloc(8);
  ASSERT_NE(freed, nullptr);
  HostMemFree(freed);
  TransferDesc deadHandle{};
  deadHandle.bufferKind = 1;
  deadHandle.buffer = freed;
  EXPECT_EQ(kelSaveImg(file, &deadHandle), 0);
  // The bottom row would lie one byte before the storage.
  EXPECT_EQ(kelSaveDIBImg(file, &transfer, 0x0001FFFF), 0);
  EXPECT_EQ(HostSeekFile(file, 0, 2), 0);
  EXPECT_NE(pluginSession.ioHandle, nullptr);
  // The held buffers still make a good save.
  EXPECT_EQ(kelSaveImg(file, &transfer), 1);
  EXPECT_GT(HostSeekFile(file, 0, 2), 0);
  HostCloseFile(file);
  EXPECT_TRUE(SessionHoldsNothing());
}

// The bits offset takes its low 16 bits as a signed value.
TEST_F(Save, BitsOffsetCountsItsLow16Bits) {
  const HostPicture picture = MakeHostPicture(24, 7, 5, 7);
  const RgbImage want = HostPictureImage(picture);
  for (const int32_t argument : {40, 40 + 3 * 65536, 40 - 65536}) {
    SCOPED_TRACE(argument);
    SaveRequest request;
    request.bitsOffset = 40;
    request.dibArgument = argument;
    ASSERT_EQ(SaveThroughHandle(entries, picture, out.path, request).saveResult, 1);
    EXPECT_TRUE(SameImage(ReadBack(out.path), want));
  }
}

// Rows from a file come in reads of a block, each ending at the row
// asked for: rows of a larger picture, at a stride that splits rows across
// the reads' starts, with or without a bits offset, make the same file as
// the rows in memory; a file short of a row's last byte still fails.
TEST_F(Save, RowsFromAFileAcrossManyReadsMakeTheSameFile) {
  const HostPicture picture = MakeHostPicture(24, 1001, 1200, 11, Pixels::kNoise);
  ASSERT_GT(picture.rows.size(), 3u * 1024 * 1024);
  const SaveOutcome fromMemory = SaveThroughHandle(entries, picture, out.path);
  ASSERT_EQ(fromMemory.saveResult, 1);
  for (const int32_t bitsOffset : {0, 1078}) {
    SCOPED_TRACE(bitsOffset);
    SaveRequest request;
    request.storage = Storage::kFile;
    request.bitsOffset = bitsOffset;
    request.dibEntry = true;
    const SaveOutcome fromFile = SaveThroughHandle(entries, picture, out.path, request);
    EXPECT_EQ(fromFile.saveResult, 1);
    EXPECT_TRUE(fromFile.file == fromMemory.file);
    // The last byte of a row (3003 of the stride's 3004) is missing.
    request.cutStorage = 2;
    EXPECT_EQ(SaveThroughHandle(entries, picture, out.path, request).saveResult, 0);
    EXPECT_TRUE(SessionHoldsNothing());
  }
}

// Without room for the read block, rows from a file are read one at a time
// (direct-colour ones then converted by the encoder rather than split as
// they are copied): the same file as from memory.
TEST_F(Save, RowsFromAFileWithoutRoomForABlockMakeTheSameFile) {
  if (!HostFailMemoryAfter(-1)) GTEST_SKIP() << "only the stand-in can fail allocations";
  for (const int16_t bits : {int16_t{24}, int16_t{8}}) {
    SCOPED_TRACE(bits);
    const HostPicture picture = MakeHostPicture(bits, 301, 40, 12, Pixels::kNoise);
    const SaveOutcome fromMemory = SaveThroughHandle(entries, picture, out.path);
    ASSERT_EQ(fromMemory.saveResult, 1);
    SaveRequest request;
    request.storage = Storage::kFile;
    request.saveAllocations = 0;
    const SaveOutcome fromFile = SaveThroughHandle(entries, picture, out.path, request);
    EXPECT_EQ(fromFile.saveResult, 1);
    EXPECT_TRUE(fromFile.file == fromMemory.file);
    EXPECT_TRUE(SessionHoldsNothing());
  }
}

// Rows the storage cannot give make the save fail, whatever was written.
TEST_F(Save, StorageThatCannotGiveEveryRowFailsTheSave) {
  const HostPicture picture = MakeHostPicture(8, 30, 40, 8);
  struct StorageFailure {
    const char* name;
    Storage storage;
    uint32_t cut;
  };
  const StorageFailure failures[] = {
      {"file a row too short", Storage::kFile, 4},
      {"file kind 7 a row too short", Storage::kFileKind7, 4},
      {"mapping a row too short", Storage::kMapping, 4},
  };
  for (const StorageFailure& f : failures) {
    SCOPED_TRACE(f.name);
    kelSetWaitingCallback(&Record);
    calls.clear();
    SaveRequest request;
    request.storage = f.storage;
    request.cutStorage = f.cut;
    request.totalSize = 786433;
    EXPECT_EQ(SaveThroughHandle(entries, picture, out.path, request).saveResult, 0);
    EXPECT_TRUE(SessionHoldsNothing());
    // Progress was begun at 0 and is ended.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().position, 39);
    EXPECT_EQ(pluginSession.progress.callback, nullptr);
  }
}

TEST_F(Save, AMappingWithoutGranularityFailsTheSave) {
  const HostPicture picture = MakeHostPicture(1, 30, 4, 9);
  // The stand-in lets any granularity through; 0 cannot place a view.
  const PlatFile file = HostCreateFile(out.c_str());
  ImageHeader header = HostHeader(1, picture.width, picture.height);
  ASSERT_EQ(kelSaveHeader(file, &header, 0, 0), 1);
  TempFile storagePath("save-mapping.bin");
  ASSERT_TRUE(WriteFileBytes(storagePath.path, picture.rows));
  PlatHandle storageFile = HostOpenKernelFile(storagePath.c_str());
  PlatHandle mapping = HostCreateMapping(storageFile, 0);
  ASSERT_NE(mapping, nullptr);
  uint8_t notUsed[4] = {};
  TransferDesc transfer{};
  transfer.buffer = notUsed;
  transfer.storageKind = 1;
  transfer.storageHandle = mapping;
  EXPECT_EQ(kelSaveImg(file, &transfer), 0);
  EXPECT_TRUE(SessionHoldsNothing());
  HostCloseMapping(mapping);
  HostCloseKernelFile(storageFile);
  HostCloseFile(file);
}

// Natively a full disk: /dev/full takes no byte.
TEST_F(Save, AWriteThatFallsShortFailsTheSave) {
#ifdef _WIN32
  GTEST_SKIP() << "/dev/full is a Linux device; the short write is checked natively";
#else
  const HostPicture picture = MakeHostPicture(8, 50, 30, 10);
  SaveRequest request;
  request.keepFile = false;
  const SaveOutcome saved = SaveThroughHandle(entries, picture, "/dev/full", request);
  EXPECT_EQ(saved.headerResult, 1);
  EXPECT_EQ(saved.saveResult, 0);
  EXPECT_TRUE(SessionHoldsNothing());
#endif
}

// A write refused by the file (here one opened for reading only) fails too,
// on every platform.
TEST_F(Save, AFileThatTakesNoWriteFailsTheSave) {
  ASSERT_TRUE(WriteFileBytes(out.path, {}));
  const PlatFile file = HostOpenFile(out.c_str());
  ASSERT_NE(file, kPlatNoFile);
  ImageHeader header = HostHeader(24, 3, 2);
  ASSERT_EQ(kelSaveHeader(file, &header, 0, 0), 1);
  std::vector<uint8_t> rows(24, 9);
  TransferDesc transfer{};
  transfer.buffer = rows.data();
  EXPECT_EQ(kelSaveImg(file, &transfer), 0);
  EXPECT_TRUE(SessionHoldsNothing());
  HostCloseFile(file);
  EXPECT_TRUE(ReadFileBytes(out.path).empty());
}

// A read header step between the save's header and its pixels leaves
// buffers that are not the encoder's: the save refuses them.
TEST_F(Save, AReadHeaderBetweenHeaderAndPixelsMakesTheSaveFail) {
  const HostPicture picture = MakeHostPicture(8, 12, 3, 11);
  ASSERT_EQ(SaveThroughHandle(entries, picture, out.path).saveResult, 1);
  TempFile second("save-transfer-second.pct");
  const PlatFile file = HostCreateFile(second.c_str());
  ImageHeader header = HostHeader(8, 12, 3);
  ASSERT_EQ(kelSaveHeader(file, &header, 0, 0), 1);
  const PlatFile picture1 = HostOpenFile(out.c_str());
  ImageHeader read{};
  ASSERT_EQ(kelReadHeader(picture1, &read, 0), 1);
  std::vector<uint8_t> rows = picture.rows;
  TransferDesc transfer{};
  transfer.buffer = rows.data();
  EXPECT_EQ(kelSaveImg(file, &transfer), 0);
  EXPECT_EQ(HostSeekFile(file, 0, 2), 0);
  HostCloseFile(picture1);
  HostCloseFile(file);
}

// A save header step in the middle of the simple reader's portions takes
// the session's buffers: later portions fail instead of decoding through
// buffers that are gone.
TEST_F(Save, ASaveHeaderBetweenPortionsEndsThePortions) {
  ASSERT_EQ(kelOpenFile(FixturePath("im-i8-37x23.pct").c_str()), 1);
  ImageInfo info{};
  ASSERT_EQ(kelGetImageInfo(&info), 1);
  HostDeletePalette(info.palette);
  std::vector<uint8_t> portion(40 * 2);
  EXPECT_EQ(kelGetImagePortailData(portion.data(), 2), 1);
  const PlatFile file = HostCreateFile(out.c_str());
  ImageHeader header = HostHeader(8, 37, 23);
  ASSERT_EQ(kelSaveHeader(file, &header, 0, 0), 1);
  EXPECT_EQ(kelGetImagePortailData(portion.data(), 2), 0);
  EXPECT_NE(kelCloseFile(), 0);
  HostCloseFile(file);
}

}  // namespace
