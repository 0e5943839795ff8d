#pragma once
#include <cstdint>

#include "pict/common/big_endian.h"

// A bounded view of file bytes. Every read asks remaining() first, so no
// byte past `length` is ever touched; a failed take or skip leaves the
// position where it was.
struct ByteCursor {
  const uint8_t* data;
  uint32_t length;
  uint32_t position;

  uint32_t remaining() const { return length - position; }
  const uint8_t* here() const { return data + position; }

  bool skip(uint32_t count) {
    if (remaining() < count) return false;
    position += count;
    return true;
  }
  bool peek16(uint16_t& value) const {
    if (remaining() < 2) return false;
    value = ReadBE16(here());
    return true;
  }
  bool take8(uint8_t& value) {
    if (remaining() < 1) return false;
    value = data[position++];
    return true;
  }
  bool take16(uint16_t& value) {
    if (!peek16(value)) return false;
    position += 2;
    return true;
  }
  bool take32(uint32_t& value) {
    if (remaining() < 4) return false;
    value = ReadBE32(here());
    position += 4;
    return true;
  }
};

inline ByteCursor MakeCursor(const uint8_t* data, uint32_t length) {
  return ByteCursor{data, length, 0};
}
