#include "plugin/header_check.h"

#include "plugin/header_read.h"
#include "plugin/session.h"

namespace {

// A session for the check alone: the caller's settings but none of its
// buffers, so that the header read neither frees nor reuses what a read in
// progress holds.
PluginSession CheckSession(const PluginSession& kept, KelFile file) {
  PluginSession check = kept;
  check.readHandle = file;
  check.readsSimpleFile = false;
  check.rowBufferHandle = nullptr;
  check.stateHandle = nullptr;
  check.ioHandle = nullptr;
  check.paletteHandle = nullptr;
  check.encoderReady = false;
  check.lockedHostHandle = nullptr;
  check.canvasPicture = false;
  check.canvasHandle = nullptr;
  check.canvasScratchHandle = nullptr;
  check.readView = PlatFileView{};
  check.progress.on = false;
  check.progress.cancelled = false;
  return check;
}

}  // namespace

int32_t KELPCT_CALL kelIsCorrectHeader(KelFile file) {
  // Hosts call this entry with values that are no file at all; only a file
  // on disk is read, so that nothing can block on a pipe or a terminal.
  const int32_t position = PlatFileTell(file);
  if (position == kPlatFileError) return 0;
  const PluginSession kept = pluginSession;
  pluginSession = CheckSession(kept, file);
  ImageHeader header{};
  // The reader's own decision: a picture anywhere it looks (offset 0, after
  // a preamble, in a MacBinary or AppleSingle file) that it would deliver.
  const int32_t opens = ReadPictureHeader(&header, 0);
  ReleaseSessionBuffers();
  pluginSession = kept;
  const bool restored = PlatFileSeekTo(file, position);
  return opens == 1 && restored ? 1 : 0;
}
