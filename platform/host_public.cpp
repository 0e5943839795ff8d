// The public C interface of the host-side objects (include/kelpct32_host.h):
// the same calls the project's own hosts make through host_platform.h.
#include <cstddef>

#include "include/kelpct32_host.h"
#include "platform/host_platform.h"

static_assert(sizeof(KelPaletteEntry) == sizeof(PlatPaletteEntry), "palette entry layout");
static_assert(offsetof(KelPaletteEntry, red) == offsetof(PlatPaletteEntry, red),
              "palette entry layout");
static_assert(offsetof(KelPaletteEntry, blue) == offsetof(PlatPaletteEntry, blue),
              "palette entry layout");
static_assert(offsetof(KelPaletteEntry, flags) == offsetof(PlatPaletteEntry, flags),
              "palette entry layout");

KelMemory kelHostMemAlloc(uint32_t size) {
  return HostMemAlloc(size);
}
void* kelHostMemLock(KelMemory block) {
  return HostMemLock(block);
}
void kelHostMemUnlock(KelMemory block) {
  HostMemUnlock(block);
}
void kelHostMemFree(KelMemory block) {
  HostMemFree(block);
}

KelPalette kelHostCreatePalette(const KelPaletteEntry* entries, uint32_t count) {
  return HostCreatePalette(reinterpret_cast<const PlatPaletteEntry*>(entries), count);
}

uint32_t kelHostPaletteEntryCount(KelPalette palette) {
  return HostPaletteEntryCount(palette);
}

uint32_t kelHostGetPaletteEntries(KelPalette palette, uint32_t first, uint32_t count,
                                  KelPaletteEntry* entries) {
  return HostGetPaletteEntries(palette, first, count, reinterpret_cast<PlatPaletteEntry*>(entries));
}

int32_t kelHostDeletePalette(KelPalette palette) {
  return HostDeletePalette(palette) ? 1 : 0;
}
