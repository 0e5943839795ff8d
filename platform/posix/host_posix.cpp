// The host side of our stand-in: what hosts and tests use to make the
// objects the plug-in is handed, and to look at what it left behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/posix/objects.h"

using namespace kelplat;

namespace {

PlatHandle AddKernelFile(int fd) {
  if (fd < 0) return PlatInvalidHandle();
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  void* handle = NewHandle(o);
  o.files.emplace(Key(handle), KernelFile{fd, 0});
  return handle;
}

}  // namespace

PlatFile HostOpenFile(const char* path) {
  if (path == nullptr) return kPlatNoFile;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  return fd < 0 ? kPlatNoFile : fd;
}

PlatFile HostOpenFileForWriting(const char* path) {
  if (path == nullptr) return kPlatNoFile;
  int fd = open(path, O_RDWR | O_CLOEXEC);
  return fd < 0 ? kPlatNoFile : fd;
}

PlatFile HostCreateFile(const char* path) {
  if (path == nullptr) return kPlatNoFile;
  int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return fd < 0 ? kPlatNoFile : fd;
}

int32_t HostSeekFile(PlatFile file, int32_t offset, int32_t origin) {
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (file < 0 || origin < 0 || origin > 2) return kPlatFileError;
  off_t position = lseek(file, offset, kWhence[origin]);
  return position < 0 || position > INT32_MAX ? kPlatFileError : static_cast<int32_t>(position);
}

bool HostCloseFile(PlatFile file) {
  return file >= 0 && close(file) == 0;
}

PlatHandle HostCreateKernelFile(const char* path) {
  if (path == nullptr) return PlatInvalidHandle();
  return AddKernelFile(open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
}

PlatHandle HostOpenKernelFile(const char* path) {
  if (path == nullptr) return PlatInvalidHandle();
  return AddKernelFile(open(path, O_RDWR | O_CLOEXEC));
}

PlatHandle HostOpenKernelFileForReading(const char* path) {
  if (path == nullptr) return PlatInvalidHandle();
  return AddKernelFile(open(path, O_RDONLY | O_CLOEXEC));
}

bool HostCloseKernelFile(PlatHandle file) {
  Objects& o = TheObjects();
  {
    std::lock_guard<std::mutex> guard(o.lock);
    if (o.files.count(Key(file)) == 0) return false;
  }
  return PlatCloseHandle(file) != 0;
}

PlatHandle HostCreateMapping(PlatHandle file, uint32_t size) {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  int fd = KernelFileDescriptor(o, file);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) return nullptr;
  uint64_t fileSize = static_cast<uint64_t>(info.st_size);
  uint64_t mappingSize = size != 0 ? size : fileSize;
  if (mappingSize == 0) return nullptr;
  const bool readOnly = (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY;
  if (readOnly && fileSize < mappingSize) return nullptr;
  if (fileSize < mappingSize && ftruncate(fd, static_cast<off_t>(mappingSize)) != 0) return nullptr;
  auto mapping = std::make_shared<Mapping>();
  mapping->fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (mapping->fd < 0) return nullptr;
  mapping->size = mappingSize;
  mapping->readOnly = readOnly;
  void* handle = NewHandle(o);
  o.mappings.emplace(Key(handle), std::move(mapping));
  return handle;
}

bool HostCloseMapping(PlatHandle mapping) {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  return o.mappings.erase(Key(mapping)) != 0;
}

uint32_t HostMappingGranularity() {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  return o.granularity;
}

bool HostSetMappingGranularity(uint32_t granularity) {
  if (granularity == 0 || (granularity & (granularity - 1)) != 0) return false;
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  o.granularity = granularity;
  return true;
}

int32_t HostMemLockCount(PlatMemory block) {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  auto it = o.blocks.find(Key(block));
  return it == o.blocks.end() ? -1 : it->second.locks;
}

int64_t HostLiveMemoryBlocks() {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  return static_cast<int64_t>(o.blocks.size());
}

int64_t HostPeakMemoryBytes() {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  return static_cast<int64_t>(o.peakBytes);
}

void HostResetPeakMemory() {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  o.peakBytes = o.liveBytes;
}

bool HostFailMemoryAfter(int32_t successes) {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  o.allocationsLeft = successes < 0 ? -1 : successes;
  return true;
}

bool HostDeletePalette(PlatPalette palette) {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  return o.palettes.erase(Key(palette)) != 0;
}

int64_t HostLivePalettes() {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  return static_cast<int64_t>(o.palettes.size());
}

void HostClearMessages() {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  o.messages.clear();
}

bool HostTakeMessage(HostMessage* message) {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  if (o.messages.empty()) return false;
  if (message != nullptr) *message = o.messages.front();
  o.messages.pop_front();
  return true;
}

uint32_t HostReadReport() {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  return o.readReport;
}

uint32_t HostReadDetail() {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  return o.readDetail;
}

void HostAskWholeWrites(bool ask) {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  o.wholeWrites = ask;
}
