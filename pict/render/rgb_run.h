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

// Paints pixels [cx0, cx1) of `row`, cx0 < cx1. Words of eight bytes
// throughout; the last, partial word is the eight bytes that end the run,
// of which those already painted are kept whole and given nothing (a
// masked word), so that no branch depends on the run's length past the
// first. Runs of one or two pixels, shorter than a word, go byte by byte.
// One form for every ink: a run that only stores (keep all 0) reads the
// old bytes for nothing, which costs less than a second form's branches on
// the short runs that frames and lines are made of.
inline __attribute__((always_inline)) void RgbRunPaint(uint8_t* row, int32_t cx0, int32_t cx1,
                                                       const uint8_t* keep, const uint8_t* put) {
  uint8_t* p = row + 3 * static_cast<size_t>(cx0);
  const size_t phase = 3 * static_cast<size_t>(cx0 & 7);
  const uint8_t* k = keep + phase;
  const uint8_t* q = put + phase;
  const size_t bytes = 3 * static_cast<size_t>(cx1 - cx0);
  if (bytes < 8) {
    for (size_t j = 0; j < bytes; ++j) p[j] = static_cast<uint8_t>((p[j] & k[j]) ^ q[j]);
    return;
  }
  size_t j = 0;
  for (; j + kRgbRunPeriodBytes <= bytes; j += kRgbRunPeriodBytes) {
    // Kept a plain loop of words: the compiler's vectors for it need
    // shuffles, overlap checks and a set-up that cost more than the few
    // periods of a shape's row.
    __asm__("" : "+r"(j));
    for (size_t w = 0; w < kRgbRunPeriodBytes; w += 8) {
      RgbRunStore64(p + j + w,
                    (RgbRunLoad64(p + j + w) & RgbRunLoad64(k + w)) ^ RgbRunLoad64(q + w));
    }
  }
  // Whole words of the last period: j is a whole number of periods here.
  size_t w = 0;
  for (; j + 8 <= bytes; j += 8, w += 8) {
    RgbRunStore64(p + j, (RgbRunLoad64(p + j) & RgbRunLoad64(k + w)) ^ RgbRunLoad64(q + w));
  }
  const size_t tail = bytes - j;  // 0 .. 7
  if (tail == 0) return;
  // The last word starts 8 - tail bytes before j, at this byte of the
  // period (phase + at + 8 <= 52: inside the three periods held).
  const size_t at = w + tail >= 8 ? w + tail - 8 : w + tail + 16;
  const uint64_t done = (uint64_t{1} << (8 * (8 - tail))) - 1;  // its low bytes, painted
  const uint64_t kw = RgbRunLoad64(k + at) | done;
  const uint64_t qw = RgbRunLoad64(q + at) & ~done;
  uint8_t* last = p + bytes - 8;
  RgbRunStore64(last, (RgbRunLoad64(last) & kw) ^ qw);
}
