#pragma once
// The part of Google Benchmark's interface that our benchmarks use, for the
// 32-bit Windows build: Debian packages the library for the native build
// only. It runs each benchmark for doubling iteration counts until a run
// takes --benchmark_min_time seconds and prints one line per benchmark: real
// time per iteration, bytes per second and the counters. Not a general
// replacement: no repetitions, statistics or output formats.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace benchmark {

enum TimeUnit { kNanosecond, kMicrosecond, kMillisecond, kSecond };

struct Counter {
  enum Flags { kDefaults = 0 };
  enum OneK { kIs1000 = 1000, kIs1024 = 1024 };
  Counter(double v = 0, Flags = kDefaults, OneK k = kIs1000) : value(v), oneK(k) {}
  double value;
  OneK oneK;
};

class State {
 public:
  explicit State(int64_t iterations) : iterations_(iterations) {}

  struct Iterator {
    State* state;
    int64_t left;
    bool operator!=(const Iterator&) const {
      if (left > 0 && !state->skipped_) return true;
      state->Finish();
      return false;
    }
    void operator++() { --left; }
    // A destructor of its own keeps `for (auto _ : state)` free of unused-
    // variable warnings.
    struct Value {
      ~Value() {}
    };
    Value operator*() const { return Value{}; }
  };
  Iterator begin() {
    ResumeTiming();
    return Iterator{this, iterations_};
  }
  Iterator end() { return Iterator{this, 0}; }

  void PauseTiming();
  void ResumeTiming();
  void SetBytesProcessed(int64_t bytes) { bytes_ = bytes; }
  void SkipWithError(const char* message) {
    skipped_ = true;
    error_ = message;
  }
  int64_t iterations() const { return iterations_; }

  std::map<std::string, Counter> counters;

  // For the runner.
  double seconds() const { return seconds_; }
  bool skipped() const { return skipped_; }
  const std::string& error() const { return error_; }
  int64_t bytes() const { return bytes_; }

 private:
  void Finish();
  int64_t iterations_;
  int64_t bytes_ = 0;
  bool skipped_ = false;
  bool running_ = false;
  std::string error_;
  double seconds_ = 0;
  double started_ = 0;
};

class Benchmark {
 public:
  Benchmark(std::string name, std::function<void(State&)> run)
      : name_(std::move(name)), run_(std::move(run)) {}
  Benchmark* Unit(TimeUnit unit) {
    unit_ = unit;
    return this;
  }
  Benchmark* UseRealTime() { return this; }  // the only clock kept

  const std::string& name() const { return name_; }
  TimeUnit unit() const { return unit_; }
  void Run(State& state) const { run_(state); }

 private:
  std::string name_;
  std::function<void(State&)> run_;
  TimeUnit unit_ = kNanosecond;
};

Benchmark* RegisterBenchmarkFunction(const char* name, std::function<void(State&)> run);

template <typename Function, typename... Args>
Benchmark* RegisterBenchmark(const char* name, Function&& function, Args&&... args) {
  return RegisterBenchmarkFunction(name, [=](State& state) { function(state, args...); });
}

void Initialize(int* argc, char** argv);
bool ReportUnrecognizedArguments(int argc, char** argv);
void AddCustomContext(const std::string& key, const std::string& value);
size_t RunSpecifiedBenchmarks();
inline void Shutdown() {}

template <typename T>
inline void DoNotOptimize(T const& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}
inline void ClobberMemory() {
  asm volatile("" : : : "memory");
}

}  // namespace benchmark
