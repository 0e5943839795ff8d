#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/host_platform.h"
#include "tests/support/fixtures.h"
#include "tests/support/temp_files.h"

namespace {

std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

TEST(SmallHandleFiles, WriteRewindRead) {
  TempFile temp("small-handle.bin");
  PlatFile file = HostCreateFile(temp.c_str());
  ASSERT_NE(file, kPlatNoFile);
  std::vector<uint8_t> data = Counting(5000);
  EXPECT_EQ(PlatFileWrite(file, data.data(), 5000), 5000);
  EXPECT_EQ(HostSeekFile(file, 0, 1), 5000);
  EXPECT_EQ(PlatFileRewind(file), 0);
  std::vector<uint8_t> back(6000, 0xEE);
  EXPECT_EQ(PlatFileRead(file, back.data(), 6000), 5000);  // short at the end
  back.resize(5000);
  EXPECT_EQ(back, data);
  EXPECT_EQ(PlatFileRead(file, back.data(), 10), 0);
  EXPECT_TRUE(HostCloseFile(file));
  EXPECT_EQ(ReadFileBytes(temp.path), data);
}

TEST(SmallHandleFiles, ReadOnlyFileRefusesWrites) {
  TempFile temp("read-only.bin");
  ASSERT_TRUE(WriteFileBytes(temp.path, Counting(10)));
  PlatFile file = HostOpenFile(temp.c_str());
  ASSERT_NE(file, kPlatNoFile);
  uint8_t byte = 0;
  EXPECT_EQ(PlatFileWrite(file, &byte, 1), kPlatFileError);
  EXPECT_EQ(PlatFileRead(file, &byte, 1), 1);
  EXPECT_TRUE(HostCloseFile(file));
  EXPECT_EQ(HostOpenFile(TempFilePath("missing.bin").c_str()), kPlatNoFile);
}

// A view holds the whole file from its first byte wherever the position
// stands, and leaves the position alone; an empty file or no file has none.
TEST(SmallHandleFiles, ViewShowsTheWholeFile) {
  TempFile temp("viewed.bin");
  const std::vector<uint8_t> data = Counting(70000);
  ASSERT_TRUE(WriteFileBytes(temp.path, data));
  PlatFile file = HostOpenFile(temp.c_str());
  ASSERT_NE(file, kPlatNoFile);
  uint8_t first[3] = {};
  ASSERT_EQ(PlatFileRead(file, first, 3), 3);
  PlatFileView view{};
  ASSERT_TRUE(PlatViewFile(file, &view));
  ASSERT_EQ(view.size, data.size());
  EXPECT_TRUE(std::equal(data.begin(), data.end(), view.bytes));
  // Pages let go (in part, out of range, backwards) read back the same.
  PlatFileViewPassed(&view, 0, 65536);
  PlatFileViewPassed(&view, 100, 5000);
  PlatFileViewPassed(&view, 9000, 4000);
  PlatFileViewPassed(&view, 0, view.size + 1);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), view.bytes));
  PlatCloseFileView(&view);
  EXPECT_EQ(view.bytes, nullptr);
  EXPECT_EQ(HostSeekFile(file, 0, 1), 3);
  EXPECT_TRUE(HostCloseFile(file));

  TempFile empty("empty.bin");
  ASSERT_TRUE(WriteFileBytes(empty.path, {}));
  file = HostOpenFile(empty.c_str());
  ASSERT_NE(file, kPlatNoFile);
  EXPECT_FALSE(PlatViewFile(file, &view));
  EXPECT_EQ(view.bytes, nullptr);
  EXPECT_TRUE(HostCloseFile(file));
  EXPECT_FALSE(PlatViewFile(kPlatNoFile, &view));
  PlatCloseFileView(&view);  // nothing held: nothing to do
}

TEST(SmallHandleFiles, NoFileFailsEveryCall) {
  uint8_t byte = 0;
  EXPECT_EQ(PlatFileRewind(kPlatNoFile), kPlatFileError);
  EXPECT_EQ(PlatFileRead(kPlatNoFile, &byte, 1), kPlatFileError);
  EXPECT_EQ(PlatFileWrite(kPlatNoFile, &byte, 1), kPlatFileError);
}

TEST(KernelFiles, OpenMissingYieldsMinusOne) {
  PlatHandle file = PlatOpenForReading(TempFilePath("does-not-exist.pct").c_str());
  EXPECT_EQ(file, PlatInvalidHandle());
  EXPECT_EQ(reinterpret_cast<intptr_t>(file), -1);
  EXPECT_EQ(PlatCloseHandle(PlatInvalidHandle()), 0);
}

