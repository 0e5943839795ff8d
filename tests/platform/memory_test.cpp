/*
 * Checks the movable memory blocks of the platform layer: lock counting, content kept across
 * unlock and reallocation, and failure behaviour. A block is allocated, locked to get an address,
 * unlocked and freed, and a successful reallocation hands back the handle to use from then on.
 * Tests that rely on counters or injected failures skip themselves where the host does not offer
 * them, which it signals by a negative count or a false result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/host_platform.h"

namespace {

// The stand-in counts its blocks; the system does not tell.
bool StandIn() {
  return HostLiveMemoryBlocks() >= 0;
}

// Writes 3, 10, 17 and so on modulo 256. Neighbouring bytes differ, so HoldsFill notices content
// that moved by one byte as well as content that was lost.
void Fill(void* address, uint32_t size) {
  auto* bytes = static_cast<uint8_t*>(address);
  for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
}

bool HoldsFill(const void* address, uint32_t size) {
  auto* bytes = static_cast<const uint8_t*>(address);
  for (uint32_t i = 0; i < size; ++i)
    if (bytes[i] != static_cast<uint8_t>(i * 7 + 3)) return false;
  return true;
}

TEST(Memory, LockCountsAndContentSurviveUnlock) {
  PlatMemory block = PlatMemAlloc(1000);
  ASSERT_NE(block, nullptr);
  void* first = PlatMemLock(block);
  ASSERT_NE(first, nullptr);
  Fill(first, 1000);
  void* second = PlatMemLock(block);
  // A block that is already locked may not move, so both locks have to give the same address.
  EXPECT_EQ(second, first);
  EXPECT_EQ(HostMemLockCount(block), 2);
  PlatMemUnlock(block);
  // Each lock needs its own unlock: the count goes from 2 back to 0.
  PlatMemUnlock(block);
  EXPECT_EQ(HostMemLockCount(block), 0);
  void* again = PlatMemLock(block);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(HoldsFill(again, 1000));
  PlatMemUnlock(block);
  PlatMemFree(block);
}

// The header read grows the I/O and state buffers after the decoder has put
// data into them; the data must come along, whatever the sizes.
TEST(Memory, ReallocationKeepsContent) {
  struct Case {
    uint32_t from, to;
  };
  // Covers growing from tiny and page-sized blocks as well as shrinking, where only the bytes that
  // still fit can survive.
  for (Case c : {Case{68, 65535}, Case{4096, 65535}, Case{1, 300000}, Case{5000, 100}}) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    PlatMemory block = PlatMemAlloc(c.from);
    ASSERT_NE(block, nullptr);
    void* address = PlatMemLock(block);
    ASSERT_NE(address, nullptr);
    Fill(address, c.from);
    PlatMemUnlock(block);
    PlatMemory grown = PlatMemReAlloc(block, c.to);
    ASSERT_NE(grown, nullptr);
    void* moved = PlatMemLock(grown);
    ASSERT_NE(moved, nullptr);
    // Compares the smaller of the two sizes: 68 bytes for 68 to 65535, and 100 bytes for 5000 to
    // 100.
    EXPECT_TRUE(HoldsFill(moved, c.from < c.to ? c.from : c.to));
    std::memset(moved, 0, c.to);  // the whole new size is usable
    PlatMemUnlock(grown);
    PlatMemFree(grown);
  }
}

// A block of no bytes has a valid handle, but no address to give out. A null lock therefore does
// not prove that the handle is bad.
TEST(Memory, EmptyBlockCannotBeLocked) {
  PlatMemory block = PlatMemAlloc(0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(PlatMemLock(block), nullptr);
  PlatMemFree(block);
}

TEST(Memory, StandInCountsBlocksAndRetiresOldHandles) {
  if (!StandIn()) GTEST_SKIP() << "the system neither counts blocks nor moves handles";
  int64_t before = HostLiveMemoryBlocks();
  PlatMemory block = PlatMemAlloc(16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(HostLiveMemoryBlocks(), before + 1);
  PlatMemory grown = PlatMemReAlloc(block, 32);
  ASSERT_NE(grown, nullptr);
  EXPECT_NE(grown, block);
  // A lock count of -1 marks a handle that is no longer live, as opposed to 0 for a live block
  // without locks.
  EXPECT_EQ(HostMemLockCount(block), -1);
  EXPECT_EQ(PlatMemLock(block), nullptr);
  // Reallocation replaces one block by another, so the number of live blocks does not change.
  EXPECT_EQ(HostLiveMemoryBlocks(), before + 1);
  PlatMemFree(grown);
  EXPECT_EQ(HostLiveMemoryBlocks(), before);
  PlatMemFree(grown);  // a second free of a dead handle is harmless
  EXPECT_EQ(HostLiveMemoryBlocks(), before);
}

TEST(Memory, StandInRefusesToMoveALockedBlock) {
  if (!StandIn()) GTEST_SKIP() << "the system may move a locked movable block";
  PlatMemory block = PlatMemAlloc(16);
  ASSERT_NE(PlatMemLock(block), nullptr);
  EXPECT_EQ(PlatMemReAlloc(block, 64), nullptr);
  PlatMemUnlock(block);
  // The refusal left the block intact, so the same call succeeds once the lock is gone.
  PlatMemory grown = PlatMemReAlloc(block, 64);
  EXPECT_NE(grown, nullptr);
  PlatMemFree(grown);
}

TEST(Memory, InjectedFailuresLeaveTheOriginalBlock) {
  // The argument is how many requests may still succeed: the first allocation passes, then the
  // second allocation and the reallocation fail.
  if (!HostFailMemoryAfter(1)) GTEST_SKIP() << "failures can be injected in the stand-in only";
  PlatMemory first = PlatMemAlloc(8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(PlatMemAlloc(8), nullptr);
  EXPECT_EQ(PlatMemReAlloc(first, 64), nullptr);
  // Turns the failures off again. Otherwise the reallocation below, and tests that run later,
  // would fail too.
  HostFailMemoryAfter(-1);
  void* address = PlatMemLock(first);
  ASSERT_NE(address, nullptr);
  Fill(address, 8);
  PlatMemUnlock(first);
  PlatMemory grown = PlatMemReAlloc(first, 64);
  ASSERT_NE(grown, nullptr);
  EXPECT_TRUE(HoldsFill(PlatMemLock(grown), 8));
  PlatMemUnlock(grown);
  PlatMemFree(grown);
}

}  // namespace

namespace {

TEST(Memory, StandInTracksPeakBytes) {
  if (HostPeakMemoryBytes() < 0) GTEST_SKIP() << "the system does not say";
  HostResetPeakMemory();
  // Right after a reset the peak equals what is live now, so the test does not depend on blocks
  // others may still hold.
  const int64_t base = HostPeakMemoryBytes();
  PlatMemory a = PlatMemAlloc(1000);
  PlatMemory b = PlatMemAlloc(500);
  EXPECT_EQ(HostPeakMemoryBytes(), base + 1500);
  PlatMemFree(a);
  PlatMemory grown = PlatMemReAlloc(b, 2000);
  ASSERT_NE(grown, nullptr);
  // After the first free 500 bytes are live. The peak of 2000 and not 2500 shows that the old
  // block is not counted beside its replacement.
  EXPECT_EQ(HostPeakMemoryBytes(), base + 2000);
  PlatMemFree(grown);
  EXPECT_EQ(HostPeakMemoryBytes(), base + 2000);
  HostResetPeakMemory();
  EXPECT_EQ(HostPeakMemoryBytes(), base);
}

}  // namespace
