#include "platform/images/stream_checks.h"

namespace {

constexpr uint8_t kSoi = 0xD8;
constexpr uint8_t kEoi = 0xD9;
constexpr uint8_t kSos = 0xDA;
constexpr uint8_t kDri = 0xDD;
constexpr uint8_t kRst0 = 0xD0;
constexpr uint8_t kRst7 = 0xD7;
constexpr uint8_t kTem = 0x01;

uint32_t Be16(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 8) | p[1];
}
uint32_t Be32(const uint8_t* p) {
  return (Be16(p) << 16) | Be16(p + 2);
}

// Past the entropy-coded data that starts at `at`: the position of the
// marker that ends it, or `size` when the data runs out first.
uint32_t SkipScan(const uint8_t* data, uint32_t size, uint32_t at, uint32_t interval, bool* sound) {
  uint32_t nextRestart = 0;
  while (at < size) {
    if (data[at] != 0xFF) {
      ++at;
      continue;
    }
    if (at + 1 >= size) return size;
    const uint8_t code = data[at + 1];
    if (code == 0x00 || code == 0xFF) {  // a stuffed byte; fill bytes
      at += code == 0x00 ? 2 : 1;
      continue;
    }
    if (code >= kRst0 && code <= kRst7) {
      if (interval == 0 || code != kRst0 + nextRestart) {
        *sound = false;
        return size;
      }
      nextRestart = (nextRestart + 1) & 7;
      at += 2;
      continue;
    }
    return at;
  }
  return size;
}

uint32_t Crc32(const uint8_t* bytes, uint32_t count) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    ready = true;
  }
  uint32_t crc = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
  return ~crc;
}

}  // namespace

bool JpegStructureSound(const uint8_t* data, uint32_t size) {
  if (size < 4 || data[0] != 0xFF || data[1] != kSoi) return false;
  uint32_t at = 2;
  uint32_t interval = 0;
  for (;;) {
    if (at >= size || data[at] != 0xFF) return false;
    while (at < size && data[at] == 0xFF) ++at;  // fill bytes before a marker
    if (at >= size) return false;
    const uint8_t code = data[at++];
    if (code == kEoi) return true;
    if (code == 0x00 || code == kSoi || code == kTem || (code >= kRst0 && code <= kRst7)) {
      return false;  // no segment starts so
    }
    if (size - at < 2) return false;
    const uint32_t length = Be16(data + at);
    if (length < 2 || length > size - at) return false;
    if (code == kDri) {
      if (length < 4) return false;
      interval = Be16(data + at + 2);
    }
    at += length;
    if (code == kSos) {
      bool sound = true;
      at = SkipScan(data, size, at, interval, &sound);
      if (!sound) return false;
    }
  }
}

bool PngStructureSound(const uint8_t* data, uint32_t size) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size < 8) return false;
  for (int i = 0; i < 8; ++i) {
    if (data[i] != kSignature[i]) return false;
  }
  uint32_t at = 8;
  bool first = true;
  for (;;) {
    if (size - at < 12) return false;
    const uint32_t length = Be32(data + at);
    if (length > size - at - 12) return false;
    const uint8_t* type = data + at + 4;
    if (Crc32(type, length + 4) != Be32(type + 4 + length)) return false;
    const bool header = type[0] == 'I' && type[1] == 'H' && type[2] == 'D' && type[3] == 'R';
    if (first != header) return false;
    first = false;
    if (type[0] == 'I' && type[1] == 'E' && type[2] == 'N' && type[3] == 'D') return true;
    at += 12 + length;
  }
}
