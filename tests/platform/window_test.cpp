/*
 * Exercises the platform layer's message posting and its rectangle helper. Messages go in through
 * PlatPostMessage and are taken out again with HostTakeMessage, in the order they were posted. The
 * queue is shared between the tests, so each message test empties it first.
 */
#include <gtest/gtest.h>

#include "platform/host_platform.h"

namespace {

// A stopped read posts Escape as a character message to the active window;
// a host without windows finds it in its thread's queue.
TEST(Messages, PostedCharacterComesBackOnce) {
  HostClearMessages();
  PlatWindow window = PlatActiveWindow();
  ASSERT_TRUE(PlatPostMessage(window, kPlatMessageChar, 27, 1));
  HostMessage message{};
  ASSERT_TRUE(HostTakeMessage(&message));
  EXPECT_EQ(message.window, window);
  // The literal is the Windows value of WM_CHAR, which pins the constant to the number real
  // windows expect.
  EXPECT_EQ(message.message, 0x102u);
  EXPECT_EQ(message.wParam, 27u);
  EXPECT_EQ(message.lParam, 1);
  EXPECT_FALSE(HostTakeMessage(&message));
}

TEST(Messages, KeepOrderAndClear) {
  HostClearMessages();
  ASSERT_TRUE(PlatPostMessage(nullptr, kPlatMessageChar, 'a', 1));
  ASSERT_TRUE(PlatPostMessage(nullptr, kPlatMessageChar, 'b', 1));
  HostMessage message{};
  ASSERT_TRUE(HostTakeMessage(&message));
  EXPECT_EQ(message.wParam, uintptr_t{'a'});
  ASSERT_TRUE(PlatPostMessage(nullptr, kPlatMessageChar, 'c', 1));
  // Two messages, b and c, are still waiting at this point, so the clear has something to drop.
  HostClearMessages();
  EXPECT_FALSE(HostTakeMessage(&message));
}

TEST(Messages, UnknownWindowRefusesMessages) {
  HostClearMessages();
  // The handle is an invented number that belongs to no window. The post has to fail and must not
  // leave anything in the queue either.
  EXPECT_FALSE(
      PlatPostMessage(reinterpret_cast<PlatWindow>(uintptr_t{0x7654320}), kPlatMessageChar, 27, 1));
  HostMessage message{};
  EXPECT_FALSE(HostTakeMessage(&message));
}

TEST(Rect, FieldsInOrder) {
  // Starting from 9 makes a field that PlatSetRect fails to write stand out.
  PlatRect rect{9, 9, 9, 9};
  PlatSetRect(&rect, 0, 0, 37, 0);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, 37);
  EXPECT_EQ(rect.bottom, 0);
  PlatSetRect(&rect, 1, 2, 3, 4);
  // Gives each field its own decimal digit: 1 + 20 + 300 + 4000 is 4321, and any two fields
  // swapped change the sum.
  EXPECT_EQ(rect.left + 10 * rect.top + 100 * rect.right + 1000 * rect.bottom, 4321);
}

}  // namespace
