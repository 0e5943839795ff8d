#include "pict/decode/unpack.h"

#include <cstddef>
#include <cstring>

#include "pict/common/big_endian.h"

namespace {

// Writes units [from, from + length) of the row's unit stream, keeping only
// those in [skip, end).
struct UnitSink {
  uint8_t* out;
  uint32_t position;  // units the packets have given so far
  uint32_t skip;
  uint32_t end;
};

// The part of [position, position + length) that lands in the row.
uint32_t Clip(const UnitSink& sink, uint32_t length, uint32_t* dropped) {
  uint32_t first = sink.position;
  uint32_t last = sink.end - sink.position < length ? sink.end : sink.position + length;
  *dropped = 0;
  if (first < sink.skip) {
    *dropped = (sink.skip < last ? sink.skip : last) - first;
    first += *dropped;
  }
  return last > first ? last - first : 0;
}

template <typename Unit>
bool Unpack(const uint8_t** input, const uint8_t* inputEnd, uint8_t** output, uint32_t count,
            uint32_t skip) {
  const uint8_t* in = *input;
  UnitSink sink{*output, 0, skip, skip + count};
  while (sink.position < sink.end && in < inputEnd) {
    const auto flag = static_cast<int8_t>(*in++);
    const auto available = static_cast<uint32_t>(inputEnd - in) / Unit::kBytes;
    if (flag >= 0) {
      // f + 1 units copied as they stand; a literal cut off by the end of
      // the row's bytes is damaged, and only what is there is taken.
      uint32_t length = static_cast<uint32_t>(flag) + 1;
      const bool cut = length > available;
      if (cut) length = available;
      uint32_t dropped = 0;
      const uint32_t kept = Clip(sink, length, &dropped);
      sink.out = Unit::Copy(in + dropped * Unit::kBytes, sink.out, kept);
      in += length * Unit::kBytes;
      sink.position += length < sink.end - sink.position ? length : sink.end - sink.position;
      if (cut) break;
    } else {
      // One unit written 1 - f times; -128 is a run of 129, not a no-op.
      if (available == 0) break;
      const uint32_t length = 1 - static_cast<int32_t>(flag);
      uint32_t dropped = 0;
      const uint32_t kept = Clip(sink, length, &dropped);
      sink.out = Unit::Fill(in, sink.out, kept);
      in += Unit::kBytes;
      sink.position += length < sink.end - sink.position ? length : sink.end - sink.position;
    }
  }
  *input = in;
  *output = sink.out;
  return sink.position == sink.end;
}

// A unit kind writes `count` units copied from `in` (Copy) or `count` copies
// of the one unit at `in` (Fill) and returns the position after them.
struct ByteUnit {
  static constexpr uint32_t kBytes = 1;
  static uint8_t* Copy(const uint8_t* in, uint8_t* out, uint32_t count) {
    if (count != 0) std::memcpy(out, in, count);
    return out + count;
  }
  static uint8_t* Fill(const uint8_t* in, uint8_t* out, uint32_t count) {
    if (count != 0) std::memset(out, *in, count);
    return out + count;
  }
};

// Copies `length` bytes; where the source and the destination both have 16
// bytes of room per started block of 16, in whole blocks, whose bytes past
// `length` the caller writes over (or clears) later.
constexpr uint32_t kBlock = 16;
inline void CopyLiteral(uint8_t* out, const uint8_t* outEnd, const uint8_t* in,
                        const uint8_t* inEnd, uint32_t length) {
  const uint32_t blocks = (length + kBlock - 1) / kBlock;
  if (static_cast<size_t>(outEnd - out) >= blocks * kBlock &&
      static_cast<size_t>(inEnd - in) >= blocks * kBlock) {
    for (uint32_t b = 0; b < blocks; ++b) std::memcpy(out + b * kBlock, in + b * kBlock, kBlock);
  } else {
    std::memcpy(out, in, length);
  }
}

inline void FillRun(uint8_t* out, const uint8_t* outEnd, uint8_t value, uint32_t length) {
  const uint32_t blocks = (length + kBlock - 1) / kBlock;
  if (static_cast<size_t>(outEnd - out) >= blocks * kBlock) {
    uint8_t block[kBlock];
    std::memset(block, value, kBlock);
    for (uint32_t b = 0; b < blocks; ++b) std::memcpy(out + b * kBlock, block, kBlock);
  } else {
    std::memset(out, value, length);
  }
}

// Unpack<ByteUnit> without dropped units, the common case, packet by packet
// rather than through the clipping of a unit stream: the same bytes come out.
bool UnpackBytesWhole(const uint8_t** input, const uint8_t* inputEnd, uint8_t** output,
                      uint32_t count) {
  const uint8_t* in = *input;
  uint8_t* out = *output;
  uint8_t* const outEnd = out + count;
  // Where a whole packet's longest form fits both before the row's end and
  // before the end of its bytes, a literal is copied as 128 bytes and a run
  // filled as 144, whatever its length: the copy then takes the same steps
  // for every packet, where a loop over its blocks would be mispredicted at
  // almost every packet of photo-like rows. What lies past the packet's
  // length is written over by the packets that follow.
  constexpr uint32_t kLongestLiteral = 128;
  constexpr uint32_t kLongestRun = 144;  // 129, in whole blocks
  if (count > kLongestRun && inputEnd - in > static_cast<ptrdiff_t>(kLongestRun)) {
    const uint8_t* const inSafe = inputEnd - kLongestRun;
    uint8_t* const outSafe = outEnd - kLongestRun;
    while (out < outSafe && in < inSafe) {
      const auto flag = static_cast<int8_t>(*in++);
      if (flag >= 0) {
        const uint32_t length = static_cast<uint32_t>(flag) + 1;
        std::memcpy(out, in, kLongestLiteral);
        out += length;
        in += length;
      } else {
        uint8_t block[kBlock];
        std::memset(block, *in, kBlock);
        for (uint32_t b = 0; b < kLongestRun / kBlock; ++b) {
          std::memcpy(out + b * kBlock, block, kBlock);
        }
        out += 1 - static_cast<int32_t>(flag);  // -128 is a run of 129
        in += 1;
      }
    }
  }
  while (out < outEnd && in < inputEnd) {
    const auto flag = static_cast<int8_t>(*in++);
    const auto available = static_cast<uint32_t>(inputEnd - in);
    const auto room = static_cast<uint32_t>(outEnd - out);
    if (flag >= 0) {
      // A literal cut off by the end of the row's bytes is damaged: only what
      // is there is taken, and the row ends.
      uint32_t length = static_cast<uint32_t>(flag) + 1;
      const bool cut = length > available;
      if (cut) length = available;
      const uint32_t kept = length < room ? length : room;
      CopyLiteral(out, outEnd, in, inputEnd, kept);
      out += kept;
      in += length;
      if (cut) break;
    } else {
      if (available == 0) break;
      const uint32_t length = 1 - static_cast<int32_t>(flag);  // -128 is a run of 129
      const uint32_t kept = length < room ? length : room;
      FillRun(out, outEnd, *in, kept);
      out += kept;
      in += 1;
    }
  }
  *input = in;
  *output = out;
  return out == outEnd;
}

// A 16-bit pixel's three fields, each shifted left by 3, as the three bytes
// of a little-endian word: red, green, blue, or blue, green, red.
inline uint32_t Triple16(uint32_t pixel, bool blueFirst) {
  const uint32_t green = (pixel << 6) & 0xF800;
  return blueFirst ? ((pixel << 3) & 0xF8) | green | ((pixel << 9) & 0xF80000)
                   : ((pixel >> 7) & 0xF8) | green | ((pixel << 19) & 0xF80000);
}

inline void PutTriple(uint32_t triple, uint8_t* out) {
  out[0] = static_cast<uint8_t>(triple);
  out[1] = static_cast<uint8_t>(triple >> 8);
  out[2] = static_cast<uint8_t>(triple >> 16);
}

// Four triples as 12 bytes in two stores rather than twelve.
inline void PutFourTriples(const uint32_t t[4], uint8_t* out) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const uint64_t low = t[0] | static_cast<uint64_t>(t[1]) << 24 | static_cast<uint64_t>(t[2]) << 48;
  const uint32_t high = t[2] >> 16 | t[3] << 8;
  std::memcpy(out, &low, sizeof low);
  std::memcpy(out + sizeof low, &high, sizeof high);
#else
  for (int i = 0; i < 4; ++i) PutTriple(t[i], out + 3 * i);
#endif
}

