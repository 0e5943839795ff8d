#pragma once
// A run of pixels on one row of a direct canvas (3 bytes a pixel, blue,
// green, red), painted as p = (p & keep) ^ put byte by byte, where keep and
// put hold one pattern row's effect repeated over three periods of eight
// pixels (72 bytes), so that a run may start at any column and read its
// pattern in whole pieces from there. Inline: shapes send many
// short runs (a few dozen pixels), so a call and set-up a run would cost as
// much as the pixels.
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr size_t kRgbRunPeriodBytes = 24;                   // eight pixels
constexpr size_t kRgbRunRowBytes = 3 * kRgbRunPeriodBytes;  // keep or put of one row

// A word of the canvas at any alignment; the type says its width.
template <typename Word>
inline Word RgbRunLoad(const uint8_t* p) {
  Word v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename Word>
inline void RgbRunStore(uint8_t* p, Word v) {
  std::memcpy(p, &v, sizeof v);
}

// Sixteen bytes as one value: the compiler's vector extension where the
// build has SSE2 registers, else two words.
#if defined(__SSE2__)
typedef uint64_t RgbRunVector __attribute__((vector_size(16)));
#else
struct RgbRunVector {
  uint64_t low;
  uint64_t high;
};
inline RgbRunVector operator&(RgbRunVector a, RgbRunVector b) {
  return RgbRunVector{a.low & b.low, a.high & b.high};
}
inline RgbRunVector operator^(RgbRunVector a, RgbRunVector b) {
  return RgbRunVector{a.low ^ b.low, a.high ^ b.high};
}
#endif

inline RgbRunVector RgbRunLoad128(const uint8_t* p) {
  RgbRunVector v;
  std::memcpy(&v, p, 16);
  return v;
}

inline void RgbRunStore128(uint8_t* p, RgbRunVector v) {
  std::memcpy(p, &v, 16);
}

// Paints pixels [cx0, cx1) of `row`, cx0 < cx1. Sixteen bytes at a time:
// three of them make two periods of the pattern, whose keep and put are
// held in registers through the run. The run's last sixteen bytes (eight
// for a run of three to five pixels) are read before any of the run is
// written and written after it all: the bytes they share with the pieces
// before come out the same from the old pixels as there, and a read
// overlapping a piece just written would wait for that write to reach the
// cache. Runs of one or two pixels go as a piece of two or four bytes
// and one of one or two.
inline __attribute__((always_inline)) void RgbRunPaint(uint8_t* row, int32_t cx0, int32_t cx1,
                                                       const uint8_t* keep, const uint8_t* put) {
  uint8_t* p = row + 3 * static_cast<size_t>(cx0);
  const size_t phase = 3 * static_cast<size_t>(cx0 & 7);
  const uint8_t* k = keep + phase;
  const uint8_t* q = put + phase;
  const size_t bytes = 3 * static_cast<size_t>(cx1 - cx0);
  if (bytes < 8) {  // one or two pixels: a piece of two or four bytes and one of one or two
    if (bytes == 3) {
      RgbRunStore<uint16_t>(
          p, static_cast<uint16_t>((RgbRunLoad<uint16_t>(p) & RgbRunLoad<uint16_t>(k)) ^
                                   RgbRunLoad<uint16_t>(q)));
      p[2] = static_cast<uint8_t>((p[2] & k[2]) ^ q[2]);
    } else {
      RgbRunStore<uint32_t>(
          p, (RgbRunLoad<uint32_t>(p) & RgbRunLoad<uint32_t>(k)) ^ RgbRunLoad<uint32_t>(q));
      RgbRunStore<uint16_t>(
          p + 4, static_cast<uint16_t>((RgbRunLoad<uint16_t>(p + 4) & RgbRunLoad<uint16_t>(k + 4)) ^
                                       RgbRunLoad<uint16_t>(q + 4)));
    }
    return;
  }
  if (bytes < 16) {
    // Two words, the second overlapping the first (phase + at + 8 <= 36).
    const size_t at = bytes - 8;
    const uint64_t first =
        (RgbRunLoad<uint64_t>(p) & RgbRunLoad<uint64_t>(k)) ^ RgbRunLoad<uint64_t>(q);
    const uint64_t last = (RgbRunLoad<uint64_t>(p + at) & RgbRunLoad<uint64_t>(k + at)) ^
                          RgbRunLoad<uint64_t>(q + at);
    RgbRunStore<uint64_t>(p, first);
    RgbRunStore<uint64_t>(p + at, last);
    return;
  }
  if (bytes <= 32) {
    // Six to ten pixels: two pieces, the second overlapping the first
    // (phase + at + 16 <= 53).
    const size_t at = bytes - 16;
    const RgbRunVector first = (RgbRunLoad128(p) & RgbRunLoad128(k)) ^ RgbRunLoad128(q);
    const RgbRunVector last =
        (RgbRunLoad128(p + at) & RgbRunLoad128(k + at)) ^ RgbRunLoad128(q + at);
    RgbRunStore128(p, first);
    RgbRunStore128(p + at, last);
    return;
  }
  const RgbRunVector k0 = RgbRunLoad128(k), k1 = RgbRunLoad128(k + 16), k2 = RgbRunLoad128(k + 32);
  const RgbRunVector q0 = RgbRunLoad128(q), q1 = RgbRunLoad128(q + 16), q2 = RgbRunLoad128(q + 32);
  if (bytes <= 48) {
    // Eleven to sixteen pixels: three pieces, the last overlapping the
    // second (phase + at + 16 <= 60).
    const size_t at = (bytes - 16) % kRgbRunPeriodBytes;
    const RgbRunVector last =
        (RgbRunLoad128(p + bytes - 16) & RgbRunLoad128(k + at)) ^ RgbRunLoad128(q + at);
    const RgbRunVector first = (RgbRunLoad128(p) & k0) ^ q0;
    const RgbRunVector second = (RgbRunLoad128(p + 16) & k1) ^ q1;
    RgbRunStore128(p, first);
    RgbRunStore128(p + 16, second);
    RgbRunStore128(p + bytes - 16, last);
    return;
  }
  // The run's last 48 bytes as three pieces, from the period held at their
  // phase (at + 48 <= 71: inside the three periods), and whole pieces of
  // 48 before them, the last of those overlapping them: a run's length
  // picks no branch but the loop's, as an oval's rows change length from
  // row to row.
  const size_t end = bytes - 48;
  const size_t at = (phase + end) % kRgbRunPeriodBytes;
  uint8_t* lastAt = p + end;
  const RgbRunVector l0 =
      (RgbRunLoad128(lastAt) & RgbRunLoad128(keep + at)) ^ RgbRunLoad128(put + at);
  const RgbRunVector l1 =
      (RgbRunLoad128(lastAt + 16) & RgbRunLoad128(keep + at + 16)) ^ RgbRunLoad128(put + at + 16);
  const RgbRunVector l2 =
      (RgbRunLoad128(lastAt + 32) & RgbRunLoad128(keep + at + 32)) ^ RgbRunLoad128(put + at + 32);
  for (size_t j = 0; j < end; j += 48) {
    RgbRunStore128(p + j, (RgbRunLoad128(p + j) & k0) ^ q0);
    RgbRunStore128(p + j + 16, (RgbRunLoad128(p + j + 16) & k1) ^ q1);
    RgbRunStore128(p + j + 32, (RgbRunLoad128(p + j + 32) & k2) ^ q2);
  }
  RgbRunStore128(lastAt, l0);
  RgbRunStore128(lastAt + 16, l1);
  RgbRunStore128(lastAt + 32, l2);
}

// RgbRunPaint for an ink that keeps nothing of the old pixels (keep all 0,
// the copy modes): only stores, so that a run never waits for the canvas
// lines it paints. The last piece overlaps the one before it with the same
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
  if (bytes < 16) {
    RgbRunStore<uint64_t>(p, RgbRunLoad<uint64_t>(q));
    RgbRunStore<uint64_t>(p + bytes - 8, RgbRunLoad<uint64_t>(q + bytes - 8));
    return;
  }
  if (bytes <= 32) {  // six to ten pixels
    RgbRunStore128(p, RgbRunLoad128(q));
    RgbRunStore128(p + bytes - 16, RgbRunLoad128(q + bytes - 16));
    return;
  }
  const RgbRunVector q0 = RgbRunLoad128(q), q1 = RgbRunLoad128(q + 16), q2 = RgbRunLoad128(q + 32);
  if (bytes <= 48) {  // eleven to sixteen pixels
    RgbRunStore128(p, q0);
    RgbRunStore128(p + 16, q1);
    RgbRunStore128(p + bytes - 16, RgbRunLoad128(q + (bytes - 16) % kRgbRunPeriodBytes));
    return;
  }
  // As RgbRunPaint: the last 48 bytes at their phase, whole pieces before.
  const size_t end = bytes - 48;
  const size_t at = (3 * static_cast<size_t>(cx0 & 7) + end) % kRgbRunPeriodBytes;
  const RgbRunVector l0 = RgbRunLoad128(put + at), l1 = RgbRunLoad128(put + at + 16),
                     l2 = RgbRunLoad128(put + at + 32);
  for (size_t j = 0; j < end; j += 48) {
    RgbRunStore128(p + j, q0);
    RgbRunStore128(p + j + 16, q1);
    RgbRunStore128(p + j + 32, q2);
  }
  RgbRunStore128(p + end, l0);
  RgbRunStore128(p + end + 16, l1);
  RgbRunStore128(p + end + 32, l2);
}
