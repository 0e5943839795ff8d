#include "benchmark/benchmark.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <vector>

namespace benchmark {
namespace {

std::vector<std::unique_ptr<Benchmark>>& Registered() {
  static std::vector<std::unique_ptr<Benchmark>> all;
  return all;
}
std::string filter = ".";
double minTime = 0.5;  // seconds a measured run lasts at least

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool TakeFlag(const char* argument, const char* name, std::string& value) {
  const size_t length = std::strlen(name);
  if (std::strncmp(argument, name, length) != 0 || argument[length] != '=') return false;
  value = argument + length + 1;
  return true;
}

// Value with its unit and the factor of the prefix that 1024 or 1000 gives.
std::string Scaled(double value, double oneK, const char* unit) {
  static const char* const prefixes[] = {"", "k", "M", "G", "T"};
  size_t i = 0;
  while (value >= oneK && i + 1 < sizeof prefixes / sizeof prefixes[0]) {
    value /= oneK;
    ++i;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.4g%s%s%s", value, prefixes[i],
                oneK == 1024 && i != 0 ? "i" : "", unit);
  return text;
}

}  // namespace

void State::PauseTiming() {
  if (!running_) return;
  seconds_ += Now() - started_;
  running_ = false;
}

void State::ResumeTiming() {
  if (running_) return;
  started_ = Now();
  running_ = true;
}

void State::Finish() {
  PauseTiming();
}

Benchmark* RegisterBenchmarkFunction(const char* name, std::function<void(State&)> run) {
  Registered().push_back(std::make_unique<Benchmark>(name, std::move(run)));
  return Registered().back().get();
}

void Initialize(int* argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    std::string value;
    if (TakeFlag(argv[i], "--benchmark_filter", value)) {
      filter = value;
    } else if (TakeFlag(argv[i], "--benchmark_min_time", value)) {
      minTime = std::atof(value.c_str());  // a trailing "s" is ignored
    } else {
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
}

bool ReportUnrecognizedArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) std::fprintf(stderr, "unrecognized argument: %s\n", argv[i]);
  return argc > 1;
}

void AddCustomContext(const std::string& key, const std::string& value) {
  std::printf("%s: %s\n", key.c_str(), value.c_str());
}

size_t RunSpecifiedBenchmarks() {
  const std::regex pattern(filter);
  size_t ran = 0;
  std::printf("%-40s %14s %12s  %s\n", "Benchmark", "Time", "Iterations", "Rates");
  for (const auto& benchmark : Registered()) {
    if (!std::regex_search(benchmark->name(), pattern)) continue;
    ++ran;
    for (int64_t iterations = 1;; iterations *= 2) {
      State state(iterations);
      benchmark->Run(state);
      if (state.skipped()) {
        std::printf("%-40s ERROR: %s\n", benchmark->name().c_str(), state.error().c_str());
        break;
      }
      if (state.seconds() < minTime && iterations < (int64_t{1} << 30)) continue;
      static const double kUnitScale[] = {1e9, 1e6, 1e3, 1};
      static const char* const kUnitName[] = {"ns", "us", "ms", "s"};
      const double perIteration =
          state.seconds() / static_cast<double>(iterations) * kUnitScale[benchmark->unit()];
      std::printf("%-40s %11.3f %-2s %12lld ", benchmark->name().c_str(), perIteration,
                  kUnitName[benchmark->unit()], static_cast<long long>(iterations));
      if (state.bytes() != 0) {
        const double rate = static_cast<double>(state.bytes()) / state.seconds();
        std::printf(" bytes_per_second=%s", Scaled(rate, 1024, "/s").c_str());
      }
      for (const auto& [name, counter] : state.counters) {
        std::printf(" %s=%s", name.c_str(), Scaled(counter.value, counter.oneK, "").c_str());
      }
      std::printf("\n");
      break;
    }
  }
  return ran;
}

}  // namespace benchmark
