#include "pict/decode/quicktime.h"

namespace {

constexpr uint16_t kCompressed = 0x8200;
constexpr uint16_t kUncompressed = 0x8201;

constexpr uint32_t kMatrixBytes = 36;
constexpr uint32_t kRectBytes = 8;
constexpr uint32_t kMinRegionBytes = 10;   // size word and bounding box
constexpr uint32_t kColourTableHead = 8;   // seed, flags, entries minus one
constexpr uint32_t kColourEntryBytes = 8;  // value, red, green, blue
constexpr int32_t kMaxColourEntries = 256;
constexpr int32_t kFixedOne = 0x10000;
constexpr int32_t kFractOne = 0x40000000;

// Image description fields, from its size word.
constexpr uint32_t kDescCodec = 4;
constexpr uint32_t kDescWidth = 32;
constexpr uint32_t kDescHeight = 34;
constexpr uint32_t kDescHRes = 36;
constexpr uint32_t kDescVRes = 40;
constexpr uint32_t kDescDataSize = 44;
constexpr uint32_t kDescDepth = 82;
constexpr uint32_t kDescClutId = 84;

uint16_t Be16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Reads forward over the bytes held, inside the opcode's end. A read that
// the opcode holds but the caller does not yet sets `short_` and how many
// bytes it would take; one past the opcode's end sets `damaged`.
struct Cursor {
  const uint8_t* data;
  uint32_t held;  // bytes at data
  uint32_t end;   // the opcode's end, from the length word
  uint32_t position;
  uint32_t needed;  // nonzero: bytes the caller must hold to go on
  const char* reason;

  bool ok() const { return needed == 0 && reason == nullptr; }

  // True when `count` bytes from position are held; position stays.
  bool have(uint32_t count, const char* pastEnd) {
    if (!ok()) return false;
    if (count > end - position) {
      reason = pastEnd;
      return false;
    }
    if (count > held - position || position > held) {
      needed = position + count;
      return false;
    }
    return true;
  }
  bool skip(uint32_t count, const char* pastEnd) {
    if (!ok()) return false;
    if (count > end - position) {
      reason = pastEnd;
      return false;
    }
    position += count;
    return true;
  }
  uint16_t take16(const char* pastEnd) {
    if (!have(2, pastEnd)) return 0;
    const uint16_t value = Be16(data + position);
    position += 2;
    return value;
  }
  uint32_t take32(const char* pastEnd) {
    if (!have(4, pastEnd)) return 0;
    const uint32_t value = Be32(data + position);
    position += 4;
    return value;
  }
  PictQuickTimeRect takeRect(const char* pastEnd) {
    PictQuickTimeRect rect{0, 0, 0, 0};
    if (!have(kRectBytes, pastEnd)) return rect;
    const uint8_t* p = data + position;
    rect.top = static_cast<int16_t>(Be16(p));
    rect.left = static_cast<int16_t>(Be16(p + 2));
    rect.bottom = static_cast<int16_t>(Be16(p + 4));
    rect.right = static_cast<int16_t>(Be16(p + 6));
    position += kRectBytes;
    return rect;
  }
};

constexpr const char* kShortOpcode = "QuickTime opcode shorter than its fields";

void ReadMatrix(Cursor& c, PictQuickTimeMatrix* m) {
  if (!c.have(kMatrixBytes, kShortOpcode)) return;
  int32_t values[9];
  for (int32_t& value : values) value = static_cast<int32_t>(c.take32(kShortOpcode));
  *m = PictQuickTimeMatrix{values[0], values[1], values[2], values[3], values[4],
                           values[5], values[6], values[7], values[8]};
}

// The matte: an image description and its data, matteSize bytes in all.
void SkipMatte(Cursor& c, uint32_t matteSize) {
  if (matteSize == 0) return;
  const uint32_t start = c.position;
  const uint32_t descriptionSize = c.take32("QuickTime matte runs past the opcode");
  if (!c.ok()) return;
  if (descriptionSize < kPictImageDescriptionBytes || descriptionSize > matteSize) {
    c.reason = "QuickTime matte description does not fit its matte";
    return;
  }
  c.position = start;
  c.skip(matteSize, "QuickTime matte runs past the opcode");
}

void ReadMask(Cursor& c, PictQuickTimeImage* image) {
  if (image->maskSize == 0) return;
  const uint32_t start = c.position;
  image->maskOffset = start;
  const uint32_t regionSize = c.take16("QuickTime mask region runs past the opcode");
  image->maskBounds = c.takeRect("QuickTime mask region runs past the opcode");
  if (!c.ok()) return;
  if (regionSize < kMinRegionBytes || regionSize > image->maskSize) {
    c.reason = "QuickTime mask region does not fit its size";
    return;
  }
  c.position = start;
  c.skip(image->maskSize, "QuickTime mask region runs past the opcode");
}

void ReadColourTable(Cursor& c, PictQuickTimeImage* image) {
  image->tableOffset = 0;
  image->tableEntries = 0;
  const uint32_t room = image->descriptionSize - kPictImageDescriptionBytes;
  if (image->clutId != 0 || room < kColourTableHead) return;
  const uint32_t table = image->descriptionOffset + kPictImageDescriptionBytes;
  c.position = table;
  if (!c.have(kColourTableHead, kShortOpcode)) return;
  const int32_t last = static_cast<int16_t>(Be16(c.data + table + 6));
  if (last < 0 || last >= kMaxColourEntries) return;
  const auto entries = static_cast<uint32_t>(last + 1);
  if (kColourTableHead + entries * kColourEntryBytes > room) return;
  // The table is read later from the same bytes: hold all of it now.
  if (!c.have(kColourTableHead + entries * kColourEntryBytes, kShortOpcode)) return;
  image->tableOffset = table + kColourTableHead;
  image->tableEntries = static_cast<uint16_t>(entries);
}

void ReadDescription(Cursor& c, PictQuickTimeImage* image) {
  const char* pastEnd = "QuickTime image description runs past the opcode";
  image->descriptionOffset = c.position;
  if (!c.have(kPictImageDescriptionBytes, pastEnd)) return;
  const uint8_t* d = c.data + c.position;
  image->descriptionSize = Be32(d);
  if (image->descriptionSize < kPictImageDescriptionBytes) {
    c.reason = "QuickTime image description shorter than its fields";
    return;
  }
  if (image->descriptionSize > c.end - c.position) {
    c.reason = pastEnd;
    return;
  }
  image->codec = Be32(d + kDescCodec);
  image->width = Be16(d + kDescWidth);
  image->height = Be16(d + kDescHeight);
  image->hRes = Be32(d + kDescHRes);
  image->vRes = Be32(d + kDescVRes);
  const uint32_t dataSize = Be32(d + kDescDataSize);
  image->depth = Be16(d + kDescDepth);
  image->clutId = static_cast<int16_t>(Be16(d + kDescClutId));
  if (image->width == 0 || image->height == 0) {
    c.reason = "QuickTime image of no pixels";
    return;
  }
  ReadColourTable(c, image);
  if (!c.ok()) return;
  c.position = image->descriptionOffset + image->descriptionSize;
  image->imageOffset = c.position;
  const uint32_t left = c.end - c.position;
  // Writers that leave the size out store 0: the data is the rest of the
  // opcode. Bytes after the stated size are padding.
  if (dataSize > left) {
    c.reason = "QuickTime image data runs past the opcode";
    return;
  }
  image->imageLength = dataSize == 0 ? left : dataSize;
  if (image->imageLength == 0) c.reason = "QuickTime image without data";
}

}  // namespace

