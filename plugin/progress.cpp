#include "plugin/progress.h"

#include "plugin/session.h"

// The callback is the host's; we only keep the pointer until a transfer
// that reported progress ends (it unregisters it) or the host replaces it.
WaitingCallback KELPCT_CALL kelSetWaitingCallback(WaitingCallback callback) {
  pluginSession.progress.callback = callback;
  return callback;
}

void ProgressBegin(TransferProgress& progress, int32_t minimum, int32_t maximum) {
  progress.minimum = minimum;
  progress.maximum = maximum;
  if (progress.callback != nullptr) progress.callback(minimum, maximum, minimum);
}

bool ProgressStep(const TransferProgress& progress, int32_t position) {
  if (progress.callback == nullptr) return true;
  return progress.callback(progress.minimum, progress.maximum, position) == 0;
}

void ProgressEnd(TransferProgress& progress) {
  if (progress.callback == nullptr) return;
  progress.callback(progress.minimum, progress.maximum, progress.maximum);
  progress.callback = nullptr;
}

namespace {

int32_t LastRow(uint32_t height) {
  return static_cast<int32_t>(height - 1);
}

}  // namespace

void TransferProgressBegin(TransferProgress& progress, const TransferDesc& transfer,
                           uint32_t height) {
  progress.on = transfer.bufferKind == 2 || transfer.totalSize > kProgressThresholdBytes;
  if (progress.on) ProgressBegin(progress, 0, LastRow(height));
}

bool TransferProgressBeforeRow(TransferProgress& progress, uint32_t row) {
  if (progress.on && (row & 7u) == 0) {
    progress.cancelled = !ProgressStep(progress, static_cast<int32_t>(row));
  }
  return !progress.cancelled;
}

void TransferProgressEnd(TransferProgress& progress, uint32_t height) {
  progress.cancelled = false;
  if (!progress.on) return;
  progress.on = false;
  ProgressStep(progress, LastRow(height));
  ProgressEnd(progress);
}
