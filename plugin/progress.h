#pragma once
// Progress of long transfers and the host's way to stop them. The pixel read
// and the pixel save use the same rule: the Progress* calls below, switched
// on and driven by the Transfer* helpers.
#include <cstdint>

#include "kelpct32.h"

// The host's callback and what a running transfer reports through it. One
// lives in the session: the host registers its callback once per library.
struct TransferProgress {
  WaitingCallback callback;  // null when none is registered
  int32_t minimum;
  int32_t maximum;
  bool on;         // the running transfer reports progress
  bool cancelled;  // the host asked to stop; no file bytes move while set
};

// Keeps the range (also with no callback registered) and reports its
// minimum to the callback, whose answer is ignored.
void ProgressBegin(TransferProgress& progress, int32_t minimum, int32_t maximum);
// True to go on: always without a callback, else when it answers 0.
bool ProgressStep(const TransferProgress& progress, int32_t position);
// Reports the maximum and unregisters the callback.
void ProgressEnd(TransferProgress& progress);

// The progress threshold on a transfer's storage size.
constexpr int32_t kProgressThresholdBytes = 786432;  // 0xC0000

// After a transfer of `height` rows has reached the host's storage: switches
// progress on for bufferKind 2 or a totalSize above the threshold, and then
// begins with the range 0 to height - 1. Otherwise no progress call is made.
void TransferProgressBegin(TransferProgress& progress, const TransferDesc& transfer,
                           uint32_t height);
// Before picture row `row` is moved: every 8 rows asks the callback whether
// to go on and records a stop in `cancelled`. False: the row must not move.
bool TransferProgressBeforeRow(TransferProgress& progress, uint32_t row);
// After the transfer's codec has ended and its buffers are released: clears
// `cancelled` and, when progress is on, reports the last row and ends.
void TransferProgressEnd(TransferProgress& progress, uint32_t height);
