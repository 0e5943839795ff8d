#include "pict/encode/pack.h"

#include <cstring>

#include "pict/common/big_endian.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__)
#include <immintrin.h>
#define KEL_PACK_AVX2 1
#endif

namespace {

constexpr uint32_t kLongestRunAfterFirst = 127;  // a run packet stands for up to 128 bytes
constexpr uint32_t kLongestLiteral = 128;
constexpr uint32_t kCopyBlock = 16;
// Rows from kFastRoom bytes to kMaskedRowLimit bytes are packed from a mask
// of where runs begin; kFastRoom is the room, in the row and in the packed
// form, for a literal of 128 bytes copied in blocks.
constexpr uint32_t kFastRoom = kLongestLiteral + 16;
constexpr uint32_t kShortCopy = 64;
constexpr uint32_t kMaskedRowLimit = 32768;  // the mask takes 4 KiB of stack

bool RunStartsAt(const uint8_t* row, uint32_t i, uint32_t length) {
  return i + 2 < length && row[i + 1] == row[i] && row[i + 2] == row[i];
}

#if !defined(__SSE2__) && defined(__GNUC__) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define KEL_PACK_WORDS 1
uint64_t Load64(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;
// Index of the first zero byte of `word`, or 8. The borrow of the classic
// test can mark bytes after a zero byte, never one before it.
uint32_t FirstZeroByte(uint64_t word) {
  const uint64_t zeros = (word - kOnes) & ~word & kHighs;
  return zeros == 0 ? 8 : static_cast<uint32_t>(__builtin_ctzll(zeros)) / 8;
}
// One bit per byte of `word`, bit k set where byte k is zero; exact, unlike
// the test above.
uint64_t ZeroBytes(uint64_t word) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t highs = ~(((word & kLow7) + kLow7) | word | kLow7);
  return ((highs >> 7) * 0x0102040810204080ull) >> 56;  // gathers the bytes' bits
}
#endif

// The first i in [from, limit) where three equal bytes of the row begin, or
// limit. Many positions are compared at once while their bytes lie in the
// row.
uint32_t FindRunStart(const uint8_t* row, uint32_t from, uint32_t limit, uint32_t length) {
  uint32_t i = from;
#if defined(__SSE2__)
  for (; i < limit && i + 2 + 16 <= length; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i + 1));
    const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i + 2));
    const int starts = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, y), _mm_cmpeq_epi8(x, z)));
    if (starts != 0) {
      const uint32_t at = i + static_cast<uint32_t>(__builtin_ctz(static_cast<unsigned>(starts)));
      return at < limit ? at : limit;
    }
  }
#elif defined(KEL_PACK_WORDS)
  for (; i < limit && i + 2 + 8 <= length; i += 8) {
    const uint64_t x = Load64(row + i);
    const uint32_t first = FirstZeroByte((x ^ Load64(row + i + 1)) | (x ^ Load64(row + i + 2)));
    if (first != 8) return i + first < limit ? i + first : limit;
  }
#endif
  for (; i < limit; ++i) {
    if (RunStartsAt(row, i, length)) return i;
  }
  return limit;
}

// How many of the `limit` bytes from `bytes` on equal `value`, counted until
// the first that does not.
uint32_t EqualPrefix(const uint8_t* bytes, uint8_t value, uint32_t limit) {
  uint32_t n = 0;
#if defined(__SSE2__)
  const __m128i pattern = _mm_set1_epi8(static_cast<char>(value));
  for (; n + 16 <= limit; n += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + n));
    const int equal = _mm_movemask_epi8(_mm_cmpeq_epi8(x, pattern));
    if (equal != 0xFFFF) {
      return n + static_cast<uint32_t>(__builtin_ctz(~static_cast<unsigned>(equal)));
    }
  }
#elif defined(KEL_PACK_WORDS)
  const uint64_t pattern = kOnes * value;
  for (; n + 8 <= limit; n += 8) {
    const uint64_t differ = Load64(bytes + n) ^ pattern;  // non-zero bytes differ
    if (differ != 0) return n + static_cast<uint32_t>(__builtin_ctzll(differ)) / 8;
  }
#endif
  while (n < limit && bytes[n] == value) ++n;
  return n;
}

