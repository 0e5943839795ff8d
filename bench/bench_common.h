#pragma once
// What every benchmark of pixels shares: the picture size of the run, the
// pictures themselves (made once per run), and the memcpy ceiling that each
// result is set against.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_pictures.h"

// The size of every picture of this run.
BenchSize RunPictureSize();
void SetRunPictureSize(BenchSize size);

// Made on first use and kept for the run: outside every timed loop.
const HostImage& CachedHostImage(BenchKind kind, BenchContent content);
const std::vector<uint8_t>& CachedPictFile(BenchKind kind, BenchContent content);

// The memcpy ceiling, measured beside the code under test in the same loop so
// that both see the same machine: after every pass of the code, with the
// benchmark's clock paused, one memcpy of the same bytes between two touched
// buffers of that size.
class MemcpyCeiling {
 public:
  explicit MemcpyCeiling(size_t bytes);
  // Times one pass of `pass` and then, with the clock paused, one memcpy.
  template <typename Pass>
  bool Measure(benchmark::State& state, Pass&& pass) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = pass();
    const auto middle = std::chrono::steady_clock::now();
    state.PauseTiming();
    Copy();
    state.ResumeTiming();
    passSeconds_ += std::chrono::duration<double>(middle - start).count();
    return ok;
  }
  // Reports `bytes` of unpacked pixels per iteration as the benchmark's rate,
  // with memcpy's rate for the same bytes and the ratio of the two
  // ("of_memcpy": 0.5 is half of memcpy's speed).
  void Report(benchmark::State& state) const;

 private:
  void Copy();
  size_t bytes_;
  std::vector<uint8_t> source_;
  std::vector<uint8_t> destination_;
  double passSeconds_ = 0;
  double copySeconds_ = 0;
  uint64_t copies_ = 0;
};

// Reads through the plug-in as a host makes them (kelReadHeader, then
// kelReadImg into a movable block of the rows), of pictures written to the
// run's folder once, so that several can be timed in one loop.
struct ReadTarget;
class PluginReadsSideBySide {
 public:
  PluginReadsSideBySide();
  ~PluginReadsSideBySide();
  PluginReadsSideBySide(const PluginReadsSideBySide&) = delete;
  PluginReadsSideBySide& operator=(const PluginReadsSideBySide&) = delete;
  // False when a picture cannot be written or its header does not read.
  bool Prepare(const std::vector<std::vector<uint8_t>>& files);
  // One whole read of picture `which`.
  bool Read(size_t which);
  // Bytes of the host's rows of picture `which`.
  uint64_t RowBytes(size_t which) const;

 private:
  std::vector<std::string> paths_;
  std::vector<std::unique_ptr<ReadTarget>> targets_;
  std::vector<uint64_t> bytes_;
};

void RegisterCodecBenchmarks();
void RegisterPluginBenchmarks();
void RegisterDrawBenchmarks();
void RegisterRenderBenchmarks();
