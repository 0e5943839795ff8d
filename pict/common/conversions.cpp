#include "pict/common/conversions.h"

#include <cstring>
#include <utility>

#include "pict/common/codec_block.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__)
#include <tmmintrin.h>
#define KEL_SPLIT_SSSE3 1
#endif

namespace {

bool RowGeometryValid(const uint8_t* source, const uint8_t* destination, uint32_t count,
                      uint32_t step, uint32_t rows) {
  return source != nullptr && destination != nullptr && count != 0 && step != 0 && rows != 0;
}

// A row must hold its three planes: anything less would read and write past
// the row.
bool StepHoldsPixels(uint32_t count, uint32_t step) {
  return count <= step / 3;
}

// Picks the bytes a row is read from: the source itself, or a copy of it
// when converting in place. Returns null when an in-place row cannot be
// copied anywhere.
const uint8_t* RowSource(const uint8_t* source, uint8_t* destination, uint8_t* scratch,
                         uint8_t* workArea, uint32_t step) {
  if (source != destination) return source;
  uint8_t* copy = scratch != nullptr ? scratch : workArea;
  std::memcpy(copy, source, step);
  return copy;
}

#if defined(__SSE2__)
// Sixteen pixels at a time, as eight pairs of pixels of six bytes each. A
// pair is loaded and stored as eight bytes, two of them belonging to the
// next pair, so blocks run only while one more pixel follows them: no byte
// past the row's 3 * count is read or written.
//
// Within a block, pair k (pixels 2k and 2k + 1, components x, y, z) is the
// three 16-bit words (x0 y0) (z0 x1) (y1 z1); `first`, `middle` and `last`
// hold those words of all eight pairs, and a plane as 16-bit words holds
// (x0 x1) for each pair, so each word of a pair is two byte-masks away from
// the planes.
constexpr uint32_t kBlockPixels = 16;
constexpr uint32_t kBlockSlack = 1;

inline __m128i LoadPairs(const uint8_t* pair0, const uint8_t* pair1) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pair0)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pair1)));
}

inline void StorePairs(__m128i pairs, uint8_t* pair0, uint8_t* pair1) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(pair0), pairs);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(pair1), _mm_srli_si128(pairs, 8));
}
#endif

#if defined(__SSE2__)
// The SSE2 split, sixteen pixels a block; answers the pixels it split.
uint32_t SplitTriplesSse2(const uint8_t* in, uint8_t* p0, uint8_t* p1, uint8_t* p2,
                          uint32_t count) {
  uint32_t j = 0;
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  for (; j + kBlockPixels + kBlockSlack <= count; j += kBlockPixels) {
    const uint8_t* block = in + 3 * j;
    // Four vectors of two pairs, each pair (x0 y0) (z0 x1) (y1 z1) (spare).
    const __m128i v0 = LoadPairs(block, block + 6);
    const __m128i v1 = LoadPairs(block + 12, block + 18);
    const __m128i v2 = LoadPairs(block + 24, block + 30);
    const __m128i v3 = LoadPairs(block + 36, block + 42);
    // Transposed: the first, middle and last words of pairs 0 to 7.
    const __m128i u0 = _mm_unpacklo_epi16(v0, v1);
    const __m128i u1 = _mm_unpackhi_epi16(v0, v1);
    const __m128i u2 = _mm_unpacklo_epi16(v2, v3);
    const __m128i u3 = _mm_unpackhi_epi16(v2, v3);
    const __m128i x0 = _mm_unpacklo_epi16(u0, u1);
    const __m128i x1 = _mm_unpackhi_epi16(u0, u1);
    const __m128i x2 = _mm_unpacklo_epi16(u2, u3);
    const __m128i x3 = _mm_unpackhi_epi16(u2, u3);
    const __m128i first = _mm_unpacklo_epi64(x0, x2);
    const __m128i middle = _mm_unpackhi_epi64(x0, x2);
    const __m128i last = _mm_unpacklo_epi64(x1, x3);
    const __m128i plane0 =
        _mm_or_si128(_mm_and_si128(first, lowBytes), _mm_andnot_si128(lowBytes, middle));
    const __m128i plane1 = _mm_or_si128(_mm_srli_epi16(first, 8), _mm_slli_epi16(last, 8));
    const __m128i plane2 =
        _mm_or_si128(_mm_and_si128(middle, lowBytes), _mm_andnot_si128(lowBytes, last));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p0 + j), plane0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p1 + j), plane1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p2 + j), plane2);
  }
  return j;
}
#endif

#if defined(KEL_SPLIT_SSSE3)
// Byte shuffles that gather component c of sixteen triples (48 bytes, three
// vectors) from vector v into the lanes where they belong; 0x80 clears a
// lane whose byte lies in another vector.
struct SplitShuffles {
  uint8_t lanes[3][3][16];  // [component][vector][lane]
};
constexpr SplitShuffles MakeSplitShuffles() {
  SplitShuffles shuffles{};
  for (int c = 0; c < 3; ++c) {
    for (int v = 0; v < 3; ++v) {
      for (int k = 0; k < 16; ++k) {
        const int byte = 3 * k + c;
        shuffles.lanes[c][v][k] = byte / 16 == v ? static_cast<uint8_t>(byte % 16) : 0x80;
      }
    }
  }
  return shuffles;
}
constexpr SplitShuffles kSplitShuffles = MakeSplitShuffles();