// A kernel handle's view, as the small handle's: the whole file wherever
// the position stands, which it leaves alone; none of an empty file.
TEST(KernelFiles, ViewShowsTheWholeFile) {
  TempFile temp("kernel-viewed.bin");
  const std::vector<uint8_t> data = Counting(70000);
  ASSERT_TRUE(WriteFileBytes(temp.path, data));
  PlatHandle file = PlatOpenForReading(temp.c_str());
  ASSERT_NE(file, PlatInvalidHandle());
  ASSERT_TRUE(PlatSeekFromStart(file, 5));
  PlatFileView view{};
  ASSERT_TRUE(PlatViewHandle(file, &view));
  ASSERT_EQ(view.size, data.size());
  EXPECT_TRUE(std::equal(data.begin(), data.end(), view.bytes));
  uint8_t next = 0;
  EXPECT_EQ(PlatReadHandle(file, &next, 1), 1);
  EXPECT_EQ(next, 5);
  EXPECT_TRUE(PlatHandleViewCurrent(file, &view));
  if (!PlatViewHoldsFile()) {
    // Longer than when viewed: the view no longer shows the whole file.
    ASSERT_TRUE(WriteFileBytes(temp.path, Counting(70001)));
    EXPECT_FALSE(PlatHandleViewCurrent(file, &view));
  }
  PlatCloseFileView(&view);
  EXPECT_EQ(view.bytes, nullptr);
  EXPECT_FALSE(PlatHandleViewCurrent(file, &view)) << "no view held";
  EXPECT_NE(PlatCloseHandle(file), 0);

  TempFile empty("kernel-empty.bin");
  ASSERT_TRUE(WriteFileBytes(empty.path, {}));
  file = PlatOpenForReading(empty.c_str());
  ASSERT_NE(file, PlatInvalidHandle());
  EXPECT_FALSE(PlatViewHandle(file, &view));
  EXPECT_EQ(view.bytes, nullptr);
  EXPECT_NE(PlatCloseHandle(file), 0);
  EXPECT_FALSE(PlatViewHandle(PlatInvalidHandle(), &view));
  EXPECT_FALSE(PlatViewHandle(file, nullptr));
}

// A handle's position moves by what each read and write moved and by each
// skip, wherever the last seek left it; a skip past the end reads nothing.
TEST(KernelFiles, SkipsReadsAndWritesKeepThePosition) {
  TempFile temp("kernel-positions.bin");
  ASSERT_TRUE(WriteFileBytes(temp.path, Counting(300)));
  PlatHandle reader = PlatOpenForReading(temp.c_str());
  ASSERT_NE(reader, PlatInvalidHandle());
  uint8_t got[10] = {};
  EXPECT_EQ(PlatReadHandle(reader, got, 10), 10);
  EXPECT_TRUE(PlatSkipHandle(reader, 100));
  EXPECT_EQ(PlatReadHandle(reader, got, 2), 2);
  EXPECT_EQ(got[0], 110);
  EXPECT_EQ(got[1], 111);
  EXPECT_TRUE(PlatSeekFromStart(reader, 3));
  EXPECT_TRUE(PlatSkipHandle(reader, 0));
  EXPECT_EQ(PlatReadHandle(reader, got, 1), 1);
  EXPECT_EQ(got[0], 3);
  EXPECT_TRUE(PlatSkipHandle(reader, 1000));
  EXPECT_EQ(PlatReadHandle(reader, got, 1), 0) << "past the end";
  EXPECT_TRUE(PlatSeekFromStart(reader, 298));
  EXPECT_EQ(PlatReadHandle(reader, got, 10), 2);
  EXPECT_EQ(PlatReadHandle(reader, got, 10), 0);
  EXPECT_NE(PlatCloseHandle(reader), 0);
  EXPECT_FALSE(PlatSkipHandle(reader, 1)) << "closed";

  PlatHandle writer = HostOpenKernelFile(temp.c_str());
  ASSERT_NE(writer, PlatInvalidHandle());
  const uint8_t ones[2] = {0xB1, 0xB2};
  EXPECT_EQ(PlatWriteHandle(writer, ones, 2), 2);
  EXPECT_TRUE(PlatSkipHandle(writer, 3));
  EXPECT_EQ(PlatWriteHandle(writer, ones, 2), 2);
  EXPECT_EQ(PlatReadHandle(writer, got, 1), 1);
  EXPECT_EQ(got[0], 7);
  EXPECT_TRUE(HostCloseKernelFile(writer));
  std::vector<uint8_t> want = Counting(300);
  want[0] = want[5] = 0xB1;
  want[1] = want[6] = 0xB2;
  EXPECT_EQ(ReadFileBytes(temp.path), want);
}

