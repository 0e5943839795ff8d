// The host side on Windows: the same system calls a real host makes.
#include <windows.h>

#include "platform/host_platform.h"

// Gives the host its own files, mappings and messages through Win32, and reads back what the
// plug-in leaves for it. Small-integer files come from the _lopen family and kernel files from
// CreateFileA, and the two kinds of handle are not interchangeable. A read's report comes from the
// thread's last error and its detail from an environment variable, so the report must be fetched
// before another system call replaces it. Counters the system does not offer answer -1 or false.
PlatFile HostOpenFile(const char* path) {
  if (path == nullptr) return kPlatNoFile;
  HFILE file = _lopen(path, OF_READ);
  return file == HFILE_ERROR ? kPlatNoFile : file;
}

PlatFile HostOpenFileForWriting(const char* path) {
  if (path == nullptr) return kPlatNoFile;
  HFILE file = _lopen(path, OF_READWRITE);
  return file == HFILE_ERROR ? kPlatNoFile : file;
}

PlatFile HostCreateFile(const char* path) {
  if (path == nullptr) return kPlatNoFile;
  HFILE file = _lcreat(path, 0);
  return file == HFILE_ERROR ? kPlatNoFile : file;
}

int32_t HostSeekFile(PlatFile file, int32_t offset, int32_t origin) {
  // Origins 0, 1 and 2 are the start, the current position and the end.
  if (file == kPlatNoFile || origin < 0 || origin > 2) return kPlatFileError;
  LONG position = _llseek(file, offset, origin);
  return position == HFILE_ERROR ? kPlatFileError : position;
}

bool HostCloseFile(PlatFile file) {
  return file != kPlatNoFile && _lclose(file) != HFILE_ERROR;
}

// CREATE_ALWAYS empties a file that already exists. Failure gives the invalid handle, not null.
PlatHandle HostCreateKernelFile(const char* path) {
  if (path == nullptr) return PlatInvalidHandle();
  return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

PlatHandle HostOpenKernelFile(const char* path) {
  if (path == nullptr) return PlatInvalidHandle();
  return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Sharing for reading alone makes this open fail while another handle has the file open for
// writing.
PlatHandle HostOpenKernelFileForReading(const char* path) {
  if (path == nullptr) return PlatInvalidHandle();
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool HostCloseKernelFile(PlatHandle file) {
  return PlatCloseHandle(file) != 0;
}

PlatHandle HostCreateMapping(PlatHandle file, uint32_t size) {
  if (file == nullptr || file == PlatInvalidHandle()) return nullptr;
  // A size of zero takes the file's present length, and a larger one extends the file.
  // PAGE_READWRITE needs a handle opened for both reading and writing.
  return CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, size, nullptr);
}

bool HostCloseMapping(PlatHandle mapping) {
  return PlatCloseHandle(mapping) != 0;
}

uint32_t HostMappingGranularity() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwAllocationGranularity;
}

bool HostSetMappingGranularity(uint32_t) {
  return false;
}

int32_t HostMemLockCount(PlatMemory block) {
  if (block == nullptr) return -1;
  UINT flags = GlobalFlags(block);
  if (flags == GMEM_INVALID_HANDLE) return -1;
  // The lock count sits in the low bits of the flags, so the mask drops the others.
  return static_cast<int32_t>(flags & GMEM_LOCKCOUNT);
}

int64_t HostLiveMemoryBlocks() {
  return -1;
}
int64_t HostPeakMemoryBytes() {
  return -1;
}
void HostResetPeakMemory() {}
bool HostFailMemoryAfter(int32_t) {
  return false;
}

bool HostDeletePalette(PlatPalette palette) {
  return palette != nullptr && DeleteObject(static_cast<HPALETTE>(palette)) != 0;
}

int64_t HostLivePalettes() {
  return -1;
}

void HostClearMessages() {
  MSG message;
  // A null window takes in messages for the thread's windows as well as those posted to the thread
  // itself.
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
  }
}

bool HostTakeMessage(HostMessage* out) {
  MSG message;
  if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return false;
  if (out != nullptr)
    *out = HostMessage{message.hwnd, message.message, message.wParam, message.lParam};
  return true;
}

uint32_t HostReadDetail() {
  const DWORD report = GetLastError();
  char text[16] = {};
  const DWORD length = GetEnvironmentVariableA(kPlatReadDetailName, text, sizeof text);
  // The lookup may change the last error, so it is put back for HostReadReport.
  SetLastError(report);
  // The length leaves out the terminator; a value too long for the buffer gives the size needed,
  // which is not 8 either.
  if (length != 8) return 0;
  uint32_t detail = 0;
  for (int i = 0; i < 8; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return 0;
    // Each digit moves the earlier ones up four bits: "0000001F" gives 31. Lower-case digits are
    // refused above.
    detail = (detail << 4) | static_cast<uint32_t>(digit);
  }
  return detail;
}

void HostAskWholeWrites(bool ask) {
  // A null value removes the variable; PlatSaveInWholePieces looks for exactly "1".
  SetEnvironmentVariableA(kPlatWholeWritesName, ask ? "1" : nullptr);
}

uint32_t HostReadReport() {
  const DWORD code = GetLastError();
  // The top byte must match exactly: 0x20000005 gives 5, while a plain system code 5 gives 0.
  return (code & 0xFF000000u) == 0x20000000u ? static_cast<uint32_t>(code & 0x00FFFFFFu) : 0;
}
