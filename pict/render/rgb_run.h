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
// read before any word of the run is written and written after them all:
// its bytes that the words before it cover come out the same from the old
// pixels as theirs did, and a read that overlaps a word just written would
// wait for that write to reach the cache. Runs of one or two pixels,
// shorter than a word, go byte by byte.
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
  // The last word starts at this byte of the period held (at + 8 <= 32,
  // phase + at + 8 <= 53: inside the three periods).
  const size_t at = (bytes - 8) % kRgbRunPeriodBytes;
  uint8_t* last = p + bytes - 8;
  const uint64_t lastWord = (RgbRunLoad64(last) & RgbRunLoad64(k + at)) ^ RgbRunLoad64(q + at);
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
  for (size_t w = 0; j + 8 <= bytes; j += 8, w += 8) {
    RgbRunStore64(p + j, (RgbRunLoad64(p + j) & RgbRunLoad64(k + w)) ^ RgbRunLoad64(q + w));
  }
  RgbRunStore64(last, lastWord);
}

// RgbRunPaint for an ink that keeps nothing of the old pixels (keep all 0,
// the copy modes): only stores, so that a run never waits for the canvas
// lines it paints. The last word overlaps the one before it with the same
// bytes.
inline __attribute__((always_inline)) void RgbRunPut(uint8_t* row, int32_t cx0, int32_t cx1,
                                                     const uint8_t* put) {
  uint8_t* p = row + 3 * static_cast<size_t>(cx0);
  const uint8_t* q = put + 3 * static_cast<size_t>(cx0 & 7);
  const size_t bytes = 3 * static_cast<size_t>(cx1 - cx0);
  if (bytes < 8) {  // one or two pixels
    if (bytes == 3) {
      std::memcpy(p, q, 2);
      p[2] = q[2];
    } else {
      std::memcpy(p, q, 4);
      std::memcpy(p + 4, q + 4, 2);
    }
    return;
  }
  size_t j = 0;
  for (; j + kRgbRunPeriodBytes <= bytes; j += kRgbRunPeriodBytes) {
    __asm__("" : "+r"(j));
    for (size_t w = 0; w < kRgbRunPeriodBytes; w += 8) {
      RgbRunStore64(p + j + w, RgbRunLoad64(q + w));
    }
  }
  for (size_t w = 0; j + 8 <= bytes; j += 8, w += 8) RgbRunStore64(p + j, RgbRunLoad64(q + w));
  RgbRunStore64(p + bytes - 8, RgbRunLoad64(q + (bytes - 8) % kRgbRunPeriodBytes));
}
