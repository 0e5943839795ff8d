#pragma once
// The operating-system services the plug-in uses, behind names of our own.
// The Windows build maps each call onto kernel32, user32 and gdi32
// (platform/win32); natively our stand-in library libkelplatform.so
// (platform/posix) provides them, one copy shared by the plug-in and its
// hosts so that a block or palette made on one side is the object the other
// side sees. Only the plug-in calls these; the codec never does.
#include <cstdint>

#if !defined(_WIN32) && defined(KELPLAT_BUILDING)
#define KELPLAT_API __attribute__((visibility("default")))
#else
#define KELPLAT_API
#endif

using PlatMemory = void*;   // movable memory block; null: none
using PlatFile = int32_t;   // small-integer file handle; kPlatNoFile: none
using PlatHandle = void*;   // kernel file or file-mapping object
using PlatPalette = void*;  // logical palette; null: none
using PlatWindow = void*;   // null: the thread's own message queue

constexpr PlatFile kPlatNoFile = -1;
constexpr int32_t kPlatFileError = -1;         // failed small-handle read, write or seek
constexpr uint32_t kPlatMessageChar = 0x0102;  // character message, wParam the code
constexpr uint32_t kPlatMaxPaletteEntries = 0xFFFF;
// The environment variable the Windows build keeps the read detail in.
constexpr const char kPlatReadDetailName[] = "KELPCT_READ_DETAIL";
// The one the Windows build keeps a host's wish for whole-piece save writes in.
constexpr const char kPlatWholeWritesName[] = "KELPCT_SAVE_WHOLE_WRITES";

// The kernel's invalid handle value, -1: what a failed open yields.
inline PlatHandle PlatInvalidHandle() {
  return reinterpret_cast<PlatHandle>(intptr_t{-1});
}

// Same layout as the system's palette entry: red, green, blue, flags.
struct PlatPaletteEntry {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  uint8_t flags;
};

struct PlatRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// Movable memory. A block's address is valid only between a lock and its
// unlock; reallocation may move the block and hands back a new handle (the
// old one is dead from then on), keeping the content up to the smaller size.
// Unlock a block before reallocating or freeing it. Fresh bytes are not
// cleared.
KELPLAT_API PlatMemory PlatMemAlloc(uint32_t size);
KELPLAT_API void* PlatMemLock(PlatMemory block);
KELPLAT_API void PlatMemUnlock(PlatMemory block);
KELPLAT_API PlatMemory PlatMemReAlloc(PlatMemory block, uint32_t size);
KELPLAT_API void PlatMemFree(PlatMemory block);

// Files by small-integer handle, opened by the host. Each answers
// kPlatFileError on failure; reads and writes answer the bytes moved.
KELPLAT_API int32_t PlatFileRewind(PlatFile file);
KELPLAT_API int32_t PlatFileRead(PlatFile file, void* buffer, uint32_t count);
KELPLAT_API int32_t PlatFileWrite(PlatFile file, const void* buffer, uint32_t count);
// Moves the file's position on by `count` bytes; false when it cannot.
KELPLAT_API bool PlatFileSkip(PlatFile file, uint32_t count);
// The position of a handle to an open file on disk (a regular file: never
// a pipe, terminal or device, which a read could block on), or
// kPlatFileError for any other value, -1 included.
KELPLAT_API int32_t PlatFileTell(PlatFile file);
// Puts the file at `offset` from its start; false when it cannot.
KELPLAT_API bool PlatFileSeekTo(PlatFile file, int32_t offset);

// A read-only view of a whole file on disk (a regular file, never a pipe,
// terminal or device) from its first byte, for a reader that walks its
// bytes where they lie. False, with nothing held, when the file cannot be
// viewed (empty, 4 GiB or more, not on disk, no address space): read it
// instead. The view leaves the file's position alone. Close every view
// as soon as done.
struct PlatFileView {
  const uint8_t* bytes;
  uint32_t size;
  PlatHandle mapping;  // the system's mapping object, where it has one
};
KELPLAT_API bool PlatViewFile(PlatFile file, PlatFileView* view);
// The same for a file by kernel handle (PlatOpenForReading), for a reader
// that walks the picture and then unpacks its rows from the same view.
KELPLAT_API bool PlatViewHandle(PlatHandle file, PlatFileView* view);
// PlatFileViewCurrent for such a view.
KELPLAT_API bool PlatHandleViewCurrent(PlatHandle file, const PlatFileView* view);
KELPLAT_API void PlatCloseFileView(PlatFileView* view);
// Whether `file` is still as long as when `view` of it was taken: a view
// kept across calls is read only while it is (a file cut short under a
// view would fault on the bytes it lost).
KELPLAT_API bool PlatFileViewCurrent(PlatFile file, const PlatFileView* view);
// Whether a view held keeps others from writing, cutting or removing the
// file (Windows holds a mapped file against all three): such a view is
// not kept past the call that needs it.
KELPLAT_API bool PlatViewHoldsFile();
// Lets the pages of the view's bytes [from, to) leave the process's
// memory where the system allows: a reader that has passed them keeps its
// footprint small. The bytes stay readable (they come back from the file).
KELPLAT_API void PlatFileViewPassed(const PlatFileView* view, uint32_t from, uint32_t to);
// Tells the system that the view's reader comes to the bytes [from, to)
// next, in order, and has passed those before `from`. True where the
// system then brings their pages in ahead of the reader, while it works;
// false where the reader would take their faults itself, and a reader
// that moves far through a large file had better read it.
KELPLAT_API bool PlatFileViewAhead(const PlatFileView* view, uint32_t from, uint32_t to);

