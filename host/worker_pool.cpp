#include "host/worker_pool.h"

#include <thread>
#include <vector>

#include "host/progress_display.h"

#if !defined(_WIN32)
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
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
                  const std::function<void(size_t, const JobResult&)>& report) {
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

bool ReadExactly(int fd, void* bytes, size_t count) {
  auto* p = static_cast<uint8_t*>(bytes);
  while (count > 0) {
    const ssize_t n = read(fd, p, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// What goes over the pipes: a job's index to the worker; back, its index,
// outcome and messages.
struct ResultHead {
  uint64_t index;
  uint32_t outcome;
  uint32_t messageBytes;
};

struct Worker {
  pid_t pid = -1;
  int jobs = -1;     // parent writes job indices here
  int results = -1;  // and reads results here
  bool busy = false;
  size_t job = 0;
};

[[noreturn]] void WorkerLoop(int jobs, int results, const std::function<JobResult(size_t)>& run) {
  uint64_t index = 0;
  while (ReadExactly(jobs, &index, sizeof index)) {
    const JobResult result = run(static_cast<size_t>(index));
    ResultHead head{index, static_cast<uint32_t>(result.outcome),
                    static_cast<uint32_t>(result.messages.size())};
    if (!WriteExactly(results, &head, sizeof head) ||
        !WriteExactly(results, result.messages.data(), result.messages.size())) {
      break;
    }
  }
  _exit(0);
}

}  // namespace

bool WorkersAvailable() {
  return true;
}

void RunInWorkers(size_t count, int workers, const std::function<JobResult(size_t)>& run,
                  const std::function<void(size_t, const JobResult&)>& report) {
  if (static_cast<size_t>(workers) > count) workers = static_cast<int>(count);
  std::fflush(stdout);
  std::fflush(stderr);
  std::vector<Worker> pool;
  for (int w = 0; w < workers; ++w) {
    int toWorker[2];
    int fromWorker[2];
    if (pipe(toWorker) != 0) break;
    if (pipe(fromWorker) != 0) {
      close(toWorker[0]);
      close(toWorker[1]);
      break;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      close(toWorker[1]);
      close(fromWorker[0]);
      // Only this worker's own ends stay open in it.
      for (const Worker& other : pool) {
        close(other.jobs);
        close(other.results);
      }
      WorkerLoop(toWorker[0], fromWorker[1], run);
    }
    close(toWorker[0]);
    close(fromWorker[1]);
    if (pid < 0) {
      close(toWorker[1]);
      close(fromWorker[0]);
      break;
    }
    Worker worker;
    worker.pid = pid;
    worker.jobs = toWorker[1];
    worker.results = fromWorker[0];
    pool.push_back(worker);
  }

  size_t next = 0;
  auto dispatch = [&](Worker& worker) {
    if (next < count && !Interrupted()) {
      const uint64_t index = next;
      if (WriteExactly(worker.jobs, &index, sizeof index)) {
        worker.busy = true;
        worker.job = next++;
        return;
      }
    }
    // Nothing more for it: the closed pipe ends its loop.
    close(worker.jobs);
    worker.jobs = -1;
  };
  for (Worker& worker : pool) dispatch(worker);
  // No worker could be started: run here.
  if (pool.empty()) {
    for (; next < count && !Interrupted(); ++next) report(next, run(next));
  }

  for (;;) {
    std::vector<pollfd> waiting;
    std::vector<Worker*> owners;
    for (Worker& worker : pool) {
      if (worker.results < 0) continue;
      waiting.push_back(pollfd{worker.results, POLLIN, 0});
      owners.push_back(&worker);
    }
    if (waiting.empty()) break;
    if (poll(waiting.data(), waiting.size(), -1) < 0) {
      if (errno == EINTR) {
        // Ctrl-C: the workers see it too and end their pictures; none gets
        // another.
        for (Worker& worker : pool) {
          if (!worker.busy && worker.jobs >= 0) {
            close(worker.jobs);
            worker.jobs = -1;
          }
        }
        continue;
      }
      break;
    }
    for (size_t i = 0; i < waiting.size(); ++i) {
      if (waiting[i].revents == 0) continue;
      Worker& worker = *owners[i];
      ResultHead head{};
      JobResult result;
      bool got = ReadExactly(worker.results, &head, sizeof head);
      if (got) {
        result.messages.resize(head.messageBytes);
        got = ReadExactly(worker.results, &result.messages[0], head.messageBytes);
      }
      if (!got) {
        // The worker ended: a job it held is lost to a crash, and says so.
        if (worker.busy) {
          result.outcome = Outcome::kFailed;
          result.messages = "pctconv: a worker process ended while converting a file\n";
          report(worker.job, result);
        }
        close(worker.results);
        worker.results = -1;
        if (worker.jobs >= 0) close(worker.jobs);
        worker.jobs = -1;
        worker.busy = false;
        continue;
      }
      result.outcome = static_cast<Outcome>(head.outcome);
      worker.busy = false;
      report(static_cast<size_t>(head.index), result);
      if (worker.jobs >= 0) dispatch(worker);
    }
  }
  for (Worker& worker : pool) {
    int status = 0;
    while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

#endif
