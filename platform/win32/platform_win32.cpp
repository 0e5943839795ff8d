// The plug-in's system services on Windows: each call is the system's own.
#include <windows.h>

#include <climits>
#include <cstddef>
#include <cstdlib>

#include "platform/platform.h"

// Passes the plug-in's services to Win32: movable global memory, small-integer files through the
// _l calls, kernel handles, file mappings, GDI palettes and window messages. The wrappers mainly
// turn null handles, large counts and the system's error values into the results the shared
// interface uses. Reports and details of a read go back to the host through the thread's last
// error and the environment, so calls that touch the environment restore the last error. The
// layout checks come first because palette entries are filled by the system through a cast
// pointer.
static_assert(sizeof(PlatPaletteEntry) == sizeof(PALETTEENTRY), "palette entry layout");
static_assert(offsetof(PALETTEENTRY, peRed) == offsetof(PlatPaletteEntry, red),
              "palette entry layout");
static_assert(offsetof(PALETTEENTRY, peBlue) == offsetof(PlatPaletteEntry, blue),
              "palette entry layout");

namespace {

// The version number the system expects in a LOGPALETTE.
constexpr WORD kLogPaletteVersion = 0x300;

// Keeps the count moved within a signed 32-bit result: a request for 0x80000000 bytes asks for
// 0x7FFFFFFF, and the caller sees a short transfer.
uint32_t ClampCount(uint32_t count) {
  return count > INT_MAX ? INT_MAX : count;
}

}  // namespace

// The result is a handle, not an address: the bytes are reached through PlatMemLock. They are not
// cleared.
PlatMemory PlatMemAlloc(uint32_t size) {
  return GlobalAlloc(GMEM_MOVEABLE, size);
}

void* PlatMemLock(PlatMemory block) {
  return block == nullptr ? nullptr : GlobalLock(block);
}

void PlatMemUnlock(PlatMemory block) {
  if (block != nullptr) GlobalUnlock(block);
}

// The returned handle replaces the old one. On null the old block is still there and still the
// caller's to free.
PlatMemory PlatMemReAlloc(PlatMemory block, uint32_t size) {
  if (block == nullptr) return nullptr;
  return GlobalReAlloc(block, size, GMEM_MOVEABLE);
}

void PlatMemFree(PlatMemory block) {
  if (block != nullptr) GlobalFree(block);
}

int32_t PlatFileRewind(PlatFile file) {
  if (file == kPlatNoFile) return kPlatFileError;
  // Origin 0 is the start of the file, so success returns position 0.
  return _llseek(file, 0, 0) == 0 ? 0 : kPlatFileError;
}

// _llseek takes a signed 32-bit distance: larger skips go in pieces.
bool PlatFileSkip(PlatFile file, uint32_t count) {
  if (file == kPlatNoFile) return false;
  // A skip of 0xC0000000 goes as three steps of 0x40000000; cast to a LONG in one step it would be
  // negative and move backwards.
  constexpr uint32_t kPiece = 0x40000000;
  while (count != 0) {
    const uint32_t step = count < kPiece ? count : kPiece;
    // Pieces already skipped are not undone, so after a failure the position may have moved.
    if (_llseek(file, static_cast<LONG>(step), 1) == HFILE_ERROR) return false;
    count -= step;
  }
  return true;
}

// A small-integer handle is the file's system handle: its type tells a
// file on disk from a pipe, a console or no handle at all.
int32_t PlatFileTell(PlatFile file) {
  if (file == kPlatNoFile) return kPlatFileError;
  const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(file));
  if (GetFileType(handle) != FILE_TYPE_DISK) return kPlatFileError;
  // Moving by zero from the current position changes nothing and reports where the file stands.
  const LONG at = _llseek(file, 0, 1);
  // A position past 2 GiB comes back negative as a LONG and is refused.
  return at == HFILE_ERROR || at < 0 ? kPlatFileError : static_cast<int32_t>(at);
}