// Packs one row from position i on, one packet at a time: the general path,
// for the last bytes of a row and for rows too long for the run mask.
uint8_t* PackFrom(const uint8_t* row, uint32_t i, uint32_t length, uint8_t* out,
                  const uint8_t* outEnd) {
  while (length - i >= 3) {
    const uint8_t a = row[i];
    if (row[i + 1] == a && row[i + 2] == a) {
      // The first byte and up to 127 more equal to it.
      const uint32_t room = length - i - 1;
      const uint32_t taken =
          EqualPrefix(row + i + 1, a, room < kLongestRunAfterFirst ? room : kLongestRunAfterFirst);
      *out++ = static_cast<uint8_t>(256 - taken);  // -taken: taken + 1 copies of a
      *out++ = a;
      i += 1 + taken;
    } else {
      // Up to 128 bytes, ending before the next three equal bytes.
      const uint32_t limit = length - i > kLongestLiteral ? i + kLongestLiteral : length;
      const uint32_t end = FindRunStart(row, i + 1, limit, length);
      const uint32_t n = end - i;
      *out++ = static_cast<uint8_t>(n - 1);  // n literal bytes follow
      const uint32_t blocks = (n + kCopyBlock - 1) / kCopyBlock * kCopyBlock;
      if (length - i >= blocks && static_cast<uint32_t>(outEnd - out) >= blocks) {
        for (uint32_t b = 0; b < blocks; b += kCopyBlock) {
          std::memcpy(out + b, row + i + b, kCopyBlock);
        }
      } else {
        std::memcpy(out, row + i, n);
      }
      out += n;
      i = end;
    }
  }
  const uint32_t tail = length - i;
  if (tail != 0) {
    *out++ = static_cast<uint8_t>(tail - 1);
    std::memcpy(out, row + i, tail);
    out += tail;
  }
  return out;
}

#if defined(KEL_PACK_AVX2)
// The mask's words of pairs for whole steps of 64 positions, 32 at a time,
// where the processor has AVX2; answers the positions done.
__attribute__((target("avx2"))) uint32_t PairWordsAvx2(const uint8_t* row, uint32_t length,
                                                       uint64_t* words) {
  uint32_t j = 0;
  for (; j + 65 <= length; j += 64) {
    const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + j));
    const __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + j + 1));
    const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + j + 32));
    const __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + j + 33));
    const auto low = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x0, y0)));
    const auto high = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x1, y1)));
    words[j / 64] = uint64_t{low} | uint64_t{high} << 32;
  }
  return j;
}
#endif

// Bit j of the mask is set where three equal bytes begin at j (j + 2 <
// length); the three words past the row's positions are zero. Pairs of
// equal neighbours are found first, sixteen (eight) at a time; a run begins
// where two such pairs follow each other (32 at a time with AVX2).
void BuildRunMask(const uint8_t* row, uint32_t length, uint64_t* words, PictVectorPaths paths) {
  static_cast<void>(paths);           // a build without vector paths
  const uint32_t pairs = length - 1;  // neighbours j, j + 1 in the row
  const uint32_t wordCount = (pairs + 63) / 64;
  std::memset(words, 0, (wordCount + 3) * sizeof *words);
  uint32_t j = 0;
#if defined(KEL_PACK_AVX2)
  if (paths.avx2) j = PairWordsAvx2(row, length, words);
#endif
#if defined(__SSE2__)
  auto pairsAt = [row](uint32_t at) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at + 1));
    return uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)))};
  };
  constexpr uint32_t kStep = 16;
#elif defined(KEL_PACK_WORDS)
  auto pairsAt = [row](uint32_t at) { return ZeroBytes(Load64(row + at) ^ Load64(row + at + 1)); };
  constexpr uint32_t kStep = 8;
#endif
#if defined(__SSE2__) || defined(KEL_PACK_WORDS)
  for (; j + 65 <= length; j += 64) {
    uint64_t bits = 0;
    for (uint32_t q = 0; q < 64; q += kStep) bits |= pairsAt(j + q) << q;
    words[j / 64] = bits;
  }
  for (; j + kStep + 1 <= length; j += kStep) words[j / 64] |= pairsAt(j) << (j % 64);
  if (j < pairs && length >= kStep + 1) {
    // The last positions, from a step that ends with the row.
    const uint32_t base = length - kStep - 1;
    words[j / 64] |= (pairsAt(base) >> (j - base)) << (j % 64);
    j = pairs;
  }
#endif
  for (; j < pairs; ++j) words[j / 64] |= uint64_t{row[j] == row[j + 1]} << (j % 64);
  for (uint32_t w = 0; w < wordCount; ++w) {
    words[w] &= (words[w] >> 1) | (words[w + 1] << 63);
  }
}

// The mask's bits for positions p to p + 63.
uint64_t MaskWindow(const uint64_t* words, uint32_t p) {
  const uint32_t k = p / 64;
  const uint32_t s = p % 64;
  return (words[k] >> s) | ((words[k + 1] << 1) << (63 - s));
}

uint32_t TrailingZeros(uint64_t word) {  // word != 0
  return static_cast<uint32_t>(__builtin_ctzll(word));
}

}  // namespace