// Sixteen copies of one triple, for long runs.
inline void FillTriples(uint32_t triple, uint8_t* out, uint32_t count) {
  constexpr uint32_t kPatternPixels = 16;
  if (count >= kPatternPixels) {
    uint8_t pattern[3 * kPatternPixels];
    for (uint32_t i = 0; i < kPatternPixels; ++i) PutTriple(triple, pattern + 3 * i);
    for (; count >= kPatternPixels; count -= kPatternPixels, out += sizeof pattern) {
      std::memcpy(out, pattern, sizeof pattern);
    }
  }
  for (uint32_t i = 0; i < count; ++i, out += 3) PutTriple(triple, out);
}

bool BandComplete(const PictPictureDesc& picture) {
  return picture.bandRowsDone >= static_cast<uint32_t>(picture.bandRows);
}

}  // namespace

bool UnpackBitsBytes(const uint8_t** input, const uint8_t* inputEnd, uint8_t** output,
                     uint32_t count, uint32_t skip) {
  if (skip != 0) return Unpack<ByteUnit>(input, inputEnd, output, count, skip);
  return UnpackBytesWhole(input, inputEnd, output, count);
}

void PictWidenPixels16(const uint8_t* in, uint32_t pixels, uint8_t* out, bool blueFirst) {
  uint32_t x = 0;
  for (; pixels - x >= 4; x += 4, in += 8, out += 12) {
    const uint32_t t[4] = {Triple16(ReadBE16(in), blueFirst), Triple16(ReadBE16(in + 2), blueFirst),
                           Triple16(ReadBE16(in + 4), blueFirst),
                           Triple16(ReadBE16(in + 6), blueFirst)};
    PutFourTriples(t, out);
  }
  for (; x < pixels; ++x, in += 2, out += 3) PutTriple(Triple16(ReadBE16(in), blueFirst), out);
}

