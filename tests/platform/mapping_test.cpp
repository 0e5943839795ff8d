/*
 * Checks file mappings through the platform layer: views are mapped at aligned offsets, written or
 * read, and unmapped, and the file's content is compared afterwards. Most tests ask for a
 * granularity of 16 and then work from whatever HostMappingGranularity reports, so the same
 * arithmetic holds where the system keeps its 65536. MapNewFile and Close bracket the tests that
 * create their file, and the file is read back only after Close, when views and handles are gone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/host_platform.h"
#include "tests/support/fixtures.h"
#include "tests/support/temp_files.h"

namespace {

struct MappedFile {
  PlatHandle file = PlatInvalidHandle();
  PlatHandle mapping = nullptr;
};

// Either step may fail. A file that could not be created leaves the mapping null, and a failed
// mapping still leaves an open file that Close has to close.
MappedFile MapNewFile(const TempFile& temp, uint32_t size) {
  MappedFile mapped;
  mapped.file = HostCreateKernelFile(temp.c_str());
  if (mapped.file != PlatInvalidHandle()) mapped.mapping = HostCreateMapping(mapped.file, size);
  return mapped;
}

// Closes the mapping before its file. A null mapping is skipped, which serves tests where mapping
// was refused or the handle is already closed.
void Close(MappedFile& mapped) {
  if (mapped.mapping != nullptr) {
    EXPECT_TRUE(HostCloseMapping(mapped.mapping));
  }
  EXPECT_TRUE(HostCloseKernelFile(mapped.file));
}

TEST(Mapping, StandInGranularityCanBeSet) {
  if (!HostSetMappingGranularity(16)) {
    EXPECT_EQ(HostMappingGranularity(), 65536u);  // the system's own
    return;
  }
  EXPECT_EQ(HostMappingGranularity(), 16u);
  EXPECT_FALSE(HostSetMappingGranularity(24));  // not a power of two
  // The refused value must leave the earlier setting in place.
  EXPECT_EQ(HostMappingGranularity(), 16u);
}

// A row is stored through a view mapped at the aligned offset below it, just
// long enough to reach the row's end; the last row ends at the mapping's end.
TEST(Mapping, AlignedViewsReachEachRowsEnd) {
  HostSetMappingGranularity(16);
  const uint32_t g = HostMappingGranularity();
  const uint32_t stride = 12;
  // With a granularity of 16 this is 72 bytes and the offsets below are 0, 8, 12, 24 and 60. The
  // row at g - 4 straddles a granularity boundary.
  const uint32_t size = 2 * g + 40;
  TempFile temp("rows.map");
  MappedFile mapped = MapNewFile(temp, size);
  ASSERT_NE(mapped.mapping, nullptr);

  std::vector<uint8_t> want(size, 0);
  for (uint32_t offset : {0u, 40u % g, g - 4, g + 8, size - stride}) {
    SCOPED_TRACE(offset);
    // Views can start only at multiples of the granularity, so the offset is rounded down and the
    // rest is added to the length. Offset 60 gives base 48 and into 12, and 12 + 12 bytes end
    // exactly at 72.
    uint32_t base = g * (offset / g);
    uint32_t into = offset % g;
    auto* view = static_cast<uint8_t*>(PlatMapView(mapped.mapping, base, into + stride));
    ASSERT_NE(view, nullptr);
    for (uint32_t i = 0; i < stride; ++i) {
      view[into + i] = static_cast<uint8_t>(offset + i + 1);
      // Some rows overlap, so the expected bytes are written in the same order as the views and
      // the later row wins in both.
      want[offset + i] = static_cast<uint8_t>(offset + i + 1);
    }
    EXPECT_TRUE(PlatUnmapView(view));
  }
  Close(mapped);
  EXPECT_EQ(ReadFileBytes(temp.path), want);
}

TEST(Mapping, ViewsReadWhatTheFileHolds) {
  HostSetMappingGranularity(16);
  const uint32_t g = HostMappingGranularity();
  TempFile temp("read.map");
  // One granule is skipped by the view's offset and the 64 bytes after it are what the view must
  // show.
  std::vector<uint8_t> bytes(g + 64);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 3);
  ASSERT_TRUE(WriteFileBytes(temp.path, bytes));
  PlatHandle file = HostOpenKernelFile(temp.c_str());
  ASSERT_NE(file, PlatInvalidHandle());
  PlatHandle mapping = HostCreateMapping(file, 0);  // the file's own size
  ASSERT_NE(mapping, nullptr);
  auto* view = static_cast<const uint8_t*>(PlatMapView(mapping, g, 0));  // to the end
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::memcmp(view, bytes.data() + g, 64), 0);
  EXPECT_TRUE(PlatUnmapView(const_cast<uint8_t*>(view)));
  EXPECT_TRUE(HostCloseMapping(mapping));
  EXPECT_TRUE(HostCloseKernelFile(file));
  EXPECT_EQ(ReadFileBytes(temp.path), bytes);
}

TEST(Mapping, RefusesUnalignedOrOutOfRangeViews) {
  HostSetMappingGranularity(16);
  const uint32_t g = HostMappingGranularity();
  TempFile temp("refuse.map");
  MappedFile mapped = MapNewFile(temp, 2 * g);
  ASSERT_NE(mapped.mapping, nullptr);
  struct Case {
    const char* name;
    uint32_t offset, length;
  };
  // With a granularity of 16 the mapping has 32 bytes. The second case asks for 17 bytes at offset
  // 16, one too many. The last has length 0, which otherwise means up to the end, so its offset
  // must be refused by itself.
  for (Case c : {Case{"unaligned", 8, 4}, Case{"past the end", g, g + 1},
                 Case{"starts at the end", 2 * g, 1}, Case{"starts beyond", 4 * g, 0}}) {
    SCOPED_TRACE(c.name);
    void* view = PlatMapView(mapped.mapping, c.offset, c.length);
    EXPECT_EQ(view, nullptr);
    if (view != nullptr) PlatUnmapView(view);
  }
  // The handle is open and valid but of the wrong kind, so a check for null alone would not catch
  // it.
  EXPECT_EQ(PlatMapView(mapped.file, 0, 4), nullptr);  // a file is no mapping
  EXPECT_EQ(PlatMapView(nullptr, 0, 4), nullptr);
  uint8_t notAView = 0;
  EXPECT_FALSE(PlatUnmapView(&notAView));
  Close(mapped);
}

TEST(Mapping, ViewOutlivesItsMappingHandle) {
  TempFile temp("outlive.map");
  MappedFile mapped = MapNewFile(temp, 64);
  ASSERT_NE(mapped.mapping, nullptr);
  auto* view = static_cast<uint8_t*>(PlatMapView(mapped.mapping, 0, 64));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(HostCloseMapping(mapped.mapping));
  // Keeps Close from closing the same mapping a second time.
  mapped.mapping = nullptr;
  // Written after the mapping handle is closed: the view by itself has to keep the memory usable
  // and carry the byte into the file.
  view[63] = 0x5A;
  EXPECT_TRUE(PlatUnmapView(view));
  Close(mapped);
  std::vector<uint8_t> bytes = ReadFileBytes(temp.path);
  ASSERT_EQ(bytes.size(), 64u);
  EXPECT_EQ(bytes[63], 0x5A);
}

// Size 0 stands for the file's own size, and a file just created has none, so there is nothing to
// map.
TEST(Mapping, EmptyFileWithoutSizeCannotBeMapped) {
  TempFile temp("empty.map");
  MappedFile mapped = MapNewFile(temp, 0);
  EXPECT_EQ(mapped.mapping, nullptr);
  Close(mapped);
}

}  // namespace
