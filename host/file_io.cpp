/*
 * Wraps the system's descriptors in calls that retry or finish partial transfers, and builds
 * buffered output and input on them. Output gathers in a buffer that goes out at kBlockBytes,
 * either directly through WriteAll or through a queue to a writer thread; blocks with an offset
 * skip that buffer. Because a queued write can fail after its call returned true, an output's
 * result is known only from StreamFinish. Input runs the other way: one refill step loads a block,
 * and the reading calls consume it. Both streams remember a failure and refuse further work, and
 * neither closes its descriptor.
 */
#include "host/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/statfs.h>
#include <unistd.h>
#endif

namespace {

std::string Reason(int error) {
  return std::strerror(error);
}

#if defined(_WIN32)
using ssize_type = int;
// The runtime takes an unsigned count and answers an int, so a request is capped at 1 GiB to keep
// the answer from turning negative. A larger one comes back short, which callers must expect.
ssize_type SysRead(int fd, void* bytes, size_t count) {
  return _read(fd, bytes, static_cast<unsigned>(std::min<size_t>(count, 1u << 30)));
}
ssize_type SysWrite(int fd, const void* bytes, size_t count) {
  return _write(fd, bytes, static_cast<unsigned>(std::min<size_t>(count, 1u << 30)));
}
#else
using ssize_type = ssize_t;
ssize_type SysRead(int fd, void* bytes, size_t count) {
  return read(fd, bytes, count);
}
ssize_type SysWrite(int fd, const void* bytes, size_t count) {
  return write(fd, bytes, count);
}
#endif

// Linux's tmpfs answers a reservation by taking the memory at once, and the
// disks this matters for are not tmpfs.
#if defined(__linux__)
constexpr long kTmpfsMagic = 0x01021994;
#endif

}  // namespace

int OpenForReading(const std::string& path, std::string& error) {
#if defined(_WIN32)
  // Text mode would fold CR LF into LF and stop at a 0x1A byte, corrupting binary data.
  const int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
  // O_CLOEXEC keeps the descriptor from leaking into a program started by this process.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
  if (fd < 0) error = Reason(errno);
  return fd < 0 ? kNoDescriptor : fd;
}

void CloseDescriptor(int fd) {
  // Accepts kNoDescriptor, so cleanup code can call this without checking whether the open
  // succeeded.
  if (fd < 0) return;
#if defined(_WIN32)
  _close(fd);
#else
  close(fd);
#endif
}

// One successful read is enough, so the answer may be below `count`, as is usual with a pipe; 0
// means the end of the file. Only an interruption by a signal is retried.
long long ReadSome(int fd, void* bytes, size_t count, std::string& error) {
  for (;;) {
    const ssize_type n = SysRead(fd, bytes, count);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    error = Reason(errno);
    return -1;
  }
}

bool WriteAll(int fd, const void* bytes, size_t count, std::string& error) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  while (count > 0) {
    const ssize_type n = SysWrite(fd, p, count);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno and would repeat forever, so it counts as a full disk.
    if (n <= 0) {
      error = Reason(n < 0 ? errno : ENOSPC);
      return false;
    }
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// On Windows this seeks first and so moves the descriptor's position; pwrite elsewhere leaves the
// position alone.
bool WriteAllAt(int fd, uint64_t offset, const void* bytes, size_t count, std::string& error) {
#if defined(_WIN32)
  if (_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) {
    error = Reason(errno);
    return false;
  }
  return WriteAll(fd, bytes, count, error);
#else
  const auto* p = static_cast<const uint8_t*>(bytes);
  while (count > 0) {
    const ssize_t n = pwrite(fd, p, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = Reason(n < 0 ? errno : ENOSPC);
      return false;
    }
    p += n;
    offset += static_cast<uint64_t>(n);
    count -= static_cast<size_t>(n);
  }
  return true;
#endif
}

bool ReserveFileSpace(int fd, uint64_t bytes, std::string& error) {
#if defined(__linux__)
  struct statfs info;
  // fallocate rejects a length of 0, so an empty reservation counts as done.
  if (bytes == 0 || fstatfs(fd, &info) != 0 || info.f_type == kTmpfsMagic) return true;
  // The system call, not posix_fallocate: where a file system lacks it the C
  // library would write zeros over the whole size instead.
  if (fallocate(fd, 0, 0, static_cast<off_t>(bytes)) == 0) return true;
  // Only a lack of room, quota or permitted size is reported. Other errors mean the reservation
  // did not happen, and the writes can still go ahead without it.
  if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
    error = Reason(errno);
    return false;
  }
  return true;
#else
  (void)fd;
  (void)bytes;
  (void)error;
  return true;
#endif
}

