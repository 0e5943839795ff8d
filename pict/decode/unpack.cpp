#include "pict/decode/unpack.h"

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

struct Pixel16Unit {
  static constexpr uint32_t kBytes = 2;
  static void Widen(const uint8_t* in, uint8_t* out) {
    const uint16_t pixel = ReadBE16(in);
    out[0] = static_cast<uint8_t>(((pixel >> 10) & 0x1F) << 3);
    out[1] = static_cast<uint8_t>(((pixel >> 5) & 0x1F) << 3);
    out[2] = static_cast<uint8_t>((pixel & 0x1F) << 3);
  }
  static uint8_t* Copy(const uint8_t* in, uint8_t* out, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, in += kBytes, out += 3) Widen(in, out);
    return out;
  }
  static uint8_t* Fill(const uint8_t* in, uint8_t* out, uint32_t count) {
    uint8_t rgb[3];
    Widen(in, rgb);
    // Long runs sixteen widened pixels at a time, from a pattern of them.
    constexpr uint32_t kPatternPixels = 16;
    if (count >= kPatternPixels) {
      uint8_t pattern[3 * kPatternPixels];
      for (uint32_t i = 0; i < kPatternPixels; ++i) std::memcpy(pattern + 3 * i, rgb, 3);
      for (; count >= kPatternPixels; count -= kPatternPixels, out += sizeof pattern) {
        std::memcpy(out, pattern, sizeof pattern);
      }
    }
    for (uint32_t i = 0; i < count; ++i, out += 3) {
      out[0] = rgb[0];
      out[1] = rgb[1];
      out[2] = rgb[2];
    }
    return out;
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

bool BandComplete(const PictPictureDesc& picture) {
  return picture.bandRowsDone >= static_cast<uint32_t>(picture.bandRows);
}

}  // namespace

bool UnpackBitsBytes(const uint8_t** input, const uint8_t* inputEnd, uint8_t** output,
                     uint32_t count, uint32_t skip) {
  if (skip != 0) return Unpack<ByteUnit>(input, inputEnd, output, count, skip);
  return UnpackBytesWhole(input, inputEnd, output, count);
}

bool UnpackBitsPixels16(const uint8_t** input, const uint8_t* inputEnd, uint8_t** output,
                        uint32_t count) {
  return Unpack<Pixel16Unit>(input, inputEnd, output, count, 0);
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
