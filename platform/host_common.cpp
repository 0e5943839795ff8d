// Host calls that are the plug-in's own calls on every platform: the host's
// movable blocks and palettes are the same kind of object the plug-in uses.
#include "platform/host_platform.h"

PlatMemory HostMemAlloc(uint32_t size) {
  return PlatMemAlloc(size);
}
void* HostMemLock(PlatMemory block) {
  return PlatMemLock(block);
}
void HostMemUnlock(PlatMemory block) {
  PlatMemUnlock(block);
}
void HostMemFree(PlatMemory block) {
  PlatMemFree(block);
}

PlatPalette HostCreatePalette(const PlatPaletteEntry* entries, uint32_t count) {
  return PlatCreatePalette(entries, count);
}

uint32_t HostPaletteEntryCount(PlatPalette palette) {
  return PlatPaletteEntryCount(palette);
}

uint32_t HostGetPaletteEntries(PlatPalette palette, uint32_t first, uint32_t count,
                               PlatPaletteEntry* entries) {
  return PlatGetPaletteEntries(palette, first, count, entries);
}
