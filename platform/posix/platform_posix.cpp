// Our stand-in for the system services the plug-in uses, over POSIX.
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "platform/posix/objects.h"
#include "platform/posix/view_fetch.h"

namespace kelplat {

// Keeps the plug-in's memory blocks, kernel files, mappings, mapped views, palettes and posted
// messages in one process-wide Objects table, used under its mutex. Handles are numbers looked up
// in that table. A kernel file carries its own position there and moves data with pread and
// pwrite, while a PlatFile is a bare descriptor that uses the system's position and takes no lock.
// File views are private read-only mmaps whose pages a separate thread may fetch and release, so
// closing one stops that thread before unmapping. PlatMapView instead hands out a heap copy, which
// PlatUnmapView writes back.
Mapping::~Mapping() {
  if (fd >= 0) close(fd);
}

// Built on first use, which the language makes safe between threads. The reference itself is
// unguarded: callers take objects.lock before they touch the tables.
Objects& TheObjects() {
  static Objects objects;
  return objects;
}

// The handle is a counter value, not an address, so it must not be dereferenced. Blocks, files and
// palettes draw on the same counter, so a handle of one kind is not found in the table of another.
// The caller holds the lock.
void* NewHandle(Objects& objects) {
  void* handle = reinterpret_cast<void*>(objects.nextHandle);
  objects.nextHandle += 4;
  return handle;
}

// A negative allowance means no limit. An allowance of 2 lets two requests through and refuses
// those after them until it is set again. The caller holds the lock, since the check and the
// decrement must be one step.
bool AllocationAllowed(Objects& objects) {
  if (objects.allocationsLeft < 0) return true;
  if (objects.allocationsLeft == 0) return false;
  --objects.allocationsLeft;
  return true;
}

// One call covers all three changes: a new block passes 0 as before, a freed one passes 0 as
// after, and a resize passes both. With 100 bytes live, a resize from 40 to 60 gives 120. The peak
// is only ever raised here.
void CountBlockBytes(Objects& objects, uint32_t before, uint32_t after) {
  objects.liveBytes = objects.liveBytes - before + after;
  if (objects.liveBytes > objects.peakBytes) objects.peakBytes = objects.liveBytes;
}

// The pointer leads into the table itself, so it is good only while the lock is held and the
// handle stays open.
KernelFile* FindKernelFile(Objects& objects, PlatHandle file) {
  auto it = objects.files.find(Key(file));
  return it == objects.files.end() ? nullptr : &it->second;
}

// Gives -1 for an unknown handle, which callers test before any system call.
int KernelFileDescriptor(Objects& objects, PlatHandle file) {
  const KernelFile* found = FindKernelFile(objects, file);
  return found == nullptr ? -1 : found->fd;
}

}  // namespace kelplat

using namespace kelplat;

