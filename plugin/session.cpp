#include "plugin/session.h"

#include "plugin/image_decoding.h"
#include "plugin/read_report.h"

PluginSession LoadTimeSession() {
  PluginSession session{};
  session.simpleFile = PlatInvalidHandle();
  session.infoPending = 1;
  return session;
}

PluginSession pluginSession = LoadTimeSession();

void ReleaseBuffer(PlatMemory& handle) {
  if (handle == nullptr) return;
  PlatMemUnlock(handle);
  PlatMemFree(handle);
  handle = nullptr;
}

void ReleaseSessionBuffers() {
  ReleaseSessionImage();
  ReleaseBuffer(pluginSession.rowBufferHandle);
  ReleaseBuffer(pluginSession.stateHandle);
  ReleaseBuffer(pluginSession.ioHandle);
  ReleaseBuffer(pluginSession.paletteHandle);
  ReleaseBuffer(pluginSession.canvasHandle);
  ReleaseBuffer(pluginSession.canvasScratchHandle);
  CloseReadView();
  pluginSession.encoderReady = false;
  if (pluginSession.lockedHostHandle != nullptr) {
    PlatMemUnlock(pluginSession.lockedHostHandle);
    pluginSession.lockedHostHandle = nullptr;
  }
}

void CloseReadView() {
  pluginSession.decoderBlock.inputBytes = nullptr;
  pluginSession.decoderBlock.inputSize = 0;
  PlatCloseFileView(&pluginSession.readView);
}

void LeaveReadReport() {
  const uint32_t report = pluginSession.readReport;
  PlatSetReadReport(report);
  PlatSetReadDetail(ReportReason(report) == PictReason::kQuickTimeCodec ? pluginSession.refusedCodec
                                                                        : 0);
}

int32_t ReleaseAndFail() {
  ReleaseSessionBuffers();
  return 0;
}

bool AllocateLocked(PlatMemory& handle, uint32_t size, uint8_t*& address) {
  handle = PlatMemAlloc(size);
  if (handle == nullptr) return false;
  address = static_cast<uint8_t*>(PlatMemLock(handle));
  return address != nullptr;
}

PlatPaletteEntry* LockPaletteEntries(PlatMemory& handle, uint32_t entries) {
  handle = PlatMemAlloc(entries * static_cast<uint32_t>(sizeof(PlatPaletteEntry)));
  if (handle == nullptr) return nullptr;
  auto* record = static_cast<PlatPaletteEntry*>(PlatMemLock(handle));
  if (record == nullptr) {
    PlatMemFree(handle);
    handle = nullptr;
  }
  return record;
}

void FreePaletteEntries(PlatMemory handle) {
  PlatMemUnlock(handle);
  PlatMemFree(handle);
}