PictQuickTimeParse PictParseQuickTime(uint16_t opcode, const uint8_t* data, uint32_t count,
                                      PictQuickTimeImage* image, uint32_t* needed,
                                      const char** reason) {
  *image = PictQuickTimeImage{};
  image->opcode = opcode;
  *needed = 0;
  *reason = nullptr;
  if (opcode != kCompressed && opcode != kUncompressed) {
    *reason = "not a QuickTime opcode";
    return PictQuickTimeParse::kDamaged;
  }
  if (count < kPictQuickTimeLengthBytes) {
    *needed = kPictQuickTimeLengthBytes;
    return PictQuickTimeParse::kNeedBytes;
  }
  image->dataLength = Be32(data);
  if (image->dataLength > UINT32_MAX - kPictQuickTimeLengthBytes) {
    *reason = "QuickTime opcode longer than any file";
    return PictQuickTimeParse::kDamaged;
  }
  Cursor c{data, count,  kPictQuickTimeLengthBytes + image->dataLength, kPictQuickTimeLengthBytes,
           0,    nullptr};
  image->version = c.take16(kShortOpcode);
  ReadMatrix(c, &image->matrix);
  image->matteSize = c.take32(kShortOpcode);
  image->matteRect = c.takeRect(kShortOpcode);
  if (opcode == kCompressed) {
    image->mode = c.take16(kShortOpcode);
    image->sourceRect = c.takeRect(kShortOpcode);
    image->accuracy = c.take32(kShortOpcode);
    image->maskSize = c.take32(kShortOpcode);
    SkipMatte(c, image->matteSize);
    ReadMask(c, image);
    if (c.ok()) ReadDescription(c, image);
  } else {
    SkipMatte(c, image->matteSize);
  }
  if (c.reason != nullptr) {
    *reason = c.reason;
    return PictQuickTimeParse::kDamaged;
  }
  if (c.needed != 0) {
    *needed = c.needed;
    return PictQuickTimeParse::kNeedBytes;
  }
  return PictQuickTimeParse::kParsed;
}

bool PictQuickTimeDestination(const PictQuickTimeImage& image, PictQuickTimeRect* destination) {
  const PictQuickTimeMatrix& m = image.matrix;
  if (m.b != 0 || m.c != 0 || m.u != 0 || m.v != 0 || m.w != kFractOne) return false;
  if (m.a <= 0 || m.d <= 0) return false;
  // 16.16 products of 16-bit sizes fit 64 bits with room to spare. Places
  // are rounded to the nearest pixel.
  const int64_t left = (static_cast<int64_t>(m.tx) + kFixedOne / 2) >> 16;
  const int64_t top = (static_cast<int64_t>(m.ty) + kFixedOne / 2) >> 16;
  const int64_t right = (static_cast<int64_t>(m.a) * image.width + m.tx + kFixedOne / 2) >> 16;
  const int64_t bottom = (static_cast<int64_t>(m.d) * image.height + m.ty + kFixedOne / 2) >> 16;
  if (left < INT16_MIN || top < INT16_MIN || right > INT16_MAX || bottom > INT16_MAX ||
      right <= left || bottom <= top) {
    return false;
  }
  *destination = PictQuickTimeRect{static_cast<int32_t>(top), static_cast<int32_t>(left),
                                   static_cast<int32_t>(bottom), static_cast<int32_t>(right)};
  return true;
}

void PictFourCCText(uint32_t codec, char* text) {
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<uint8_t>(codec >> (24 - 8 * i));
    text[i] = c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '?';
  }
  text[4] = '\0';
}