// Files by kernel handle. PlatOpenForReading opens an existing file for
// reading, others may read it too; it yields PlatInvalidHandle() on failure.
// PlatCloseHandle closes a file or a file mapping and answers nonzero on
// success. The seek takes a signed 32-bit offset from the start; reads and
// writes answer the bytes moved or kPlatFileError.
KELPLAT_API PlatHandle PlatOpenForReading(const char* name);
KELPLAT_API int32_t PlatCloseHandle(PlatHandle handle);
KELPLAT_API bool PlatSeekFromStart(PlatHandle file, int32_t offset);
// Moves the file's position on by `count` bytes; false when it cannot.
KELPLAT_API bool PlatSkipHandle(PlatHandle file, uint32_t count);
KELPLAT_API int32_t PlatReadHandle(PlatHandle file, void* buffer, uint32_t count);
KELPLAT_API int32_t PlatWriteHandle(PlatHandle file, const void* buffer, uint32_t count);

// A read-write view of `length` bytes (0: to the mapping's end) of a file
// mapping the host made, from an offset that is a multiple of the mapping
// granularity. Null when the offset is unaligned, the range leaves the
// mapping or the handle is no mapping. Unmap every view as soon as done.
KELPLAT_API void* PlatMapView(PlatHandle mapping, uint32_t offset, uint32_t length);
KELPLAT_API bool PlatUnmapView(void* view);

// Logical palettes. A palette the plug-in creates belongs to whoever it is
// handed to; the plug-in never deletes one. PlatCreatePalette copies the
// entries (1 to kPlatMaxPaletteEntries); PlatGetPaletteEntries copies up to
// `count` entries from `first` on and answers how many it copied.
KELPLAT_API PlatPalette PlatCreatePalette(const PlatPaletteEntry* entries, uint32_t count);
KELPLAT_API uint32_t PlatPaletteEntryCount(PlatPalette palette);
KELPLAT_API uint32_t PlatGetPaletteEntries(PlatPalette palette, uint32_t first, uint32_t count,
                                           PlatPaletteEntry* entries);

// The window the user works in (null when the host has none) and an
// asynchronous message to it; with a null window the message goes to the
// calling thread's queue.
KELPLAT_API PlatWindow PlatActiveWindow();
KELPLAT_API bool PlatPostMessage(PlatWindow window, uint32_t message, uintptr_t wParam,
                                 intptr_t lParam);

// The outcome of the last reading entry beyond its 1 or 0, for a host that
// wants to tell the user why: the plug-in sets the report word (its layout
// is plugin/read_report.h) just before a reading entry returns, and the host
// reads it with HostReadReport right after. The system keeps it per thread,
// as the last error code; natively the stand-in keeps it.
KELPLAT_API void PlatSetReadReport(uint32_t report);
// A word that qualifies the report's reason, set beside it by every reading
// entry (0: none): for a QuickTime image refused for its codec, the codec's
// four-character code, first character in the top byte; after a
// kelGetImageInfo that answers 1, the picture's resolution. The host reads it
// with HostReadDetail. The Windows build keeps it in the process's
// environment (the plug-in reads one picture at a time), natively the
// stand-in keeps it.
KELPLAT_API void PlatSetReadDetail(uint32_t detail);
// Whether the host has asked (HostAskWholeWrites) that a save gather its
// packed rows into writes of whole 64 KiB pieces of about a megabyte rather
// than write each chunk's rows as the chunk is encoded: the file then holds
// less while the save runs and after a stop. Hosts that ask nothing get
// each chunk's rows in the file by the chunk's end. The Windows build keeps
// the wish in the process's environment, natively the stand-in keeps it.
KELPLAT_API bool PlatSaveInWholePieces();

KELPLAT_API void PlatSetRect(PlatRect* rect, int32_t left, int32_t top, int32_t right,
                             int32_t bottom);