bool ReserveSpaceAhead(int fd, uint64_t bytes) {
#if defined(__linux__)
  struct statfs info;
  if (bytes == 0 || fstatfs(fd, &info) != 0 || info.f_type == kTmpfsMagic) return false;
  // Set aside only where the disk has room for several such: a largest size
  // well above what a picture packs to must never leave another output (a
  // parallel job's) without room it would have had.
  constexpr uint64_t kRoomFactor = 4;
  const uint64_t room = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_bsize);
  // Dividing the room avoids the overflow that multiplying `bytes` could cause. A reservation of
  // 100 MB thus needs at least 400 MB available.
  if (room / kRoomFactor < bytes) return false;
  // KEEP_SIZE leaves the file's length as it is, so the blocks lie past its end, where
  // ReleaseUnusedSpace can find them.
  return fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0;
#else
  (void)fd;
  (void)bytes;
  return false;
#endif
}

void ReleaseUnusedSpace(int fd) {
#if defined(__linux__)
  // Cutting a file to its own size frees the blocks set aside past its end.
  struct stat info;
  // The result is dropped on purpose, since a failure only leaves spare blocks allocated. The `!`
  // is there because GCC still warns about an ignored result under a plain void cast.
  if (fstat(fd, &info) == 0) (void)!ftruncate(fd, info.st_size);
#else
  (void)fd;
#endif
}

int StandardOutputDescriptor() {
#if defined(_WIN32)
  // In text mode the Windows runtime would write each 0x0A byte as 0x0D 0x0A.
  _setmode(1, _O_BINARY);
#endif
  return 1;
}

int StandardInputDescriptor() {
#if defined(_WIN32)
  _setmode(0, _O_BINARY);
#endif
  return 0;
}

// A thread with a short queue of blocks, written in the order submitted. `lock` guards the queue,
// the spare buffers and the flags; `fd` is set before the thread starts and then only read.
// Buffers circulate: Submit moves the caller's into the queue, Run puts it among the spares once
// written, and a later Submit hands it out again. With one caller buffer in exchange, at most four
// exist: two queued, one being written, one being filled.
struct BlockWriter {
  struct Block {
    std::vector<uint8_t> bytes;
    size_t count = 0;
    uint64_t offset = 0;
    bool positioned = false;  // else at the descriptor's position
  };
  // Blocks waiting besides the one being written: enough to keep the
  // thread busy, few enough to keep memory small.
  static constexpr size_t kQueued = 2;

  int fd = kNoDescriptor;
  std::mutex lock;
  // Shared by the thread waiting for blocks and the caller waiting for room or for the end, hence
  // notify_all at each change.
  std::condition_variable changed;
  std::deque<Block> queue;
  std::vector<std::vector<uint8_t>> spare;
  bool busy = false;
  bool stopping = false;
  bool failed = false;
  std::string error;
  std::thread thread;

