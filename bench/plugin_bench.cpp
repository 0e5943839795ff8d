#include "bench/bench_common.h"

void RegisterPluginBenchmarks() {}