namespace {

// Moves up to `count` bytes, retrying short transfers; -1 only when nothing
// moved at all.
template <typename Op>
int32_t Transfer(uint32_t count, Op op) {
  // The count moved is returned as a signed 32-bit number, so a larger request is cut to INT32_MAX
  // and ends as a short transfer.
  uint32_t limit = std::min<uint32_t>(count, INT32_MAX);
  uint32_t done = 0;
  while (done < limit) {
    ssize_t n = op(done, limit - done);
    if (n < 0) {
      // A signal interrupted the call before anything moved, so the same piece is asked for again.
      if (errno == EINTR) continue;
      // Bytes already moved are reported rather than the error: if 60 of 100 bytes went through
      // before the failure, the result is 60.
      return done == 0 ? kPlatFileError : static_cast<int32_t>(done);
    }
    // Zero is the end of the file on a read; without this break the loop would never finish there.
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return static_cast<int32_t>(done);
}

// Uses the descriptor's own position, which read moves on, so `at` shifts only the place in the
// buffer.
int32_t ReadFd(int fd, void* buffer, uint32_t count) {
  if (fd < 0 || buffer == nullptr) return kPlatFileError;
  auto* bytes = static_cast<uint8_t*>(buffer);
  return Transfer(count, [&](uint32_t at, uint32_t n) { return read(fd, bytes + at, n); });
}

// The writing twin of ReadFd: a short write goes on from the first byte not yet written.
int32_t WriteFd(int fd, const void* buffer, uint32_t count) {
  if (fd < 0 || buffer == nullptr) return kPlatFileError;
  auto* bytes = static_cast<const uint8_t*>(buffer);
  return Transfer(count, [&](uint32_t at, uint32_t n) { return write(fd, bytes + at, n); });
}

// Reads and writes of a handle at its own position, which they move on by
// what they moved.
int32_t ReadKernelFile(KernelFile* file, void* buffer, uint32_t count) {
  // A null file is what FindKernelFile gives for an unknown handle, so callers pass its result
  // straight in.
  if (file == nullptr || buffer == nullptr) return kPlatFileError;
  auto* bytes = static_cast<uint8_t*>(buffer);
  // The start is fixed for the whole transfer and `at` is added to it. From position 100, a first
  // piece of 20 bytes makes the next pread start at 120 and store at bytes + 20.
  const auto from = static_cast<off_t>(file->position);
  const int32_t got = Transfer(
      count, [&](uint32_t at, uint32_t n) { return pread(file->fd, bytes + at, n, from + at); });
  // An error or the end of the file leaves the position where it was.
  if (got > 0) file->position += static_cast<uint32_t>(got);
  return got;
}

// Works as ReadKernelFile does, with pwrite, and needs the lock held because it changes the stored
// position.
int32_t WriteKernelFile(KernelFile* file, const void* buffer, uint32_t count) {
  if (file == nullptr || buffer == nullptr) return kPlatFileError;
  auto* bytes = static_cast<const uint8_t*>(buffer);
  const auto from = static_cast<off_t>(file->position);
  const int32_t put = Transfer(
      count, [&](uint32_t at, uint32_t n) { return pwrite(file->fd, bytes + at, n, from + at); });
  if (put > 0) file->position += static_cast<uint32_t>(put);
  return put;
}

// Positions beyond what a 64-bit file offset holds are refused, as the
// kernel's seek would.
constexpr uint64_t kMostPosition = static_cast<uint64_t>(INT64_MAX);

}  // namespace

// A size of zero still gets a handle, but its block has no data, so PlatMemLock returns null for
// it.
PlatMemory PlatMemAlloc(uint32_t size) {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  // The allowance is spent here, before the memory is asked for, so a request that then fails has
  // still used one.
  if (!AllocationAllowed(o)) return nullptr;
  Block block;
  if (size != 0) {
    block.data.reset(new (std::nothrow) uint8_t[size]);
    if (!block.data) return nullptr;
    // The fill gives a fresh block the same contents on each run instead of whatever the heap
    // held.
    std::memset(block.data.get(), kFreshByte, size);
  }
  block.size = size;
  CountBlockBytes(o, 0, size);
  void* handle = NewHandle(o);
  o.blocks.emplace(Key(handle), std::move(block));
  return handle;
}

// Locks nest: each successful call adds one to the count, and PlatMemReAlloc refuses the block
// until the count is back to zero. The address stays the same between locks, since nothing but a
// reallocation moves the data.
void* PlatMemLock(PlatMemory handle) {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  auto it = o.blocks.find(Key(handle));
  if (it == o.blocks.end() || !it->second.data) return nullptr;
  ++it->second.locks;
  return it->second.data.get();
}

void PlatMemUnlock(PlatMemory handle) {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  auto it = o.blocks.find(Key(handle));
  // An unlock too many is ignored, so the count cannot fall below zero.
  if (it != o.blocks.end() && it->second.locks > 0) --it->second.locks;
}

// Always moves the block and gives it a new handle, so that a caller still
// using the old address or handle fails here rather than only sometimes on
// the system. A locked block is refused: its address is in use.
PlatMemory PlatMemReAlloc(PlatMemory handle, uint32_t size) {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  auto it = o.blocks.find(Key(handle));
  // The refusals here and below come before the old block is touched, so on null the old handle
  // and its contents are still good.
  if (it == o.blocks.end() || it->second.locks != 0 || size == 0) return nullptr;
  if (!AllocationAllowed(o)) return nullptr;
  Block moved;
  moved.data.reset(new (std::nothrow) uint8_t[size]);
  if (!moved.data) return nullptr;
  moved.size = size;
  // Growing from 10 to 16 bytes keeps 10 and fills 6 with kFreshByte; shrinking from 16 to 10
  // keeps 10 and fills none.
  uint32_t kept = std::min(size, it->second.size);
  // A block allocated with size zero has no data pointer, and memcpy must not be given a null one
  // even for no bytes.
  if (kept != 0) std::memcpy(moved.data.get(), it->second.data.get(), kept);
  std::memset(moved.data.get() + kept, kFreshByte, size - kept);
  // Must come before the erase, which destroys the old size. The change is counted as one step, so
  // the peak does not include the moment when both copies exist.
  CountBlockBytes(o, it->second.size, size);
  o.blocks.erase(it);
  void* newHandle = NewHandle(o);
  o.blocks.emplace(Key(newHandle), std::move(moved));
  return newHandle;
}

// An unknown or already freed handle is ignored. The lock count is not looked at: an address got
// from PlatMemLock ends with the block.
void PlatMemFree(PlatMemory handle) {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  auto it = o.blocks.find(Key(handle));
  if (it == o.blocks.end()) return;
  CountBlockBytes(o, it->second.size, 0);
  o.blocks.erase(it);
}

int32_t PlatFileRewind(PlatFile file) {
  if (file < 0) return kPlatFileError;
  return lseek(file, 0, SEEK_SET) == 0 ? 0 : kPlatFileError;
}

// Seeking past the end of a file succeeds, so true does not mean that the skipped bytes exist. A
// pipe cannot seek and gives false.
bool PlatFileSkip(PlatFile file, uint32_t count) {
  return file >= 0 && lseek(file, static_cast<off_t>(count), SEEK_CUR) >= 0;
}

int32_t PlatFileTell(PlatFile file) {
  struct stat info;
  // Anything but a regular file is refused before its position is asked for.
  if (file < 0 || fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) return kPlatFileError;
  const off_t at = lseek(file, 0, SEEK_CUR);
  // A position above INT32_MAX does not fit the result, so it is an error rather than a wrapped
  // number.
  return at < 0 || at > INT32_MAX ? kPlatFileError : static_cast<int32_t>(at);
}

bool PlatFileSeekTo(PlatFile file, int32_t offset) {
  return file >= 0 && offset >= 0 && lseek(file, offset, SEEK_SET) == offset;
}

bool PlatViewFile(PlatFile file, PlatFileView* view) {
  if (view == nullptr) return false;
  *view = PlatFileView{nullptr, 0, nullptr};
  struct stat info;
  // An empty file has nothing to map, as mmap refuses a length of zero, and the view's size field
  // holds 32 bits.
  if (file < 0 || fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
      static_cast<uint64_t>(info.st_size) > UINT32_MAX) {
    return false;
  }
  const auto size = static_cast<size_t>(info.st_size);
  // Maps from the start of the file whatever the descriptor's position, and does not move it. No
  // descriptor is kept for the fetching here, so PlatFileViewAhead answers false for such a view.
  void* bytes = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0);
  if (bytes == MAP_FAILED) return false;
  *view = PlatFileView{static_cast<const uint8_t*>(bytes), static_cast<uint32_t>(size), nullptr};
  return true;
}

