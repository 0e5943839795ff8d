// The benchmarks of the codec and of the plug-in's transfers.
//
//   kelpct_bench [--size=WIDTHxHEIGHT] [Google Benchmark flags]
//
// Pictures are 4000 x 3000 unless --size or the environment variable
// KELPCT_BENCH_SIZE says otherwise (CI runs them at 64x64).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_common.h"

int main(int argc, char** argv) {
  BenchSize size;
  std::string error;
  const char* fromEnvironment = std::getenv("KELPCT_BENCH_SIZE");
  if (fromEnvironment != nullptr && *fromEnvironment != '\0' &&
      !ParseBenchSize(fromEnvironment, &size, &error)) {
    std::fprintf(stderr, "KELPCT_BENCH_SIZE: %s\n", error.c_str());
    return 2;
  }
  // Our own flag is taken out before Google Benchmark sees the rest.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const char* prefix = "--size=";
    if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) {
      if (!ParseBenchSize(argv[i] + std::strlen(prefix), &size, &error)) {
        std::fprintf(stderr, "--size: %s\n", error.c_str());
        return 2;
      }
      continue;
    }
    argv[kept++] = argv[i];
  }
  argc = kept;
  SetRunPictureSize(size);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::AddCustomContext("picture_size",
                              std::to_string(size.width) + "x" + std::to_string(size.height));
  RegisterCodecBenchmarks();
  RegisterPluginBenchmarks();
  RegisterDrawBenchmarks();
  RegisterRenderBenchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
