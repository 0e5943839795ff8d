#include "bench/bench_common.h"

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace {

BenchSize runSize;

using Key = std::pair<BenchKind, BenchContent>;
std::map<Key, std::unique_ptr<HostImage>> hostImages;
std::map<Key, std::unique_ptr<std::vector<uint8_t>>> pictFiles;

}  // namespace

BenchSize RunPictureSize() {
  return runSize;
}
void SetRunPictureSize(BenchSize size) {
  runSize = size;
}

const HostImage& CachedHostImage(BenchKind kind, BenchContent content) {
  auto& slot = hostImages[{kind, content}];
  if (!slot) slot = std::make_unique<HostImage>(MakeHostImage(kind, content, runSize));
  return *slot;
}

const std::vector<uint8_t>& CachedPictFile(BenchKind kind, BenchContent content) {
  auto& slot = pictFiles[{kind, content}];
  if (!slot) slot = std::make_unique<std::vector<uint8_t>>(MakePictFile(kind, content, runSize));
  return *slot;
}

MemcpyCeiling::MemcpyCeiling(size_t bytes) : bytes_(bytes), source_(bytes), destination_(bytes) {
  for (size_t i = 0; i < bytes; ++i) source_[i] = static_cast<uint8_t>(i * 131 + 7);
  std::memset(destination_.data(), 1, bytes);
}

void MemcpyCeiling::Copy() {
  const auto start = std::chrono::steady_clock::now();
  std::memcpy(destination_.data(), source_.data(), bytes_);
  benchmark::ClobberMemory();
  const auto stop = std::chrono::steady_clock::now();
  copySeconds_ += std::chrono::duration<double>(stop - start).count();
  ++copies_;
}

void MemcpyCeiling::Report(benchmark::State& state) const {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes_));
  if (copies_ == 0 || copySeconds_ <= 0 || passSeconds_ <= 0) return;
  state.counters["memcpy_bytes_per_second"] =
      benchmark::Counter(static_cast<double>(bytes_) * static_cast<double>(copies_) / copySeconds_,
                         benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
  state.counters["of_memcpy"] = copySeconds_ / passSeconds_;
}