  void Run() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      changed.wait(guard, [&] { return stopping || !queue.empty(); });
      // `stopping` alone does not end the loop: blocks still queued are taken first.
      if (queue.empty()) return;
      Block block = std::move(queue.front());
      queue.pop_front();
      // Set before the lock is released; otherwise Finish could see an empty queue and take the
      // block in hand for written.
      busy = true;
      // After a failure the remaining blocks are still taken but not written, so the queue empties
      // and nobody waits on it forever.
      const bool skip = failed;
      guard.unlock();
      std::string why;
      const bool done =
          skip ||
          (block.positioned ? WriteAllAt(fd, block.offset, block.bytes.data(), block.count, why)
                            : WriteAll(fd, block.bytes.data(), block.count, why));
      guard.lock();
      // Keeps the first failure's reason.
      if (!done && !failed) {
        failed = true;
        error = why;
      }
      busy = false;
      spare.push_back(std::move(block.bytes));
      changed.notify_all();
    }
  }

  // Queues the block and hands back a buffer of `size` bytes for the next.
  bool Submit(std::vector<uint8_t>& bytes, size_t count, uint64_t offset, bool positioned,
              size_t size) {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return failed || queue.size() < kQueued; });
    // Here `bytes` has not been moved, so the caller still owns its block.
    if (failed) return false;
    Block block;
    block.bytes = std::move(bytes);
    block.count = count;
    block.offset = offset;
    block.positioned = positioned;
    queue.push_back(std::move(block));
    changed.notify_all();
    if (!spare.empty()) {
      bytes = std::move(spare.back());
      spare.pop_back();
    } else {
      bytes = std::vector<uint8_t>();
    }
    // Growing a buffer fills it with zeros, which need not hold up the thread. A reused buffer may
    // still carry old bytes, so the caller must fill what it submits.
    guard.unlock();
    bytes.resize(size);
    return true;
  }

  // Nothing may be submitted afterwards: with the thread gone, two blocks would fill the queue and
  // a third would wait forever.
  bool Finish(std::string& why) {
    {
      std::unique_lock<std::mutex> guard(lock);
      changed.wait(guard, [&] { return queue.empty() && !busy; });
      stopping = true;
      changed.notify_all();
    }
    if (thread.joinable()) thread.join();
    // Read without the lock because the joined thread can no longer change them.
    if (failed) why = error;
    return !failed;
  }

  // Abandons the output unless Finish ran before. The join is required, as destroying a joinable
  // std::thread terminates the program.
  ~BlockWriter() {
    {
      std::lock_guard<std::mutex> guard(lock);
      stopping = true;
      failed = true;  // what is still queued is not wanted
      changed.notify_all();
    }
    if (thread.joinable()) thread.join();
  }
};

void BeginStream(OutputStream& stream, int fd, bool background) {
  stream = OutputStream{};
  stream.fd = fd;
  stream.buffer.reserve(kBlockBytes);
#if !defined(_WIN32)
  if (background) {
    auto writer = std::make_shared<BlockWriter>();
    writer->fd = fd;
    // The thread gets a plain pointer: a shared one would keep the writer alive from its own
    // thread, and its destructor would never run to stop it.
    writer->thread = std::thread([w = writer.get()] { w->Run(); });
    stream.writer = writer;
  }
#else
  (void)background;
#endif
}

namespace {

bool WriterFailed(OutputStream& stream) {
  stream.failed = true;
  std::lock_guard<std::mutex> guard(stream.writer->lock);
  stream.error = stream.writer->error;
  return false;
}

}  // namespace

// With a background writer, true means only that the bytes were queued.
bool StreamFlush(OutputStream& stream) {
  if (stream.failed) return false;
  if (stream.buffer.empty()) return true;
  if (stream.writer != nullptr) {
    const size_t count = stream.buffer.size();
    if (!stream.writer->Submit(stream.buffer, count, 0, false, 0)) return WriterFailed(stream);
    stream.buffer.clear();
    stream.buffer.reserve(kBlockBytes);
    return true;
  }
  if (!WriteAll(stream.fd, stream.buffer.data(), stream.buffer.size(), stream.error)) {
    stream.failed = true;
    return false;
  }
  stream.buffer.clear();
  return true;
}

// Leaves bytes gathered by StreamWrite where they are; they still go out at the descriptor's
// position.
bool StreamWriteBlockAt(OutputStream& stream, uint64_t offset, std::vector<uint8_t>& block,
                        size_t count) {
  if (stream.failed) return false;
  if (stream.writer != nullptr) {
    const size_t size = block.size();
    return stream.writer->Submit(block, count, offset, true, size) || WriterFailed(stream);
  }
  if (!WriteAllAt(stream.fd, offset, block.data(), count, stream.error)) {
    stream.failed = true;
    return false;
  }
  return true;
}

bool StreamFinish(OutputStream& stream) {
  if (!StreamFlush(stream)) {
    // Dropping the writer joins its thread, so no write is running on the descriptor once this
    // returns.
    if (stream.writer != nullptr) stream.writer.reset();
    return false;
  }
  if (stream.writer == nullptr) return true;
  std::string why;
  const bool done = stream.writer->Finish(why);
  stream.writer.reset();
  if (!done) {
    stream.failed = true;
    stream.error = why;
  }
  return done;
}

