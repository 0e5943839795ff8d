#pragma once
// A run of pixels on one row of a direct canvas (3 bytes a pixel, blue,
// green, red), painted as p = (p & keep) ^ put byte by byte, where keep and
// put hold one pattern row's effect repeated over three periods of eight
// pixels (72 bytes), so that a run may start at any column and its last
// word may reach back into the period before. Inline: shapes send many
// short runs (a few dozen pixels), so a call and set-up a run would cost as
// much as the pixels.
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr size_t kRgbRunPeriodBytes = 24;                   // eight pixels
constexpr size_t kRgbRunRowBytes = 3 * kRgbRunPeriodBytes;  // keep or put of one row

inline uint64_t RgbRunLoad64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline void RgbRunStore64(uint8_t* p, uint64_t v) {
  std::memcpy(p, &v, 8);
}

// Runs of one or two pixels: too short for a word.
inline void RgbRunShort(uint8_t* p, const uint8_t* k, const uint8_t* q, size_t bytes,
                        bool storesOnly) {
  for (size_t j = 0; j < bytes; ++j) {
    p[j] = storesOnly ? q[j] : static_cast<uint8_t>((p[j] & k[j]) ^ q[j]);
  }
}

// Paints pixels [cx0, cx1) of `row`, cx0 < cx1. Words of eight bytes
// throughout; the last, partial word is the eight bytes that end the run,
// of which those already painted are kept as they are now (a store of the
// same values when the run only stores, a masked word otherwise), so that
// no branch depends on the run's length past the first.
inline __attribute__((always_inline)) void RgbRunPaint(uint8_t* row, int32_t cx0, int32_t cx1,
                                                       const uint8_t* keep, const uint8_t* put,
                                                       bool storesOnly) {
  uint8_t* p = row + 3 * static_cast<size_t>(cx0);
  const size_t phase = 3 * static_cast<size_t>(cx0 & 7);
  const uint8_t* k = keep + phase;
  const uint8_t* q = put + phase;
  const size_t bytes = 3 * static_cast<size_t>(cx1 - cx0);
  if (bytes < 8) {
    RgbRunShort(p, k, q, bytes, storesOnly);
    return;
  }
  const uint64_t q0 = RgbRunLoad64(q), q1 = RgbRunLoad64(q + 8), q2 = RgbRunLoad64(q + 16);
  // The word that ends the run, and where its bytes lie in the period
  // (phase + at + 8 <= 52: inside the three periods held).
  const size_t end = bytes - 8;
  const size_t at = end % kRgbRunPeriodBytes;
  size_t j = 0;
  if (storesOnly) {
    for (; j + kRgbRunPeriodBytes <= bytes; j += kRgbRunPeriodBytes) {
      RgbRunStore64(p + j, q0), RgbRunStore64(p + j + 8, q1), RgbRunStore64(p + j + 16, q2);
    }
    if (j + 8 <= bytes) RgbRunStore64(p + j, q0), j += 8;
    if (j + 8 <= bytes) RgbRunStore64(p + j, q1);
    RgbRunStore64(p + end, RgbRunLoad64(q + at));
    return;
  }
  const uint64_t k0 = RgbRunLoad64(k), k1 = RgbRunLoad64(k + 8), k2 = RgbRunLoad64(k + 16);
  for (; j + kRgbRunPeriodBytes <= bytes; j += kRgbRunPeriodBytes) {
    uint8_t* w = p + j;
    RgbRunStore64(w, (RgbRunLoad64(w) & k0) ^ q0);
    RgbRunStore64(w + 8, (RgbRunLoad64(w + 8) & k1) ^ q1);
    RgbRunStore64(w + 16, (RgbRunLoad64(w + 16) & k2) ^ q2);
  }
  if (j + 8 <= bytes) RgbRunStore64(p + j, (RgbRunLoad64(p + j) & k0) ^ q0), j += 8;
  if (j + 8 <= bytes) RgbRunStore64(p + j, (RgbRunLoad64(p + j) & k1) ^ q1), j += 8;
  const size_t tail = bytes - j;  // 0 .. 7
  if (tail == 0) return;
  // The low bytes of the last word (lower addresses) are painted already:
  // kept whole, nothing put.
  const uint64_t done = (uint64_t{1} << (8 * (8 - tail))) - 1;
  const uint64_t kw = RgbRunLoad64(k + at) | done;
  const uint64_t qw = RgbRunLoad64(q + at) & ~done;
  RgbRunStore64(p + end, (RgbRunLoad64(p + end) & kw) ^ qw);
}
