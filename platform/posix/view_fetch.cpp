#include "platform/posix/view_fetch.h"

#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace kelplat {

namespace {

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

// Pages are brought in a quarter of a mebibyte at a time, so that a reader
// close behind finds the first ones soon.
constexpr uint32_t kFetchStep = 256u << 10;

struct ViewFetcher {
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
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
  std::atomic<bool> unsupported{false};  // the system has no read-populate
};

Fetchers& TheFetchers() {
  static Fetchers fetchers;
  return fetchers;
}

uintptr_t PageSize() {
  static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// Fills the page tables of the range from the file's cached pages, reading
// what is not cached. It never faults: a page past a file cut short under
// the view makes it fail rather than raise a signal, and the reader finds
// the file shorter by its own check.
bool Populate(const uint8_t* bytes, uint32_t from, uint32_t to) {
  const uintptr_t page = PageSize();
  const uintptr_t start = reinterpret_cast<uintptr_t>(bytes + from) / page * page;
  const uintptr_t end = reinterpret_cast<uintptr_t>(bytes + to);
  if (start >= end) return true;
  return madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_READ) == 0 ||
         errno != EINVAL;
}

// Lets whole pages inside the range go: a page partly outside it may still
// be read. The view is private and never written, so its pages are the
// file's, and touching one again reads it back.
void Release(const uint8_t* bytes, uint32_t from, uint32_t to) {
  const uintptr_t page = PageSize();
  const uintptr_t start = (reinterpret_cast<uintptr_t>(bytes + from) + page - 1) / page * page;
  const uintptr_t end = reinterpret_cast<uintptr_t>(bytes + to) / page * page;
  if (start < end) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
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
      Release(f->bytes, from, to);
      hold.lock();
      continue;
    }
    if (f->next < f->target) {
      const uint32_t from = f->next;
      const uint32_t to = f->target - from > kFetchStep ? from + kFetchStep : f->target;
      f->next = to;
      hold.unlock();
      const bool fetched = Populate(f->bytes, from, to);
      hold.lock();
      if (!fetched) {
        // Without the system's read-populate the reader takes its own
        // faults; releases are still made.
        f->next = f->target = 0;
        TheFetchers().unsupported = true;
      }
    }
  }
}

}  // namespace

bool FetchViewAhead(const uint8_t* bytes, uint32_t size, uint32_t from, uint32_t to) {
  if (bytes == nullptr || from > to || to > size) return false;
  Fetchers& all = TheFetchers();
  {
    std::lock_guard<std::mutex> guard(all.lock);
    if (all.unsupported) return false;
    std::unique_ptr<ViewFetcher>& slot = all.byView[bytes];
    if (!slot) {
      auto made = std::make_unique<ViewFetcher>();
      made->bytes = bytes;
      made->size = size;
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

void StopFetchingView(const uint8_t* bytes) {
  Fetchers& all = TheFetchers();
  std::unique_ptr<ViewFetcher> f;
  {
    std::lock_guard<std::mutex> guard(all.lock);
    auto it = all.byView.find(bytes);
    if (it == all.byView.end()) return;
    f = std::move(it->second);
    all.byView.erase(it);
  }
  {
    std::lock_guard<std::mutex> guard(f->lock);
    f->stop = true;
  }
  f->wake.notify_one();
  f->thread.join();
}

}  // namespace kelplat
