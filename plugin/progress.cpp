#include "plugin/progress.h"

#include "plugin/session.h"

// The callback is the host's; we only keep the pointer until a transfer
// that reported progress ends (it unregisters it) or the host replaces it.
WaitingCallback KELPCT_CALL kelSetWaitingCallback(WaitingCallback callback) {
  pluginSession.waitingCallback = callback;
  return callback;
}

void ProgressBegin(int32_t minimum, int32_t maximum) {
  pluginSession.progressMin = minimum;
  pluginSession.progressMax = maximum;
  if (pluginSession.waitingCallback != nullptr) {
    pluginSession.waitingCallback(minimum, maximum, minimum);
  }
}

bool ProgressStep(int32_t position) {
  if (pluginSession.waitingCallback == nullptr) return true;
  return pluginSession.waitingCallback(pluginSession.progressMin, pluginSession.progressMax,
                                       position) == 0;
}

void ProgressEnd() {
  if (pluginSession.waitingCallback == nullptr) return;
  pluginSession.waitingCallback(pluginSession.progressMin, pluginSession.progressMax,
                                pluginSession.progressMax);
  pluginSession.waitingCallback = nullptr;
}

namespace {

int32_t LastRow() {
  return static_cast<int32_t>(pluginSession.imageHeight - 1);
}

}  // namespace

void TransferProgressBegin(const TransferDesc& transfer) {
  pluginSession.progressOn =
      transfer.bufferKind == 2 || transfer.totalSize > kProgressThresholdBytes;
  if (pluginSession.progressOn) ProgressBegin(0, LastRow());
}

bool TransferProgressBeforeRow() {
  if (pluginSession.progressOn && (pluginSession.rowsDone & 7u) == 0) {
    pluginSession.cancelled = !ProgressStep(static_cast<int32_t>(pluginSession.rowsDone));
  }
  return !pluginSession.cancelled;
}

void TransferProgressEnd() {
  pluginSession.cancelled = false;
  if (!pluginSession.progressOn) return;
  pluginSession.progressOn = false;
  ProgressStep(LastRow());
  ProgressEnd();
}
