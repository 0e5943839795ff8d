#pragma once
#include <cstdint>

// PICT stores every multi-byte field big-endian.
inline uint16_t ReadBE16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline void WriteBE16(uint32_t value, uint8_t* p) {
  p[0] = static_cast<uint8_t>(value >> 8);
  p[1] = static_cast<uint8_t>(value);
}

// A 16.16 field read so that its whole part lands in the low 16 bits: the
// first word, taken as signed, plus the second word shifted up by 16.
inline uint32_t ReadBE32(const uint8_t* p) {
  const int16_t low = static_cast<int16_t>(ReadBE16(p));
  return static_cast<uint32_t>(static_cast<int32_t>(low)) +
         (static_cast<uint32_t>(ReadBE16(p + 2)) << 16);
}

// The inverse of ReadBE32 for the low half: low word first, then high word.
inline void WriteBE32(uint32_t value, uint8_t* p) {
  WriteBE16(value & 0xFFFFu, p);
  WriteBE16(value >> 16, p + 2);
}