// Sixteen pixels a block with three byte shuffles a plane, where the
// processor has them (most x86 processors since 2006); answers the pixels
// it split.
__attribute__((target("ssse3"))) uint32_t SplitTriplesSsse3(const uint8_t* in, uint8_t* p0,
                                                            uint8_t* p1, uint8_t* p2,
                                                            uint32_t count) {
  uint8_t* const planes[3] = {p0, p1, p2};
  uint32_t j = 0;
  for (; j + 16 <= count; j += 16) {
    const uint8_t* block = in + 3 * j;
    const __m128i v[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 32))};
    for (int c = 0; c < 3; ++c) {
      __m128i plane = _mm_setzero_si128();
      for (int n = 0; n < 3; ++n) {
        const __m128i lanes =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSplitShuffles.lanes[c][n]));
        plane = _mm_or_si128(plane, _mm_shuffle_epi8(v[n], lanes));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[c] + j), plane);
    }
  }
  return j;
}
#endif

}  // namespace

void SplitTriples(const uint8_t* in, uint8_t* p0, uint8_t* p1, uint8_t* p2, uint32_t count,
                  PictVectorPaths paths) {
  static_cast<void>(paths);  // a build without vector paths
  uint32_t j = 0;
#if defined(KEL_SPLIT_SSSE3)
  if (paths.ssse3) {
    j = SplitTriplesSsse3(in, p0, p1, p2, count);
  } else {
    j = SplitTriplesSse2(in, p0, p1, p2, count);
  }
#elif defined(__SSE2__)
  j = SplitTriplesSse2(in, p0, p1, p2, count);
#endif
  for (; j < count; ++j) {
    p0[j] = in[3 * j];
    p1[j] = in[3 * j + 1];
    p2[j] = in[3 * j + 2];
  }
}

namespace {

// The planes p0, p1, p2 to triples at `out` (p0 first), for `count` pixels.
void JoinPlanes(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, uint8_t* out,
                uint32_t count) {
  uint32_t j = 0;
#if defined(__SSE2__)
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  const __m128i zero = _mm_setzero_si128();
  for (; j + kBlockPixels + kBlockSlack <= count; j += kBlockPixels) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + j));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + j));
    const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p2 + j));
    const __m128i first = _mm_or_si128(_mm_and_si128(x, lowBytes), _mm_slli_epi16(y, 8));
    const __m128i middle = _mm_or_si128(_mm_and_si128(z, lowBytes), _mm_andnot_si128(lowBytes, x));
    const __m128i last = _mm_or_si128(_mm_srli_epi16(y, 8), _mm_andnot_si128(lowBytes, z));
    const __m128i firstMiddleLow = _mm_unpacklo_epi16(first, middle);
    const __m128i firstMiddleHigh = _mm_unpackhi_epi16(first, middle);
    const __m128i lastLow = _mm_unpacklo_epi16(last, zero);
    const __m128i lastHigh = _mm_unpackhi_epi16(last, zero);
    uint8_t* block = out + 3 * j;
    // In order: each pair's two spare bytes are overwritten by the next pair.
    StorePairs(_mm_unpacklo_epi32(firstMiddleLow, lastLow), block, block + 6);
    StorePairs(_mm_unpackhi_epi32(firstMiddleLow, lastLow), block + 12, block + 18);
    StorePairs(_mm_unpacklo_epi32(firstMiddleHigh, lastHigh), block + 24, block + 30);
    StorePairs(_mm_unpackhi_epi32(firstMiddleHigh, lastHigh), block + 36, block + 42);
  }
#endif
  for (; j < count; ++j) {
    out[3 * j] = p0[j];
    out[3 * j + 1] = p1[j];
    out[3 * j + 2] = p2[j];
  }
}

#if defined(__SSE2__)
// Byte k of a block of 48 is byte (k mod 3) of its pixel.
struct PixelByteMasks {
  uint8_t first[48];
  uint8_t middle[48];
  uint8_t last[48];
};
constexpr PixelByteMasks MakePixelByteMasks() {
  PixelByteMasks masks{};
  for (int k = 0; k < 48; ++k) {
    masks.first[k] = k % 3 == 0 ? 0xFF : 0;
    masks.middle[k] = k % 3 == 1 ? 0xFF : 0;
    masks.last[k] = k % 3 == 2 ? 0xFF : 0;
  }
  return masks;
}
constexpr PixelByteMasks kPixelByteMasks = MakePixelByteMasks();

inline __m128i LoadMask(const uint8_t* mask, int vector) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + 16 * vector));
}
#endif