bool PlatViewFile(PlatFile file, PlatFileView* view) {
  if (view == nullptr) return false;
  *view = PlatFileView{nullptr, 0, nullptr};
  if (file == kPlatNoFile) return false;
  const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(file));
  LARGE_INTEGER size;
  // An empty file cannot be mapped, and the view's size field holds 32 bits.
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size) ||
      size.QuadPart <= 0 || size.QuadPart > static_cast<LONGLONG>(UINT32_MAX)) {
    return false;
  }
  // While the view is mapped the system keeps the file from being cut
  // short under it.
  const HANDLE mapping = CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) return false;
  // A length of zero maps everything up to the end of the mapping, here the whole file.
  const void* bytes = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  if (bytes == nullptr) {
    // The view has not taken the mapping over yet, so it is closed here or it would leak.
    CloseHandle(mapping);
    return false;
  }
  *view = PlatFileView{static_cast<const uint8_t*>(bytes), static_cast<uint32_t>(size.QuadPart),
                       mapping};
  return true;
}

// The same steps as PlatViewFile, for a kernel handle. The view owns the mapping it makes and must
// end in PlatCloseFileView.
bool PlatViewHandle(PlatHandle file, PlatFileView* view) {
  if (view == nullptr) return false;
  *view = PlatFileView{nullptr, 0, nullptr};
  if (file == nullptr || file == PlatInvalidHandle()) return false;
  LARGE_INTEGER size;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size) || size.QuadPart <= 0 ||
      size.QuadPart > static_cast<LONGLONG>(UINT32_MAX)) {
    return false;
  }
  // While the view is mapped the system keeps the file from being cut
  // short under it.
  const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) return false;
  const void* bytes = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  if (bytes == nullptr) {
    CloseHandle(mapping);
    return false;
  }
  *view = PlatFileView{static_cast<const uint8_t*>(bytes), static_cast<uint32_t>(size.QuadPart),
                       mapping};
  return true;
}

bool PlatHandleViewCurrent(PlatHandle file, const PlatFileView* view) {
  if (view == nullptr || view->bytes == nullptr || file == nullptr || file == PlatInvalidHandle()) {
    return false;
  }
  // Only the length is compared, so a change that keeps the length is not noticed.
  LARGE_INTEGER size;
  return GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) &&
         size.QuadPart == static_cast<LONGLONG>(view->size);
}

void PlatCloseFileView(PlatFileView* view) {
  if (view == nullptr || view->bytes == nullptr) return;
  UnmapViewOfFile(view->bytes);
  // The mapping handle was kept in the view for this moment; both it and the mapped bytes have to
  // be let go for the file to be free again.
  CloseHandle(view->mapping);
  *view = PlatFileView{nullptr, 0, nullptr};
}

void PlatFileViewPassed(const PlatFileView* view, uint32_t from, uint32_t to) {
  if (view == nullptr || view->bytes == nullptr || from >= to || to > view->size) return;
  // Unlocking pages that are not locked takes them out of the working set
  // (the call then answers that they were not locked).
  VirtualUnlock(const_cast<uint8_t*>(view->bytes) + from, to - from);
}

// False tells the reader that nothing is fetched for it: pages come in as it touches them.
bool PlatFileViewAhead(const PlatFileView* /*view*/, uint32_t /*from*/, uint32_t /*to*/) {
  return false;
}

// True because a mapped file cannot be cut short under its view on this system.
bool PlatViewHoldsFile() {
  return true;
}

bool PlatFileViewCurrent(PlatFile file, const PlatFileView* view) {
  if (view == nullptr || view->bytes == nullptr || file == kPlatNoFile) return false;
  // A small-integer file is widened to the system handle it stands for, as in PlatFileTell.
  const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(file));
  LARGE_INTEGER size;
  return GetFileType(handle) == FILE_TYPE_DISK && GetFileSizeEx(handle, &size) &&
         size.QuadPart == static_cast<LONGLONG>(view->size);
}

bool PlatFileSeekTo(PlatFile file, int32_t offset) {
  // The failure value is -1, which cannot equal an offset already known not to be negative.
  return file != kPlatNoFile && offset >= 0 && _llseek(file, offset, 0) == offset;
}

