#pragma once
// Progress of long transfers and the host's way to stop them: the callback
// the host registers lives in the session. The pixel read and the pixel
// save use the same rule: the Progress* calls below, switched on and driven
// by the Transfer* helpers.
#include <cstdint>

#include "kelpct32.h"

// Keeps the range (also with no callback registered) and reports its
// minimum to the callback, whose answer is ignored.
void ProgressBegin(int32_t minimum, int32_t maximum);
// True to go on: always without a callback, else when it answers 0.
bool ProgressStep(int32_t position);
// Reports the maximum and unregisters the callback.
void ProgressEnd();

// The progress threshold on a transfer's storage size.
constexpr int32_t kProgressThresholdBytes = 786432;  // 0xC0000

// After the transfer has reached the host's storage: switches progress on
// for bufferKind 2 or a totalSize above the threshold, and then begins with
// the range 0 to imageHeight - 1. Otherwise no progress call is made.
void TransferProgressBegin(const TransferDesc& transfer);
// Before row rowsDone is moved: every 8 rows asks the callback whether to go
// on and records a stop in `cancelled`. False: the row must not be moved.
bool TransferProgressBeforeRow();
// After the transfer's codec has ended and its buffers are released: clears
// `cancelled` and, when progress is on, reports the last row and ends.
void TransferProgressEnd();