// Exchanges bytes 0 and 2 of each of `pixels` three-byte pixels. Blocks of
// sixteen pixels take each byte's new value from two bytes on or two bytes
// back, always within the same pixel and so within the block.
void SwapOuterBytes(uint8_t* pixel, uint64_t pixels) {
  uint64_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= pixels; i += 16, pixel += 48) {
    __m128i v[3];
    for (int n = 0; n < 3; ++n)
      v[n] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel + 16 * n));
    // ahead[n]: bytes two on; behind[n]: bytes two back. The bytes these
    // leave out (ahead of the block's end, behind its start) are never taken.
    const __m128i ahead[3] = {_mm_or_si128(_mm_srli_si128(v[0], 2), _mm_slli_si128(v[1], 14)),
                              _mm_or_si128(_mm_srli_si128(v[1], 2), _mm_slli_si128(v[2], 14)),
                              _mm_srli_si128(v[2], 2)};
    const __m128i behind[3] = {_mm_slli_si128(v[0], 2),
                               _mm_or_si128(_mm_slli_si128(v[1], 2), _mm_srli_si128(v[0], 14)),
                               _mm_or_si128(_mm_slli_si128(v[2], 2), _mm_srli_si128(v[1], 14))};
    for (int n = 0; n < 3; ++n) {
      const __m128i swapped =
          _mm_or_si128(_mm_or_si128(_mm_and_si128(ahead[n], LoadMask(kPixelByteMasks.first, n)),
                                    _mm_and_si128(v[n], LoadMask(kPixelByteMasks.middle, n))),
                       _mm_and_si128(behind[n], LoadMask(kPixelByteMasks.last, n)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel + 16 * n), swapped);
    }
  }
#endif
  for (; i < pixels; ++i, pixel += 3) {
    const uint8_t first = pixel[0];
    pixel[0] = pixel[2];
    pixel[2] = first;
  }
}

}  // namespace

int InterleavedToPlanar(const uint8_t* source, uint8_t* destination, uint8_t* scratch,
                        uint32_t count, uint32_t step, uint32_t rows, uint32_t order) {
  if (!RowGeometryValid(source, destination, count, step, rows)) return 0;
  const bool inPlace = source == destination;
  if (inPlace && scratch == nullptr && step > kConversionWorkArea) return 0;
  if (!StepHoldsPixels(count, step)) return 0;
  uint8_t workArea[kConversionWorkArea];
  for (uint32_t row = 0; row < rows; ++row) {
    const uint8_t* in = RowSource(source, destination, scratch, workArea, step);
    uint8_t* first = destination;
    uint8_t* last = destination + 2 * count;
    if (order != 0) std::swap(first, last);
    SplitTriples(in, first, destination + count, last, count);
    source += step;
    destination += step;
  }
  return 1;
}

int PlanarToInterleaved(const uint8_t* source, uint8_t* destination, uint8_t* scratch,
                        uint32_t count, uint32_t step, uint32_t rows, uint32_t order) {
  if (!RowGeometryValid(source, destination, count, step, rows)) return 0;
  const bool inPlace = source == destination;
  if (inPlace && scratch == nullptr && step > kConversionWorkArea) return 0;
  if (!StepHoldsPixels(count, step)) return 0;
  uint8_t workArea[kConversionWorkArea];
  for (uint32_t row = 0; row < rows; ++row) {
    const uint8_t* in = RowSource(source, destination, scratch, workArea, step);
    const uint8_t* first = in;
    const uint8_t* last = in + 2 * count;
    if (order != 0) std::swap(first, last);
    JoinPlanes(first, in + count, last, destination, count);
    source += step;
    destination += step;
  }
  return 1;
}

int SwapOuterPlanes(const uint8_t* source, uint8_t* destination, uint32_t count, uint32_t step,
                    uint32_t rows) {
  if (!RowGeometryValid(source, destination, count, step, rows)) return 0;
  if (!StepHoldsPixels(count, step)) return 0;
  for (uint32_t row = 0; row < rows; ++row) {
    if (source == destination) {
      uint8_t* plane0 = destination;
      uint8_t* plane2 = destination + 2 * count;
      for (uint32_t j = 0; j < count; ++j) {
        const uint8_t first = plane0[j];
        plane0[j] = plane2[j];
        plane2[j] = first;
      }
    } else {
      std::memcpy(destination, source + 2 * count, count);
      std::memcpy(destination + count, source + count, count);
      std::memcpy(destination + 2 * count, source, count);
    }
    source += step;
    destination += step;
  }
  return 1;
}

int InvertBytes(uint8_t* area, uint32_t length) {
  const uint32_t words = length / 4;
  for (uint32_t i = 0; i < words; ++i) {
    uint32_t word;
    std::memcpy(&word, area + 4 * i, 4);
    word = ~word;
    std::memcpy(area + 4 * i, &word, 4);
  }
  for (uint32_t i = words * 4; i < length; ++i) {
    area[i] = static_cast<uint8_t>(~area[i]);
  }
  return 1;
}

void SwapTripleEnds(uint8_t* area, uint64_t count) {
  SwapOuterBytes(area, count);
}
