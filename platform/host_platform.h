#pragma once
// What a host of the plug-in (the command-line converter, the tests) needs of
// the platform the plug-in runs on: the files and mappings it opens itself,
// the movable blocks and palettes it exchanges with the plug-in, and the
// messages the plug-in posts. Natively these live in the plug-in's own
// stand-in library, so an object made here is the one the plug-in sees; in
// the Windows build they call the system like the plug-in does.
#include <cstdint>

#include "platform/platform.h"

struct HostMessage {
  PlatWindow window;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

// Small-integer file handles of the kind the plug-in's read and save entries
// take. HostOpenFile opens an existing file for reading, HostCreateFile
// creates or empties one for reading and writing, HostOpenFileForWriting
// opens an existing one for reading and writing as it is (a fresh file need
// not be emptied); all answer kPlatNoFile on failure. HostSeekFile takes origin 0 (start), 1
// (current) or 2 (end) and answers the new position or kPlatFileError.
KELPLAT_API PlatFile HostOpenFile(const char* path);
KELPLAT_API PlatFile HostCreateFile(const char* path);
KELPLAT_API PlatFile HostOpenFileForWriting(const char* path);
KELPLAT_API int32_t HostSeekFile(PlatFile file, int32_t offset, int32_t origin);
KELPLAT_API bool HostCloseFile(PlatFile file);

// Kernel file handles for reading and writing, of the kind a TransferDesc
// names as storage: HostCreateKernelFile creates or empties the file,
// HostOpenKernelFile opens an existing one, HostOpenKernelFileForReading
// opens one for reading only (storage a save takes its rows from, never
// written). PlatInvalidHandle() on failure.
KELPLAT_API PlatHandle HostCreateKernelFile(const char* path);
KELPLAT_API PlatHandle HostOpenKernelFile(const char* path);
KELPLAT_API PlatHandle HostOpenKernelFileForReading(const char* path);
KELPLAT_API bool HostCloseKernelFile(PlatHandle file);

// A read-write mapping of `size` bytes over a kernel file (grown to `size`
// when shorter; 0 takes the file's size), null on failure. Natively a file
// opened for reading only gets a mapping whose views are never written back;
// the Windows build needs a file open for writing. Closing it while
// views are mapped keeps it alive until their unmap.
KELPLAT_API PlatHandle HostCreateMapping(PlatHandle file, uint32_t size);
KELPLAT_API bool HostCloseMapping(PlatHandle mapping);
// The alignment view offsets must have. Only the stand-in lets a test choose
// it (a power of two); the Windows build answers false and keeps the system's.
KELPLAT_API uint32_t HostMappingGranularity();
KELPLAT_API bool HostSetMappingGranularity(uint32_t granularity);

// Movable blocks the host owns, for a TransferDesc of bufferKind 1.
KELPLAT_API PlatMemory HostMemAlloc(uint32_t size);
KELPLAT_API void* HostMemLock(PlatMemory block);
KELPLAT_API void HostMemUnlock(PlatMemory block);
KELPLAT_API void HostMemFree(PlatMemory block);
// The block's lock count, or -1 for a handle that is no live block.
KELPLAT_API int32_t HostMemLockCount(PlatMemory block);
// Live movable blocks of the whole process, or -1 where it cannot be known
// (the Windows build).
KELPLAT_API int64_t HostLiveMemoryBlocks();
// The most bytes the process's movable blocks have held at once since the
// last reset (a reset starts from what they hold now), or -1 where it
// cannot be known (the Windows build).
KELPLAT_API int64_t HostPeakMemoryBytes();
KELPLAT_API void HostResetPeakMemory();
// Lets the next `successes` allocations and reallocations succeed and fails
// every one after them; a negative count ends the failures. Stand-in only:
// the Windows build answers false.
KELPLAT_API bool HostFailMemoryAfter(int32_t successes);

// Logical palettes; the host deletes every palette the plug-in hands it.
KELPLAT_API PlatPalette HostCreatePalette(const PlatPaletteEntry* entries, uint32_t count);
KELPLAT_API uint32_t HostPaletteEntryCount(PlatPalette palette);
KELPLAT_API uint32_t HostGetPaletteEntries(PlatPalette palette, uint32_t first, uint32_t count,
                                           PlatPaletteEntry* entries);
KELPLAT_API bool HostDeletePalette(PlatPalette palette);
// Live palettes of the whole process, or -1 where it cannot be known.
KELPLAT_API int64_t HostLivePalettes();

// Messages posted to the calling thread's queue or to its windows.
// HostClearMessages drops every waiting message (and gives the thread a
// queue, which the system needs before anything can be posted to it);
// HostTakeMessage removes the oldest one into `message`, false when none.
KELPLAT_API void HostClearMessages();
KELPLAT_API bool HostTakeMessage(HostMessage* message);

// The report word the plug-in's last reading entry left (PlatSetReadReport),
// read right after the entry returns; 0 when it left none.
KELPLAT_API uint32_t HostReadReport();
// The detail word the plug-in's last reading entry left beside the report
// (PlatSetReadDetail); 0 when it left none.
KELPLAT_API uint32_t HostReadDetail();
// Asks the saves that follow to write in whole pieces (PlatSaveInWholePieces),
// or no longer.
KELPLAT_API void HostAskWholeWrites(bool ask);