void PlatCloseFileView(PlatFileView* view) {
  // The fields are cleared at the end, so closing the same view twice does nothing the second
  // time.
  if (view == nullptr || view->bytes == nullptr) return;
  // Must come before munmap: it waits for the fetching thread, which would otherwise touch pages
  // that are no longer mapped.
  ForgetView(view->bytes);
  munmap(const_cast<uint8_t*>(view->bytes), view->size);
  *view = PlatFileView{nullptr, 0, nullptr};
}

void PlatFileViewPassed(const PlatFileView* view, uint32_t from, uint32_t to) {
  // The range is [from, to) in bytes of the view; an empty or overlong one is ignored.
  if (view == nullptr || view->bytes == nullptr || from >= to || to > view->size) return;
  // A view fetched ahead lets its pages go from its fetching thread.
  if (!ReleaseViewBehind(view->bytes, from, to)) ReleaseWholePages(view->bytes, from, to);
}

bool PlatFileViewAhead(const PlatFileView* view, uint32_t from, uint32_t to) {
  // A closed view has null bytes, which FetchViewAhead refuses.
  return view != nullptr && FetchViewAhead(view->bytes, view->size, from, to);
}

// A mapping here does not keep the file from being cut short, and touching a page past the new end
// raises a signal. Readers therefore have to check PlatFileViewCurrent as they go.
bool PlatViewHoldsFile() {
  return false;
}

// Compares the file's present length with the view's, not the contents: a file rewritten at the
// same length still counts as current.
bool PlatFileViewCurrent(PlatFile file, const PlatFileView* view) {
  struct stat info;
  return view != nullptr && view->bytes != nullptr && file >= 0 && fstat(file, &info) == 0 &&
         S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) == view->size;
}

