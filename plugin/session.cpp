#include "plugin/session.h"

PluginSession LoadTimeSession() {
  PluginSession session{};
  session.simpleFile = PlatInvalidHandle();
  session.infoPending = 1;
  return session;
}

PluginSession pluginSession = LoadTimeSession();

namespace {

void ReleaseBuffer(PlatMemory& handle) {
  if (handle == nullptr) return;
  PlatMemUnlock(handle);
  PlatMemFree(handle);
  handle = nullptr;
}

}  // namespace

void ReleaseSessionBuffers() {
  ReleaseBuffer(pluginSession.rowBufferHandle);
  ReleaseBuffer(pluginSession.stateHandle);
  ReleaseBuffer(pluginSession.ioHandle);
  ReleaseBuffer(pluginSession.paletteHandle);
  pluginSession.encoderReady = false;
  if (pluginSession.lockedHostHandle != nullptr) {
    PlatMemUnlock(pluginSession.lockedHostHandle);
    pluginSession.lockedHostHandle = nullptr;
  }
}
