#include "platform/posix/view_fetch.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace kelplat {

namespace {

// Pages are brought in a quarter of a mebibyte at a time, so that a reader
// close behind finds the first ones soon.
constexpr uint32_t kFetchStep = 256u << 10;

struct ViewFetcher {
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
  int fd = -1;  // the viewed file's, the view's own
  std::mutex lock;
  std::condition_variable wake;
  uint32_t next = 0;         // the first byte not yet asked of the system
  uint32_t target = 0;       // ... and the end of what the reader wants
  uint32_t releaseFrom = 0;  // pages the reader has passed, to let go
  uint32_t releaseTo = 0;
  bool stop = false;
  std::thread thread;
};

struct Fetchers {
  std::mutex lock;
  std::unordered_map<const uint8_t*, std::unique_ptr<ViewFetcher>> byView;
  std::unordered_map<const uint8_t*, int> files;  // each view's own descriptor
};

Fetchers& TheFetchers() {
  static Fetchers fetchers;
  return fetchers;
}

uintptr_t PageSize() {
  static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// Brings the pages of the range in by touching a byte in every 64 KiB: the
// system maps the cached pages around a fault together, several times
// faster than it fills the tables page by page when asked to populate
// them. A page past the end of a file cut short under the view would raise
// a signal, so the file's length is looked at first: a file shorter than
// its view is fetched no further, and its reader finds it cut short by its
// own check of the length before each portion.
bool Touch(const ViewFetcher* f, uint32_t from, uint32_t to) {
  struct stat info;
  if (fstat(f->fd, &info) != 0 || info.st_size < static_cast<off_t>(f->size)) return false;
  constexpr uint32_t kAround = 64u << 10;
  volatile uint8_t sink = 0;
  for (uint32_t at = from; at < to; at = (at / kAround + 1) * kAround) sink = f->bytes[at];
  (void)sink;
  return true;
}

void FetchLoop(ViewFetcher* f) {
  std::unique_lock<std::mutex> hold(f->lock);
  for (;;) {
    f->wake.wait(hold,
                 [f] { return f->stop || f->next < f->target || f->releaseFrom < f->releaseTo; });
    if (f->stop) return;
    // Letting go comes first: it is what keeps the memory small when the
    // reader outruns the fetching.
    if (f->releaseFrom < f->releaseTo) {
      const uint32_t from = f->releaseFrom;
      const uint32_t to = f->releaseTo;
      f->releaseFrom = to;
      hold.unlock();
      ReleaseWholePages(f->bytes, from, to);
      hold.lock();
      continue;
    }
    if (f->next < f->target) {
      const uint32_t from = f->next;
      const uint32_t to = f->target - from > kFetchStep ? from + kFetchStep : f->target;
      f->next = to;
      hold.unlock();
      const bool fetched = Touch(f, from, to);
      hold.lock();
      // A file cut short: nothing more is fetched, releases are still made.
      if (!fetched) f->next = f->target = f->size;
    }
  }
}

}  // namespace

// Lets whole pages inside the range go: a page partly outside it may still
// be read. The view is private and never written, so its pages are the
// file's, and touching one again reads it back.
void ReleaseWholePages(const uint8_t* bytes, uint32_t from, uint32_t to) {
  const uintptr_t page = PageSize();
  const uintptr_t start = (reinterpret_cast<uintptr_t>(bytes + from) + page - 1) / page * page;
  const uintptr_t end = reinterpret_cast<uintptr_t>(bytes + to) / page * page;
  if (start < end) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

bool FetchViewAhead(const uint8_t* bytes, uint32_t size, uint32_t from, uint32_t to) {
  if (bytes == nullptr || from > to || to > size) return false;
  Fetchers& all = TheFetchers();
  {
    std::lock_guard<std::mutex> guard(all.lock);
    auto file = all.files.find(bytes);
    if (file == all.files.end()) return false;
    std::unique_ptr<ViewFetcher>& slot = all.byView[bytes];
    if (!slot) {
      auto made = std::make_unique<ViewFetcher>();
      made->bytes = bytes;
      made->size = size;
      made->fd = file->second;
      try {
        made->thread = std::thread(FetchLoop, made.get());
      } catch (...) {
        all.byView.erase(bytes);
        return false;
      }
      slot = std::move(made);
    }
    ViewFetcher* f = slot.get();
    // Held with the table's lock, so that no close can take the fetcher
    // away meanwhile.
    std::lock_guard<std::mutex> fetching(f->lock);
    // What the reader has passed is never fetched again.
    if (from > f->next) f->next = from;
    if (to > f->target) f->target = to;
    f->wake.notify_one();
  }
  return true;
}

bool ReleaseViewBehind(const uint8_t* bytes, uint32_t from, uint32_t to) {
  Fetchers& all = TheFetchers();
  {
    std::lock_guard<std::mutex> guard(all.lock);
    auto it = all.byView.find(bytes);
    if (it == all.byView.end()) return false;
    ViewFetcher* f = it->second.get();
    std::lock_guard<std::mutex> fetching(f->lock);
    if (f->releaseFrom >= f->releaseTo) f->releaseFrom = from;
    if (to > f->releaseTo) f->releaseTo = to;
    f->wake.notify_one();
  }
  return true;
}

void KeepViewFile(const uint8_t* bytes, int fd) {
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return;
  Fetchers& all = TheFetchers();
  std::lock_guard<std::mutex> guard(all.lock);
  if (!all.files.emplace(bytes, own).second) close(own);
}

void ForgetView(const uint8_t* bytes) {
  Fetchers& all = TheFetchers();
  std::unique_ptr<ViewFetcher> f;
  int fd = -1;
  {
    std::lock_guard<std::mutex> guard(all.lock);
    auto it = all.byView.find(bytes);
    if (it != all.byView.end()) {
      f = std::move(it->second);
      all.byView.erase(it);
    }
    auto file = all.files.find(bytes);
    if (file != all.files.end()) {
      fd = file->second;
      all.files.erase(file);
    }
  }
  if (f) {
    {
      std::lock_guard<std::mutex> guard(f->lock);
      f->stop = true;
    }
    f->wake.notify_one();
    f->thread.join();
  }
  if (fd >= 0) close(fd);
}

}  // namespace kelplat