bool PlatViewHandle(PlatHandle file, PlatFileView* view) {
  if (view == nullptr) return false;
  *view = PlatFileView{nullptr, 0, nullptr};
  int fd = -1;
  {
    // The lock covers just the lookup, so that mapping the file does not hold up other calls.
    Objects& o = TheObjects();
    std::lock_guard<std::mutex> guard(o.lock);
    fd = KernelFileDescriptor(o, file);
  }
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
      static_cast<uint64_t>(info.st_size) > UINT32_MAX) {
    return false;
  }
  const auto size = static_cast<size_t>(info.st_size);
  // Mapped page by page as the reader first touches them: mapping them all
  // at once costs more than the faults of a walk that touches every row.
  void* bytes = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (bytes == MAP_FAILED) return false;
  *view = PlatFileView{static_cast<const uint8_t*>(bytes), static_cast<uint32_t>(size), nullptr};
  // A duplicate of the descriptor is kept, so the fetching can still check the file's length after
  // the handle is closed. If duplicating fails, the view works but is not fetched ahead.
  KeepViewFile(view->bytes, fd);
  return true;
}

bool PlatHandleViewCurrent(PlatHandle file, const PlatFileView* view) {
  int fd = -1;
  {
    Objects& o = TheObjects();
    std::lock_guard<std::mutex> guard(o.lock);
    fd = KernelFileDescriptor(o, file);
  }
  // The lock is already released here; PlatFileViewCurrent works on the bare descriptor and needs
  // no table.
  return fd >= 0 && PlatFileViewCurrent(fd, view);
}

int32_t PlatFileRead(PlatFile file, void* buffer, uint32_t count) {
  return ReadFd(file, buffer, count);
}

int32_t PlatFileWrite(PlatFile file, const void* buffer, uint32_t count) {
  return WriteFd(file, buffer, count);
}

PlatHandle PlatOpenForReading(const char* name) {
  if (name == nullptr) return PlatInvalidHandle();
  // O_CLOEXEC keeps the descriptor from passing to a program started by exec.
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return PlatInvalidHandle();
  struct stat info;
  // Opening a directory for reading succeeds on POSIX, so it has to be turned away here.
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    return PlatInvalidHandle();
  }
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  void* handle = NewHandle(o);
  // The table owns the descriptor from here on, and PlatCloseHandle closes it. The position starts
  // at 0.
  o.files.emplace(Key(handle), KernelFile{fd, 0});
  return handle;
}

int32_t PlatCloseHandle(PlatHandle handle) {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  auto file = o.files.find(Key(handle));
  if (file != o.files.end()) {
    // Copied out first, because the erase destroys the entry. The handle is gone even when close
    // reports a failure.
    int fd = file->second.fd;
    o.files.erase(file);
    return close(fd) == 0 ? 1 : 0;
  }
  // Views keep their mapping alive.
  return o.mappings.erase(Key(handle)) != 0 ? 1 : 0;
}

// Stores the position without a system call, so a place past the end is accepted and a read from
// there returns 0.
bool PlatSeekFromStart(PlatHandle file, int32_t offset) {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  KernelFile* found = FindKernelFile(o, file);
  if (found == nullptr || offset < 0) return false;
  found->position = static_cast<uint64_t>(offset);
  return true;
}

bool PlatSkipHandle(PlatHandle file, uint32_t count) {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  KernelFile* found = FindKernelFile(o, file);
  // Compared by subtraction so that the sum cannot overflow: 10 bytes below the limit, a skip of
  // 10 passes and one of 11 is refused, leaving the position alone.
  if (found == nullptr || found->position > kMostPosition - count) return false;
  found->position += count;
  return true;
}

// The lock is held through the transfer, so two reads of one handle cannot start from the same
// position; other calls on the table wait meanwhile.
int32_t PlatReadHandle(PlatHandle file, void* buffer, uint32_t count) {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  return ReadKernelFile(FindKernelFile(o, file), buffer, count);
}

int32_t PlatWriteHandle(PlatHandle file, const void* buffer, uint32_t count) {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  return WriteKernelFile(FindKernelFile(o, file), buffer, count);
}