int32_t PlatFileRead(PlatFile file, void* buffer, uint32_t count) {
  if (file == kPlatNoFile || buffer == nullptr) return kPlatFileError;
  // Clamping also keeps a valid count apart from the error value, which is the largest UINT.
  UINT n = _lread(file, buffer, ClampCount(count));
  return n == static_cast<UINT>(HFILE_ERROR) ? kPlatFileError : static_cast<int32_t>(n);
}

int32_t PlatFileWrite(PlatFile file, const void* buffer, uint32_t count) {
  // A null buffer is an error even for a count of zero. A short count is returned as it is,
  // without a retry.
  if (file == kPlatNoFile || buffer == nullptr) return kPlatFileError;
  UINT n = _lwrite(file, static_cast<LPCCH>(buffer), ClampCount(count));
  return n == static_cast<UINT>(HFILE_ERROR) ? kPlatFileError : static_cast<int32_t>(n);
}

PlatHandle PlatOpenForReading(const char* name) {
  if (name == nullptr) return PlatInvalidHandle();
  // Failure gives the invalid handle rather than null, so callers compare with PlatInvalidHandle.
  return CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

int32_t PlatCloseHandle(PlatHandle handle) {
  // Both empty values are turned away, since opening a file fails with one and making a mapping
  // with the other.
  if (handle == nullptr || handle == PlatInvalidHandle()) return 0;
  return CloseHandle(handle) ? 1 : 0;
}

bool PlatSeekFromStart(PlatHandle file, int32_t offset) {
  // A 32-bit offset from the start cannot land on 0xFFFFFFFF, so that value can only mean failure.
  // A negative offset fails in the system.
  return SetFilePointer(file, offset, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
}

bool PlatSkipHandle(PlatHandle file, uint32_t count) {
  LARGE_INTEGER distance;
  // The 64-bit distance carries any count forward in one call, without the pieces PlatFileSkip
  // needs.
  distance.QuadPart = static_cast<LONGLONG>(count);
  return SetFilePointerEx(file, distance, nullptr, FILE_CURRENT) != 0;
}

int32_t PlatReadHandle(PlatHandle file, void* buffer, uint32_t count) {
  DWORD done = 0;
  // At the end of the file ReadFile succeeds with no bytes, so the result is 0 and not an error.
  if (buffer == nullptr || !ReadFile(file, buffer, ClampCount(count), &done, nullptr))
    return kPlatFileError;
  return static_cast<int32_t>(done);
}

int32_t PlatWriteHandle(PlatHandle file, const void* buffer, uint32_t count) {
  DWORD done = 0;
  if (buffer == nullptr || !WriteFile(file, buffer, ClampCount(count), &done, nullptr))
    return kPlatFileError;
  return static_cast<int32_t>(done);
}

void* PlatMapView(PlatHandle mapping, uint32_t offset, uint32_t length) {
  if (mapping == nullptr) return nullptr;
  // Full access needs a mapping made for reading and writing. The offset must be a multiple of the
  // allocation granularity, and a length of zero runs to the end of the mapping.
  return MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, offset, length);
}

bool PlatUnmapView(void* view) {
  return view != nullptr && UnmapViewOfFile(view);
}

// The system takes a version word, a count word and the entries in one
// record; up to 256 entries it is built on the stack.
PlatPalette PlatCreatePalette(const PlatPaletteEntry* entries, uint32_t count) {
  if (entries == nullptr || count == 0 || count > kPlatMaxPaletteEntries) return nullptr;
  struct SmallLogPalette {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[256];
  } small;
  // The stack record stands in for a LOGPALETTE, so its entries must begin at the same offset.
  static_assert(offsetof(SmallLogPalette, palPalEntry) == offsetof(LOGPALETTE, palPalEntry),
                "palette record layout");
  void* record = &small;
  void* allocated = nullptr;
  if (count > 256) {
    // The header and the entries are sized apart, because LOGPALETTE declares just one entry: 300
    // entries take 4 + 1200 bytes.
    allocated = std::malloc(offsetof(LOGPALETTE, palPalEntry) + count * sizeof(PALETTEENTRY));
    if (allocated == nullptr) return nullptr;
    record = allocated;
  }
  auto* logPalette = static_cast<LOGPALETTE*>(record);
  logPalette->palVersion = kLogPaletteVersion;
  logPalette->palNumEntries = static_cast<WORD>(count);
  // Reached by offset from the record's start, so that both the stack and the heap record are
  // filled the same way.
  PALETTEENTRY* out = reinterpret_cast<PALETTEENTRY*>(static_cast<unsigned char*>(record) +
                                                      offsetof(LOGPALETTE, palPalEntry));
  for (uint32_t i = 0; i < count; ++i)
    out[i] = PALETTEENTRY{entries[i].red, entries[i].green, entries[i].blue, entries[i].flags};
  HPALETTE palette = CreatePalette(logPalette);
  // The system keeps its own copy of the entries. For a stack record the pointer is null, which
  // free ignores.
  std::free(allocated);
  return palette;
}

uint32_t PlatPaletteEntryCount(PlatPalette palette) {
  if (palette == nullptr) return 0;
  // With no output array the call returns the number of entries in the palette.
  return GetPaletteEntries(static_cast<HPALETTE>(palette), 0, 0, nullptr);
}

uint32_t PlatGetPaletteEntries(PlatPalette palette, uint32_t first, uint32_t count,
                               PlatPaletteEntry* entries) {
  if (palette == nullptr || entries == nullptr || count == 0) return 0;
  // The cast rests on the layout checks at the top. Entries past the palette's end are not copied,
  // and the result counts those that were.
  return GetPaletteEntries(static_cast<HPALETTE>(palette), first, count,
                           reinterpret_cast<PALETTEENTRY*>(entries));
}

PlatWindow PlatActiveWindow() {
  return GetActiveWindow();
}

bool PlatPostMessage(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // A null window posts to the calling thread's own queue, where HostTakeMessage finds it.
  return PostMessageA(static_cast<HWND>(window), message, wParam, lParam) != 0;
}

void PlatSetRect(PlatRect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (rect == nullptr) return;
  RECT r;
  SetRect(&r, left, top, right, bottom);
  *rect = PlatRect{r.left, r.top, r.right, r.bottom};
}

// The report travels as the thread's last error code, marked as one of an
// application's own (bit 29) so that no system code is taken for it.
void PlatSetReadReport(uint32_t report) {
  // The low 24 bits survive: report 0x12 travels as 0x20000012, and HostReadReport takes the mark
  // off again. A later system call on this thread may overwrite it.
  SetLastError(0x20000000u | (report & 0x00FFFFFFu));
}

// The last error has no room left for the detail: it goes to the process's
// environment as eight hex digits, removed when there is none. Setting it
// must not disturb the report already in the last error.
bool PlatSaveInWholePieces() {
  // The lookup sets the last error when the variable is not there, which would wipe out a report
  // waiting for the host.
  const DWORD report = GetLastError();
  char text[4] = {};
  const DWORD length = GetEnvironmentVariableA(kPlatWholeWritesName, text, sizeof text);
  SetLastError(report);
  // The value must be exactly "1": a longer one gives a length other than 1, and a missing one
  // gives 0.
  return length == 1 && text[0] == '1';
}

void PlatSetReadDetail(uint32_t detail) {
  const DWORD report = GetLastError();
  if (detail == 0) {
    // Removing the variable keeps an earlier detail from being read as this one; HostReadDetail
    // then gives 0.
    SetEnvironmentVariableA(kPlatReadDetailName, nullptr);
  } else {
    char text[9];
    static const char kHex[] = "0123456789ABCDEF";
    // Takes four bits at a time from the top, with shifts 28, 24 and so on down to 0, so 0x1F
    // becomes "0000001F". Leading zeros stay because HostReadDetail accepts exactly eight
    // upper-case digits.
    for (int i = 0; i < 8; ++i) text[i] = kHex[(detail >> (28 - 4 * i)) & 0xFu];
    text[8] = '\0';
    SetEnvironmentVariableA(kPlatReadDetailName, text);
  }
  SetLastError(report);
}
