#pragma once
// The read side's entries as linked from the plug-in's core, for tests
// that also look into the session.
#include "tests/plugin/read_host.h"

inline ReadEntries LinkedReadEntries() {
  return ReadEntries{&kelReadHeader,          &kelReadImg,   &kelReadDIBImg,
                     &kelReadPalette,         &kelOpenFile,  &kelGetImageInfo,
                     &kelGetImagePortailData, &kelCloseFile, &kelSetWaitingCallback};
}