// A view whose pages are asked for ahead of its reader and let go behind
// it, in any order, shows the file's bytes all along; a close waits for a
// fetch under way. The stand-in brings the pages in from a thread of the
// view's; Windows leaves them to the reader's faults.
TEST(KernelFiles, ViewFetchedAheadShowsTheFile) {
  TempFile temp("kernel-ahead.bin");
  const std::vector<uint8_t> data = Counting(size_t{6} << 20);
  ASSERT_TRUE(WriteFileBytes(temp.path, data));
  PlatHandle file = PlatOpenForReading(temp.c_str());
  ASSERT_NE(file, PlatInvalidHandle());
  PlatFileView view{};
  ASSERT_TRUE(PlatViewHandle(file, &view));
  const uint32_t size = view.size;
  constexpr uint32_t kStep = 1u << 20;
  const bool fetches = PlatFileViewAhead(&view, 0, kStep);
#ifdef _WIN32
  EXPECT_FALSE(fetches);
#else
  EXPECT_TRUE(fetches);
#endif
  for (uint32_t at = 0; at < size; at += kStep) {
    EXPECT_EQ(PlatFileViewAhead(&view, at, std::min(size, at + 2 * kStep)), fetches);
    EXPECT_TRUE(std::equal(view.bytes + at, view.bytes + at + kStep, data.begin() + at)) << at;
    PlatFileViewPassed(&view, 0, at);
  }
  EXPECT_FALSE(PlatFileViewAhead(&view, 10, 5)) << "backwards";
  EXPECT_FALSE(PlatFileViewAhead(&view, 0, size + 1)) << "past the end";
  EXPECT_FALSE(PlatFileViewAhead(nullptr, 0, 1));
  PlatFileViewPassed(&view, 0, size);
  EXPECT_EQ(PlatFileViewAhead(&view, 0, size), fetches) << "again over what was let go";
  EXPECT_TRUE(std::equal(data.begin(), data.end(), view.bytes));
  PlatFileViewAhead(&view, 0, size);
  PlatFileViewPassed(&view, 0, size);
  PlatCloseFileView(&view);  // with the fetch and the letting go under way
  EXPECT_EQ(view.bytes, nullptr);
  EXPECT_FALSE(PlatFileViewAhead(&view, 0, 1)) << "no view held";

  if (!PlatViewHoldsFile()) {
    // Cut short under its view: nothing past the new end is fetched (a
    // touch there would raise a signal); what is left still reads.
    ASSERT_TRUE(PlatViewHandle(file, &view));
    ASSERT_TRUE(WriteFileBytes(temp.path, Counting(kStep)));
    EXPECT_TRUE(PlatFileViewAhead(&view, 0, size));
    // Time for the fetching thread to come to the range before the close
    // stops it (with no look at the length it would not survive it).
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(std::equal(view.bytes, view.bytes + kStep, data.begin()));
    PlatCloseFileView(&view);
  }
  EXPECT_NE(PlatCloseHandle(file), 0);
}

TEST(KernelFiles, SeekFromStartThenReadOrWrite) {
  TempFile temp("kernel.bin");
  ASSERT_TRUE(WriteFileBytes(temp.path, Counting(300)));

  PlatHandle reader = PlatOpenForReading(temp.c_str());
  ASSERT_NE(reader, PlatInvalidHandle());
  EXPECT_TRUE(PlatSeekFromStart(reader, 250));
  uint8_t got[60] = {};
  EXPECT_EQ(PlatReadHandle(reader, got, 60), 50);
  EXPECT_EQ(got[0], 250);
  EXPECT_EQ(got[49], 43);                                      // 299 modulo 256
  EXPECT_EQ(PlatWriteHandle(reader, got, 1), kPlatFileError);  // opened for reading only
  EXPECT_FALSE(PlatSeekFromStart(reader, -1));
  EXPECT_NE(PlatCloseHandle(reader), 0);

  PlatHandle writer = HostOpenKernelFile(temp.c_str());
  ASSERT_NE(writer, PlatInvalidHandle());
  const uint8_t row[4] = {0xA1, 0xA2, 0xA3, 0xA4};
  EXPECT_TRUE(PlatSeekFromStart(writer, 8));
  EXPECT_EQ(PlatWriteHandle(writer, row, 4), 4);
  EXPECT_TRUE(HostCloseKernelFile(writer));

  std::vector<uint8_t> want = Counting(300);
  std::copy(row, row + 4, want.begin() + 8);
  EXPECT_EQ(ReadFileBytes(temp.path), want);
}

}  // namespace
