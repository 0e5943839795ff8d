/* The objects a host exchanges with the plug-in: movable memory blocks (a
 * TransferDesc of bufferKind KEL_BUFFER_HANDLE) and logical palettes (the
 * palette of an ImageHeader or ImageInfo).
 *
 * Natively the plug-in keeps these in its platform library
 * libkelplatform.so, which every host links (the CMake target
 * kelpct::host_platform, or pkg-config kelpct32), so that a block or palette
 * made here is the one the plug-in sees. In the Windows build they are the
 * system's global memory and palettes, and these functions call the system.
 */
#ifndef KELPCT32_HOST_H
#define KELPCT32_HOST_H

#include <stdint.h>

#include "kelpct32.h"

#if defined(KELPLAT_BUILDING) && !defined(_WIN32)
#define KELPCT_HOST_API __attribute__((visibility("default")))
#else
#define KELPCT_HOST_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A movable memory block; null means none. */
typedef void* KelMemory;

/* One palette colour, in the system's layout: red, green, blue, flags. */
typedef struct KelPaletteEntry {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  uint8_t flags;
} KelPaletteEntry;

/* Movable blocks. The address from a lock is valid until the matching
 * unlock; unlock a block before freeing it. Fresh bytes are not cleared. A
 * failed allocation or lock answers null. */
KELPCT_HOST_API KelMemory kelHostMemAlloc(uint32_t size);
KELPCT_HOST_API void* kelHostMemLock(KelMemory block);
KELPCT_HOST_API void kelHostMemUnlock(KelMemory block);
KELPCT_HOST_API void kelHostMemFree(KelMemory block);

/* Logical palettes. kelHostCreatePalette copies 1 to 65535 entries (null on
 * failure); kelHostGetPaletteEntries copies up to `count` entries from
 * `first` on and answers how many it copied. The host deletes every palette
 * it creates and every palette the plug-in hands it; kelHostDeletePalette
 * answers 1 when it deleted one. */
KELPCT_HOST_API KelPalette kelHostCreatePalette(const KelPaletteEntry* entries, uint32_t count);
KELPCT_HOST_API uint32_t kelHostPaletteEntryCount(KelPalette palette);
KELPCT_HOST_API uint32_t kelHostGetPaletteEntries(KelPalette palette, uint32_t first,
                                                  uint32_t count, KelPaletteEntry* entries);
KELPCT_HOST_API int32_t kelHostDeletePalette(KelPalette palette);

#ifdef __cplusplus
}
#endif

#endif /* KELPCT32_HOST_H */