void* PlatMapView(PlatHandle mappingHandle, uint32_t offset, uint32_t length) {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  auto it = o.mappings.find(Key(mappingHandle));
  if (it == o.mappings.end()) return nullptr;
  const std::shared_ptr<Mapping>& mapping = it->second;
  // The offset must be a multiple of the granularity and lie inside the mapping; an offset equal
  // to its size is refused, as no byte would be left.
  if (offset % o.granularity != 0 || offset >= mapping->size) return nullptr;
  uint64_t available = mapping->size - offset;
  if (length == 0) {
    // A length of zero asks for everything from the offset to the end, which must fit 32 bits:
    // offset 65536 in a mapping of 100000 bytes gives 34464.
    if (available > UINT32_MAX) return nullptr;
    length = static_cast<uint32_t>(available);
  }
  if (length > available) return nullptr;
  View view;
  // Sharing ownership keeps the mapping's descriptor open for the write-back even if its handle is
  // closed first.
  view.mapping = mapping;
  view.offset = offset;
  view.length = length;
  view.bytes.reset(new (std::nothrow) uint8_t[length]);
  if (!view.bytes) return nullptr;
  uint32_t got = 0;
  while (got < length) {
    ssize_t n =
        pread(mapping->fd, view.bytes.get() + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    // An error ends the loop just as the end of the file does; the view is still made.
    if (n <= 0) break;
    got += static_cast<uint32_t>(n);
  }
  // Whatever the file could not supply reads as zeros.
  std::memset(view.bytes.get() + got, 0, length - got);
  // Taken before the move below empties `view`. The buffer itself does not move, so the address
  // stays good as the key.
  void* address = view.bytes.get();
  o.views.emplace(address, std::move(view));
  return address;
}

// Takes the exact address PlatMapView returned; one inside the view is not found. The whole view
// is written back, changed or not, so where two views overlap the one unmapped last decides the
// bytes.
bool PlatUnmapView(void* address) {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  auto it = o.views.find(address);
  if (it == o.views.end()) return false;
  const View& view = it->second;
  // Starting at the full length skips the loop for a read-only mapping, which then counts as
  // written.
  uint32_t put = view.mapping->readOnly ? view.length : 0;
  while (put < view.length) {
    ssize_t n = pwrite(view.mapping->fd, view.bytes.get() + put, view.length - put,
                       static_cast<off_t>(view.offset + put));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    put += static_cast<uint32_t>(n);
  }
  // Worked out before the erase, which destroys what `view` refers to. A partial write gives
  // false, and the view is gone all the same.
  bool written = put == view.length;
  o.views.erase(it);
  return written;
}

PlatPalette PlatCreatePalette(const PlatPaletteEntry* entries, uint32_t count) {
  if (entries == nullptr || count == 0 || count > kPlatMaxPaletteEntries) return nullptr;
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  void* handle = NewHandle(o);
  // The entries are copied, so the caller's array may go afterwards.
  o.palettes.emplace(Key(handle), std::vector<PlatPaletteEntry>(entries, entries + count));
  return handle;
}

uint32_t PlatPaletteEntryCount(PlatPalette palette) {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  auto it = o.palettes.find(Key(palette));
  return it == o.palettes.end() ? 0 : static_cast<uint32_t>(it->second.size());
}

uint32_t PlatGetPaletteEntries(PlatPalette palette, uint32_t first, uint32_t count,
                               PlatPaletteEntry* entries) {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  auto it = o.palettes.find(Key(palette));
  if (it == o.palettes.end() || entries == nullptr) return 0;
  const std::vector<PlatPaletteEntry>& all = it->second;
  // Also keeps the subtraction below from wrapping.
  if (first >= all.size()) return 0;
  // With 16 entries, asking for 20 from entry 10 copies 6.
  uint32_t n = std::min(count, static_cast<uint32_t>(all.size() - first));
  std::copy(all.begin() + first, all.begin() + first + n, entries);
  return n;
}

// The stand-in has no windows: like a console host on the system, there is
// no active window, and a message to none goes to the thread's queue.
PlatWindow PlatActiveWindow() {
  return nullptr;
}

bool PlatPostMessage(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // No window exists here, so a window handle that is not null cannot be a valid target.
  if (window != nullptr) return false;
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  o.messages.push_back(HostMessage{window, message, wParam, lParam});
  return true;
}

void PlatSetRect(PlatRect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (rect == nullptr) return;
  *rect = PlatRect{left, top, right, bottom};
}

// The value stays in the table until the next call replaces it; it is not kept per thread.
void PlatSetReadReport(uint32_t report) {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  o.readReport = report;
}

void PlatSetReadDetail(uint32_t detail) {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  o.readDetail = detail;
}

// Reads the flag anew under the lock, so a change shows at the next call.
bool PlatSaveInWholePieces() {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  return o.wholeWrites;
}