bool UnpackBitsPixels16(const uint8_t** input, const uint8_t* inputEnd, uint8_t** output,
                        uint32_t count, bool blueFirst) {
  const uint8_t* in = *input;
  uint8_t* out = *output;
  uint32_t left = count;  // pixels still to come
  while (left != 0 && in < inputEnd) {
    const auto flag = static_cast<int8_t>(*in++);
    const auto available = static_cast<uint32_t>(inputEnd - in) / 2;
    if (flag >= 0) {
      // A literal cut off by the end of the row's bytes keeps the pixels
      // that are there, and the row ends.
      uint32_t length = static_cast<uint32_t>(flag) + 1;
      const bool cut = length > available;
      if (cut) length = available;
      const uint32_t kept = length < left ? length : left;
      PictWidenPixels16(in, kept, out, blueFirst);
      out += 3 * kept;
      left -= kept;
      in += 2 * length;
      if (cut) break;
    } else {
      if (available == 0) break;
      const uint32_t length = 1 - static_cast<int32_t>(flag);  // -128 is a run of 129
      const uint32_t kept = length < left ? length : left;
      FillTriples(Triple16(ReadBE16(in), blueFirst), out, kept);
      out += 3 * kept;
      left -= kept;
      in += 2;
    }
  }
  *input = in;
  *output = out;
  return left == 0;
}

PictStatus PictUnpackRows(RowTransfer* transfer, PictPictureDesc* picture,
                          const PictRowFormat& format) {
  transfer->rows = 0;
  transfer->consumed = 0;
  transfer->produced = 0;
  const uint8_t* source = transfer->source;
  const uint32_t length = transfer->sourceLength;
  const uint32_t rowLength = format.outBytes;
  uint32_t p = 0;
  uint32_t produced = 0;
  uint32_t rows = 0;
  while (!BandComplete(*picture) && transfer->destinationCapacity - produced >= rowLength) {
    const uint32_t used =
        PictUnpackRow(format, source + p, length - p, transfer->destination + produced);
    if (used == 0) break;
    p += used;
    produced += rowLength;
    ++rows;
    ++picture->bandRowsDone;
  }
  transfer->consumed = p;
  transfer->produced = produced;
  transfer->rows = rows;
  return PictStatus::kSuccess;
}
