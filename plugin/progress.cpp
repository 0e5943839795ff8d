#include "plugin/progress.h"

// The callback is the host's; we only keep the pointer until a transfer
// that reported progress ends (it unregisters it) or the host replaces it.
WaitingCallback KELPCT_CALL kelSetWaitingCallback(WaitingCallback callback) {
  pluginSession.waitingCallback = callback;
  return callback;
}
