// The progress rule every transfer follows, driven the way a transfer's row
// loop drives it.
#include <gtest/gtest.h>

#include <vector>

#include "plugin/progress.h"
#include "plugin/session.h"

namespace {

struct Call {
  int32_t minimum, maximum, position;
  bool operator==(const Call& o) const {
    return minimum == o.minimum && maximum == o.maximum && position == o.position;
  }
};
std::vector<Call> calls;
int32_t stopAt = -1;  // position whose report is answered with "stop"

int32_t KELPCT_CALL Record(int32_t minimum, int32_t maximum, int32_t position) {
  calls.push_back({minimum, maximum, position});
  return position == stopAt ? 1 : 0;
}

// A transfer of `height` rows: begin, each row after the check, end. Returns
// the rows moved.
uint32_t RunTransfer(uint32_t height, const TransferDesc& transfer) {
  TransferProgress& progress = pluginSession.progress;
  TransferProgressBegin(progress, transfer, height);
  uint32_t moved = 0;
  while (moved < height && TransferProgressBeforeRow(progress, moved)) ++moved;
  TransferProgressEnd(progress, height);
  return moved;
}

class Progress : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    stopAt = -1;
    kelSetWaitingCallback(&Record);
  }
  void TearDown() override { kelSetWaitingCallback(nullptr); }
};

TEST_F(Progress, TwentyRowsReportEveryEighthRowThenTheLastTwice) {
  TransferDesc transfer{};
  transfer.bufferKind = 2;
  EXPECT_EQ(RunTransfer(20, transfer), 20u);
  const std::vector<Call> want = {{0, 19, 0},  {0, 19, 0},  {0, 19, 8},
                                  {0, 19, 16}, {0, 19, 19}, {0, 19, 19}};
  EXPECT_EQ(calls, want);
  EXPECT_EQ(pluginSession.progress.callback, nullptr) << "the end unregisters the callback";
  EXPECT_FALSE(pluginSession.progress.cancelled);
}

TEST_F(Progress, SwitchesOnForBufferKind2OrAStorageAboveTheThreshold) {
  struct Case {
    int32_t totalSize;
    uint16_t bufferKind;
    bool reported;
  };
  const Case cases[] = {
      {786432, 1, false}, {786433, 1, true}, {786433, 0, true},
      {0, 2, true},       {-1, 0, false},    {INT32_MIN, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "totalSize " << c.totalSize << ", kind " << c.bufferKind);
    calls.clear();
    kelSetWaitingCallback(&Record);
    TransferDesc transfer{};
    transfer.totalSize = c.totalSize;
    transfer.bufferKind = c.bufferKind;
    EXPECT_EQ(RunTransfer(3, transfer), 3u);
    EXPECT_EQ(!calls.empty(), c.reported);
    // A transfer without progress leaves the callback registered.
    EXPECT_EQ(pluginSession.progress.callback == nullptr, c.reported);
  }
}

TEST_F(Progress, AStopAtEightLeavesRowEightUnmovedAndStillEnds) {
  stopAt = 8;
  TransferDesc transfer{};
  transfer.bufferKind = 2;
  EXPECT_EQ(RunTransfer(20, transfer), 8u);
  const std::vector<Call> want = {{0, 19, 0}, {0, 19, 0}, {0, 19, 8}, {0, 19, 19}, {0, 19, 19}};
  EXPECT_EQ(calls, want);
  EXPECT_FALSE(pluginSession.progress.cancelled) << "cleared at the end of the transfer";
  EXPECT_EQ(pluginSession.progress.callback, nullptr);
}

TEST_F(Progress, WithoutACallbackEveryStepGoesOn) {
  kelSetWaitingCallback(nullptr);
  ProgressBegin(pluginSession.progress, 0, 99);
  EXPECT_EQ(pluginSession.progress.minimum, 0);
  EXPECT_EQ(pluginSession.progress.maximum, 99);
  TransferDesc transfer{};
  transfer.bufferKind = 2;
  EXPECT_EQ(RunTransfer(40, transfer), 40u);
  EXPECT_TRUE(ProgressStep(pluginSession.progress, 8));
}

}  // namespace
