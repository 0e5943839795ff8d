#include <gtest/gtest.h>

#include <cstring>

#include "platform/host_platform.h"
#include "plugin/session.h"

namespace {

TEST(Session, LoadTimeValues) {
  PluginSession s = LoadTimeSession();
  EXPECT_EQ(s.simpleFile, PlatInvalidHandle());
  EXPECT_EQ(s.infoPending, 1);
  EXPECT_EQ(s.readHandle, 0);
  EXPECT_EQ(s.writeHandle, 0);
  EXPECT_EQ(s.rowBufferHandle, nullptr);
  EXPECT_EQ(s.stateHandle, nullptr);
  EXPECT_EQ(s.ioHandle, nullptr);
  EXPECT_EQ(s.paletteHandle, nullptr);
  EXPECT_EQ(s.lockedHostHandle, nullptr);
  EXPECT_EQ(s.progress.callback, nullptr);
  EXPECT_FALSE(s.progress.on);
  EXPECT_FALSE(s.progress.cancelled);
  const PictCodecBlock cleared{};
  EXPECT_EQ(std::memcmp(&s.decoderBlock, &cleared, sizeof cleared), 0);
  EXPECT_EQ(std::memcmp(&s.encoderBlock, &cleared, sizeof cleared), 0);
  // Nothing in this program opens a file, so the global still has them.
  EXPECT_EQ(pluginSession.simpleFile, PlatInvalidHandle());
  EXPECT_EQ(pluginSession.infoPending, 1);
}

PlatMemory LockedBlock(uint32_t size) {
  PlatMemory block = PlatMemAlloc(size);
  EXPECT_NE(block, nullptr);
  EXPECT_NE(PlatMemLock(block), nullptr);
  return block;
}

// The session's own buffers go; the host's block is unlocked but stays the
// host's, content and all; a second release finds nothing to do.
TEST(Session, ReleaseFreesOwnBuffersAndUnlocksTheHostsBlock) {
  const int64_t before = HostLiveMemoryBlocks();
  PlatMemory host = HostMemAlloc(64);
  ASSERT_NE(host, nullptr);
  auto* hostBytes = static_cast<uint8_t*>(HostMemLock(host));
  ASSERT_NE(hostBytes, nullptr);
  std::memset(hostBytes, 0x3C, 64);
  HostMemUnlock(host);

  pluginSession.rowBufferHandle = LockedBlock(300);
  pluginSession.stateHandle = LockedBlock(68);
  pluginSession.ioHandle = LockedBlock(65535);
  pluginSession.paletteHandle = LockedBlock(768);
  ASSERT_NE(PlatMemLock(host), nullptr);
  pluginSession.lockedHostHandle = host;

  ReleaseSessionBuffers();
  EXPECT_EQ(pluginSession.rowBufferHandle, nullptr);
  EXPECT_EQ(pluginSession.stateHandle, nullptr);
  EXPECT_EQ(pluginSession.ioHandle, nullptr);
  EXPECT_EQ(pluginSession.paletteHandle, nullptr);
  EXPECT_EQ(pluginSession.lockedHostHandle, nullptr);
  EXPECT_EQ(HostMemLockCount(host), 0);
  const int64_t afterFirst = HostLiveMemoryBlocks();

  // The host locks its block again: a second release must leave it alone.
  hostBytes = static_cast<uint8_t*>(HostMemLock(host));
  ASSERT_NE(hostBytes, nullptr);
  EXPECT_EQ(hostBytes[63], 0x3C);
  ReleaseSessionBuffers();
  EXPECT_EQ(HostMemLockCount(host), 1);
  const int64_t afterSecond = HostLiveMemoryBlocks();
  HostMemUnlock(host);
  HostMemFree(host);

  if (before < 0) GTEST_SKIP() << "the system does not count movable blocks";
  EXPECT_EQ(afterFirst, before + 1);  // the host's block only
  EXPECT_EQ(afterSecond, before + 1);
}

TEST(Session, ReleaseOfPartHoldingsFreesWhatIsHeld) {
  const int64_t before = HostLiveMemoryBlocks();
  pluginSession.ioHandle = LockedBlock(4096);
  pluginSession.stateHandle = LockedBlock(68);
  ReleaseSessionBuffers();
  EXPECT_EQ(pluginSession.ioHandle, nullptr);
  EXPECT_EQ(pluginSession.stateHandle, nullptr);
  if (before < 0) GTEST_SKIP() << "the system does not count movable blocks";
  EXPECT_EQ(HostLiveMemoryBlocks(), before);
}

int32_t KELPCT_CALL StopAtOnce(int32_t, int32_t, int32_t) {
  return 1;
}

TEST(Session, WaitingCallbackIsKeptInTheSession) {
  EXPECT_EQ(kelSetWaitingCallback(StopAtOnce), &StopAtOnce);
  EXPECT_EQ(pluginSession.progress.callback, &StopAtOnce);
  EXPECT_EQ(kelSetWaitingCallback(nullptr), nullptr);
  EXPECT_EQ(pluginSession.progress.callback, nullptr);
}

}  // namespace