uint8_t* PackBitsRow(const uint8_t* row, uint8_t* out, uint32_t length, PictVectorPaths paths) {
  // Literals are copied in whole blocks of 16 bytes where both the row and
  // the row's longest packed form have room for them: the bytes past a
  // packet are written over by what follows, or lie past the packets.
  const uint8_t* outEnd = out + PictRowMinimum(length);
  if (length < 3 || length > kMaskedRowLimit) return PackFrom(row, 0, length, out, outEnd);

  // Where runs begin is found for the whole row first, sixteen positions at
  // a time; each packet then takes its length from the mask, and its first
  // 16 bytes are stored whether it is a run or a literal, so that short
  // packets in turn cost no data-dependent branches.
  uint64_t words[kMaskedRowLimit / 64 + 4];
  BuildRunMask(row, length, words, paths);
  uint32_t i = 0;
  while (length - i >= kFastRoom && static_cast<uint32_t>(outEnd - out) >= kFastRoom) {
    const uint64_t window = MaskWindow(words, i);
    uint32_t taken;
    uint32_t produced;
    bool run;
    if (window != 0 && ~window != 0) {
      // A packet shorter than 64 bytes, the common case on noisy rows:
      // chosen by selects rather than branches. A run's length less two is
      // its count of set bits; a literal ends where the next run begins.
      const uint32_t ones = TrailingZeros(~window);
      const uint32_t zeros = TrailingZeros(window);
      run = (window & 1) != 0;
      taken = run ? ones + 2 : zeros;
      produced = run ? 2 : zeros + 1;
      std::memcpy(out + 1, row + i, kShortCopy);
    } else {
      const uint64_t next = MaskWindow(words, i + 64);
      run = window != 0;
      if (run) {
        taken = ~next == 0 ? kLongestLiteral : 66 + TrailingZeros(~next);
        if (taken > kLongestRunAfterFirst + 1) taken = kLongestRunAfterFirst + 1;
      } else {
        taken = next == 0 ? kLongestLiteral : 64 + TrailingZeros(next);
        if (taken > kLongestLiteral) taken = kLongestLiteral;
      }
      produced = run ? 2 : taken + 1;
      std::memcpy(out + 1, row + i, kLongestLiteral);
    }
    // A run of n bytes is the flag 257 - n and its byte, the first of the
    // bytes stored; a literal of n bytes is the flag n - 1 and the bytes.
    out[0] = static_cast<uint8_t>(run ? 257 - taken : taken - 1);
    out += produced;
    i += taken;
  }
  // The last packets, copied exactly.
  while (length - i >= 3) {
    const uint64_t window = MaskWindow(words, i);
    const uint64_t next = MaskWindow(words, i + 64);
    if (window & 1) {
      const uint32_t ones = ~window != 0 ? TrailingZeros(~window)
                            : ~next != 0 ? 64 + TrailingZeros(~next)
                                         : 128;
      const uint32_t n = ones + 2 < kLongestLiteral ? ones + 2 : kLongestLiteral;
      *out++ = static_cast<uint8_t>(257 - n);
      *out++ = row[i];
      i += n;
    } else {
      uint32_t n = window != 0 ? TrailingZeros(window) : next != 0 ? 64 + TrailingZeros(next) : 128;
      if (n > kLongestLiteral) n = kLongestLiteral;
      if (n > length - i) n = length - i;
      *out++ = static_cast<uint8_t>(n - 1);
      std::memcpy(out, row + i, n);
      out += n;
      i += n;
    }
  }
  const uint32_t tail = length - i;
  if (tail != 0) {
    *out++ = static_cast<uint8_t>(tail - 1);
    std::memcpy(out, row + i, tail);
    out += tail;
  }
  return out;
}

PictStatus PictPackRows(RowTransfer* transfer, PictPictureDesc* picture) {
  RowTransfer& t = *transfer;
  const uint32_t rowLength = picture->storedRowBytes;
  t.consumed = 0;
  t.produced = 0;
  t.rows = 0;
  if (rowLength == 0) return PictStatus::kSuccess;

  if (picture->packed == 0) {
    const uint32_t limit =
        t.sourceLength < t.destinationCapacity ? t.sourceLength : t.destinationCapacity;
    const uint32_t rows = limit / rowLength;
    const uint32_t bytes = rows * rowLength;
    if (bytes != 0) std::memcpy(t.destination, t.source, bytes);
    t.consumed = bytes;
    t.produced = bytes;
    t.rows = rows;
    picture->pictureBytes += bytes;
    return PictStatus::kSuccess;
  }

  const uint32_t countWidth = PictCountWidth(rowLength);
  const uint64_t room = PictPackRoomPerRow(rowLength);
  uint32_t consumed = 0;
  uint32_t produced = 0;
  while (t.sourceLength - consumed >= rowLength && t.destinationCapacity - produced >= room) {
    uint8_t* count = t.destination + produced;
    uint8_t* end = PackBitsRow(t.source + consumed, count + countWidth, rowLength);
    const uint32_t n = static_cast<uint32_t>(end - (count + countWidth));
    if (countWidth == 1) {
      *count = static_cast<uint8_t>(n);
    } else {
      WriteBE16(n, count);
    }
    consumed += rowLength;
    produced += countWidth + n;
  }
  t.consumed = consumed;
  t.produced = produced;
  t.rows = consumed / rowLength;
  picture->pictureBytes += produced;
  return PictStatus::kSuccess;
}
