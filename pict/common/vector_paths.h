#pragma once
// The vector paths that routines choosing one at run time may take. The
// codec takes what the processor has; a test passes less, so that each
// path is held to the same results on a processor that has them all.
struct PictVectorPaths {
  bool ssse3;  // byte shuffles
  bool avx2;   // 32-byte integer vectors
};

inline PictVectorPaths PictProcessorVectorPaths() {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
  return PictVectorPaths{__builtin_cpu_supports("ssse3") != 0, __builtin_cpu_supports("avx2") != 0};
#else
  return PictVectorPaths{false, false};
#endif
}