bool StreamWrite(OutputStream& stream, const void* bytes, size_t count) {
  if (stream.failed) return false;
  const auto* p = static_cast<const uint8_t*>(bytes);
  while (count > 0) {
    // Never 0 here, because a full buffer is flushed at once. Writing 1.5 MiB into an empty stream
    // sends 1 MiB and keeps 512 KiB.
    const size_t room = kBlockBytes - stream.buffer.size();
    const size_t take = count < room ? count : room;
    stream.buffer.insert(stream.buffer.end(), p, p + take);
    p += take;
    count -= take;
    if (stream.buffer.size() == kBlockBytes && !StreamFlush(stream)) return false;
  }
  return true;
}

void BeginInput(InputStream& input, int fd) {
  input = InputStream{};
  input.fd = fd;
  input.buffer.resize(kBlockBytes);
}

namespace {

// Call only when `start` equals `end`, since unread bytes would be overwritten. The end of the
// file and an error both stick, so no later call reads again.
bool Refill(InputStream& input) {
  if (input.atEnd || !input.error.empty()) return false;
  const long long n = ReadSome(input.fd, input.buffer.data(), input.buffer.size(), input.error);
  if (n <= 0) {
    input.atEnd = n == 0;
    return false;
  }
  input.start = 0;
  input.end = static_cast<size_t>(n);
  return true;
}

}  // namespace

// On failure, part of `bytes` may already be filled and counted in `consumed`.
bool InputRead(InputStream& input, void* bytes, size_t count) {
  auto* p = static_cast<uint8_t*>(bytes);
  while (count > 0) {
    if (input.start == input.end && !Refill(input)) return false;
    const size_t take = std::min(count, input.end - input.start);
    std::memcpy(p, input.buffer.data() + input.start, take);
    input.start += take;
    input.consumed += take;
    p += take;
    count -= take;
  }
  return true;
}

// Reads through the skipped bytes instead of seeking, so it works on a pipe too.
bool InputSkip(InputStream& input, uint64_t count) {
  while (count > 0) {
    if (input.start == input.end && !Refill(input)) return false;
    const size_t take = static_cast<size_t>(std::min<uint64_t>(count, input.end - input.start));
    input.start += take;
    input.consumed += take;
    count -= take;
  }
  return true;
}

int InputPeek(InputStream& input) {
  if (input.start == input.end && !Refill(input)) return -1;
  // A byte comes back as 0 to 255, so 0xFF stays distinct from -1, which also stands for a read
  // error.
  return input.buffer[input.start];
}

int InputByte(InputStream& input) {
  const int next = InputPeek(input);
  if (next >= 0) {
    ++input.start;
    ++input.consumed;
  }
  return next;
}

bool PathExists(const std::string& path) {
#if defined(_WIN32)
  struct _stati64 info;
  return _stati64(path.c_str(), &info) == 0;
#else
  struct stat info;
  return stat(path.c_str(), &info) == 0;
#endif
}

bool SameFile(const std::string& a, const std::string& b) {
#if defined(_WIN32)
  auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    // Access 0 asks for the file's attributes only, and the backup flag is what lets a folder be
    // opened.
    HANDLE file =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return known;
  };
  BY_HANDLE_FILE_INFORMATION x{};
  BY_HANDLE_FILE_INFORMATION y{};
  if (!identity(a, x) || !identity(b, y)) return false;
  return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
#else
  struct stat x;
  struct stat y;
  if (stat(a.c_str(), &x) != 0 || stat(b.c_str(), &y) != 0) return false;
  // An inode number is unique only within its device, so both must match.
  return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
#endif
}

bool MakeFolders(const std::string& folder, std::string& error) {
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  // Judged by whether the folder is there now, because create_directories also answers false when
  // it already existed.
  if (std::filesystem::is_directory(folder, code)) return true;
  error = code ? code.message() : "it is not a folder";
  return false;
}

// Fails on a pipe. An InputStream keeps its buffered bytes, so begin it anew after rewinding.
bool RewindDescriptor(int fd) {
#if defined(_WIN32)
  return _lseeki64(fd, 0, SEEK_SET) == 0;
#else
  return lseek(fd, 0, SEEK_SET) == 0;
#endif
}
