#include "host/worker_pool.h"

#include <thread>
#include <vector>

#include "host/progress_display.h"

#if !defined(_WIN32)
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#endif

int CoreCount() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
#endif
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? static_cast<int>(count) : 1;
}

#if defined(_WIN32)

bool WorkersAvailable() {
  return false;
}

void RunInWorkers(size_t count, int, const std::function<JobResult(size_t)>& run,
                  const std::function<void(size_t, const JobResult&)>& report,
                  const std::function<void()>&) {
  for (size_t i = 0; i < count && !Interrupted(); ++i) report(i, run(i));
}

#else

namespace {

bool WriteExactly(int fd, const void* bytes, size_t count) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  while (count > 0) {
    const ssize_t n = write(fd, p, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// What the workers share, in memory mapped into all of them: the next job
// not yet taken, whether to take no more, and the job each worker holds.
struct SharedQueue {
  std::atomic<uint64_t> next{0};
  std::atomic<uint32_t> stop{0};
};
// A worker's slot: 0, or the index plus one of the job it is converting.
using HeldJob = std::atomic<uint64_t>;
// Processes share these atomics only if they need no lock of the process.
static_assert(std::atomic<uint64_t>::is_always_lock_free, "shared counters need no lock");
static_assert(std::atomic<uint32_t>::is_always_lock_free, "shared flags need no lock");

struct SharedMemory {
  void* base = nullptr;
  size_t bytes = 0;
  SharedQueue* queue = nullptr;
  HeldJob* held = nullptr;
  bool parentBatched = false;  // the parent runs as a batch task (set only in the parent)
};

bool MapShared(int workers, SharedMemory& shared) {
  const size_t heldOffset =
      (sizeof(SharedQueue) + alignof(HeldJob) - 1) / alignof(HeldJob) * alignof(HeldJob);
  shared.bytes = heldOffset + sizeof(HeldJob) * static_cast<size_t>(workers);
  void* base =
      mmap(nullptr, shared.bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return false;
  shared.base = base;
  shared.queue = new (base) SharedQueue;
  shared.held = reinterpret_cast<HeldJob*>(static_cast<uint8_t*>(base) + heldOffset);
  for (int w = 0; w < workers; ++w) new (&shared.held[w]) HeldJob(0);
  return true;
}

// A result as it goes over a worker's pipe: this head, then the messages.
struct ResultHead {
  uint64_t index;
  uint32_t outcome;
  uint32_t messageBytes;
};

// Takes jobs until none is left or the run stops. Each result goes to the
// parent in one write.
[[noreturn]] void WorkerLoop(size_t count, SharedMemory shared, int slot, int results,
                             const std::function<JobResult(size_t)>& run) {
  HeldJob& held = shared.held[slot];
  std::string record;
  while (!Interrupted() && shared.queue->stop.load() == 0) {
    const uint64_t index = shared.queue->next.fetch_add(1);
    if (index >= count) break;
    held.store(index + 1);
    const JobResult result = run(static_cast<size_t>(index));
    const ResultHead head{index, static_cast<uint32_t>(result.outcome),
                          static_cast<uint32_t>(result.messages.size())};
    record.assign(reinterpret_cast<const char*>(&head), sizeof head);
    record += result.messages;
    if (!WriteExactly(results, record.data(), record.size())) break;
    held.store(0);
    // One interrupted picture stops the run: no worker starts another.
    if (result.outcome == Outcome::kInterrupted) shared.queue->stop.store(1);
  }
  _exit(0);
}

struct Worker {
  pid_t pid = -1;
  int results = -1;     // the parent reads results here; -1 once the worker has ended
  std::string pending;  // bytes read that do not make a whole result yet
};

// Forks the worker of `slot`; false where the system gives no process.
bool StartWorker(size_t count, SharedMemory shared, int slot, std::vector<Worker>& pool,
                 const std::function<JobResult(size_t)>& run) {
  int fromWorker[2];
  if (pipe(fromWorker) != 0) return false;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fromWorker[0]);
    // Only this worker's own end stays open in it.
    for (const Worker& other : pool) {
      if (other.results >= 0) close(other.results);
    }
#if defined(__linux__)
    // A worker forked to take a crashed one's place would inherit the
    // parent's batch policy; it converts as the first ones do.
    sched_param priority{};
    if (sched_getscheduler(0) == SCHED_BATCH && shared.parentBatched) {
      sched_setscheduler(0, SCHED_OTHER, &priority);
    }
#endif
    WorkerLoop(count, shared, slot, fromWorker[1], run);
  }
  close(fromWorker[1]);
  if (pid < 0) {
    close(fromWorker[0]);
    return false;
  }
  Worker& worker = pool[static_cast<size_t>(slot)];
  worker.pid = pid;
  worker.results = fromWorker[0];
  worker.pending.clear();
  return true;
}

void Reap(Worker& worker) {
  if (worker.results >= 0) close(worker.results);
  worker.results = -1;
  int status = 0;
  while (worker.pid > 0 && waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
  }
  worker.pid = -1;
}

}  // namespace

bool WorkersAvailable() {
  return true;
}

void RunInWorkers(size_t count, int workers, const std::function<JobResult(size_t)>& run,
                  const std::function<void(size_t, const JobResult&)>& report,
                  const std::function<void()>& idle) {
  if (static_cast<size_t>(workers) > count) workers = static_cast<int>(count);
  std::vector<bool> reported(count, false);
  bool stopped = false;
  auto deliver = [&](size_t index, const JobResult& result) {
    if (index >= count || reported[index]) return;
    reported[index] = true;
    report(index, result);
    if (result.outcome == Outcome::kInterrupted) stopped = true;
  };

  SharedMemory shared;
  std::vector<Worker> pool;
  int started = 0;
  if (workers > 0 && MapShared(workers, shared)) {
    pool.resize(static_cast<size_t>(workers));
    while (started < workers && StartWorker(count, shared, started, pool, run)) ++started;
  }
#if defined(__linux__)
  // This process only collects results: as a batch task it does not take a
  // core from a worker each time one sends a result, but runs when one is
  // free (the workers never wait for it).
  const int policy = sched_getscheduler(0);
  sched_param priority{};
  const bool batched =
      started > 0 && policy == SCHED_OTHER && sched_setscheduler(0, SCHED_BATCH, &priority) == 0;
  shared.parentBatched = batched;
#endif

  bool forwarded = false;
  std::vector<char> block(64 * 1024);
  std::vector<pollfd> waiting;
  std::vector<int> slots;
  while (started > 0) {
    if (stopped) shared.queue->stop.store(1);
    if (Interrupted() && !forwarded) {
      // Ctrl-C, or a SIGINT sent to this process alone: no job is started,
      // and the workers end the pictures they hold as at their own Ctrl-C.
      forwarded = true;
      stopped = true;
      shared.queue->stop.store(1);
      for (const Worker& worker : pool) {
        if (worker.results >= 0) kill(worker.pid, SIGINT);
      }
    }
    waiting.clear();
    slots.clear();
    for (int slot = 0; slot < started; ++slot) {
      const Worker& worker = pool[static_cast<size_t>(slot)];
      if (worker.results < 0) continue;
      waiting.push_back(pollfd{worker.results, POLLIN, 0});
      slots.push_back(slot);
    }
    if (waiting.empty()) break;
    idle();
    if (poll(waiting.data(), waiting.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (size_t i = 0; i < waiting.size(); ++i) {
      if (waiting[i].revents == 0) continue;
      const int slot = slots[i];
      Worker& worker = pool[static_cast<size_t>(slot)];
      const ssize_t n = read(worker.results, block.data(), block.size());
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        worker.pending.append(block.data(), static_cast<size_t>(n));
        size_t used = 0;
        while (worker.pending.size() - used >= sizeof(ResultHead)) {
          ResultHead head;
          std::memcpy(&head, worker.pending.data() + used, sizeof head);
          if (worker.pending.size() - used - sizeof head < head.messageBytes) break;
          JobResult result;
          result.outcome = static_cast<Outcome>(head.outcome);
          result.messages = worker.pending.substr(used + sizeof head, head.messageBytes);
          used += sizeof head + head.messageBytes;
          deliver(static_cast<size_t>(head.index), result);
        }
        worker.pending.erase(0, used);
        continue;
      }
      // The worker ended. A job it held and did not report is lost to a
      // crash and says so, and a new worker takes the slot while jobs are
      // left: one picture that brings its process down costs that picture
      // alone.
      const uint64_t held = shared.held[slot].exchange(0);
      Reap(worker);
      if (held == 0) continue;
      JobResult result;
      result.outcome = Outcome::kFailed;
      result.workerEnded = true;
      deliver(static_cast<size_t>(held - 1), result);
      if (!stopped && shared.queue->next.load() < count) {
        StartWorker(count, shared, slot, pool, run);
      }
    }
  }
  for (Worker& worker : pool) Reap(worker);
#if defined(__linux__)
  if (batched) sched_setscheduler(0, SCHED_OTHER, &priority);
#endif
  // Jobs no worker took (none could be started, or the last ones ended):
  // run here, so that none is silently left out.
  for (size_t i = 0; i < count && !stopped && !Interrupted(); ++i) {
    if (!reported[i]) deliver(i, run(i));
  }
  if (shared.base != nullptr) munmap(shared.base, shared.bytes);
}

#endif
