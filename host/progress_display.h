#pragma once
// The progress bar on standard error and Ctrl-C. The plug-in reports a
// transfer's progress through the waiting callback, and the callback's answer
// is how the user's Ctrl-C stops the transfer.
#include <cstdint>
#include <string>

#include "kelpct32.h"

// Ctrl-C only sets a flag; the running conversion sees it at its next
// callback or step and ends cleanly.
void InstallInterruptHandler();
bool Interrupted();

bool StandardErrorIsTerminal();

// Names the conversion the bar is about and whether it is drawn at all.
void BeginProgress(const std::string& label, bool show);
// Draws the bar at `position` of `minimum`..`maximum` (drawn only when the
// whole percentage changed).
void ShowProgress(int32_t minimum, int32_t maximum, int32_t position);
// Clears the bar's line.
void EndProgress();

// The callback to register with kelSetWaitingCallback: draws the bar and
// answers stop once Ctrl-C has been pressed.
int32_t KELPCT_CALL WaitingForTransfer(int32_t minimum, int32_t maximum, int32_t position);
