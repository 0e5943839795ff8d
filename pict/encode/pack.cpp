#include "pict/encode/pack.h"

#include <cstring>

#include "pict/common/big_endian.h"

namespace {

constexpr uint32_t kLongestRunAfterFirst = 127;      // a run packet stands for up to 128 bytes
constexpr uint32_t kLongestLiteralAfterFirst = 127;  // a literal packet holds up to 128 bytes

bool RunStartsAt(const uint8_t* row, uint32_t i, uint32_t length) {
  return i + 2 < length && row[i + 1] == row[i] && row[i + 2] == row[i];
}

}  // namespace

uint8_t* PackBitsRow(const uint8_t* row, uint8_t* out, uint32_t length) {
  uint32_t i = 0;
  while (length - i >= 3) {
    uint8_t* flag = out++;
    const uint8_t a = row[i++];
    *out++ = a;
    if (row[i] == a && row[i + 1] == a) {
      uint32_t taken = 0;
      while (taken < kLongestRunAfterFirst && i < length && row[i] == a) {
        ++i;
        ++taken;
      }
      *flag = static_cast<uint8_t>(256 - taken);  // -taken: taken + 1 copies of a
    } else {
      uint32_t taken = 0;
      while (!RunStartsAt(row, i, length)) {
        *out++ = row[i++];
        if (++taken == kLongestLiteralAfterFirst || i == length) break;
      }
      *flag = static_cast<uint8_t>(taken);  // taken + 1 literal bytes follow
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
