#include "pict/decode/container.h"

#include <initializer_list>

#include "pict/common/big_endian.h"
#include "pict/common/format.h"
#include "pict/common/opcode_table.h"

namespace {

uint32_t Long(const uint8_t* p) {
  return (static_cast<uint32_t>(ReadBE16(p)) << 16) | ReadBE16(p + 2);
}

constexpr uint32_t kPictureProbe = kPictSizeAndFrameBytes + 4;  // through 00 11 02 FF

// MacBinary: a 128-byte header, then the data fork. Bytes 0, 74 and 82 are
// zero, byte 1 is the name's length (1 to 63), 83-86 the data fork length.
// MacBinary II and III add a CRC of bytes 0-123 at 124; III the signature
// "mBIN" at 102. A MacBinary I header has neither, so its zero bytes and
// the picture in its data fork decide.
constexpr uint32_t kMacBinaryHeader = 128;

uint16_t Crc16Ccitt(const uint8_t* p, uint32_t count) {
  uint32_t crc = 0;
  for (uint32_t i = 0; i < count; ++i) {
    crc ^= static_cast<uint32_t>(p[i]) << 8;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000u) != 0 ? (crc << 1) ^ 0x1021u : crc << 1;
    }
  }
  return static_cast<uint16_t>(crc);
}

bool MacBinaryHeader(const uint8_t* p) {
  if (p[0] != 0 || p[74] != 0 || p[82] != 0 || p[1] < 1 || p[1] > 63) return false;
  if (Long(p + 83) == 0) return false;  // no data fork, so no picture
  const bool signed3 = p[102] == 'm' && p[103] == 'B' && p[104] == 'I' && p[105] == 'N';
  const bool crcMatches = Crc16Ccitt(p, 124) == ReadBE16(p + 124);
  // Version I: the bytes II and III use are zero.
  const bool version1 = ReadBE16(p + 124) == 0 && p[122] == 0 && p[123] == 0;
  return signed3 || crcMatches || version1;
}

// AppleSingle: magic 00 05 16 00, version 1 or 2, 16 bytes of filler, an
// entry count, then entries of id, offset, length; the data fork is id 1.
constexpr uint32_t kAppleSingleMagic = 0x00051600;
constexpr uint32_t kAppleSingleEntries = 26;
constexpr uint32_t kAppleSingleEntryBytes = 12;
constexpr uint32_t kAppleSingleMostEntries = 64;
constexpr uint32_t kDataForkId = 1;

// The data fork's offset, or 0 without one.
uint32_t AppleSingleDataFork(PictByteWindow* w) {
  if (!PictWindowEnsure(w, kAppleSingleEntries)) return 0;
  const uint8_t* p = PictWindowHere(*w);
  const uint32_t version = Long(p + 4);
  if (Long(p) != kAppleSingleMagic || (version != 0x00010000 && version != 0x00020000)) return 0;
  const uint32_t entries = ReadBE16(p + 24);
  if (entries == 0 || entries > kAppleSingleMostEntries) return 0;
  if (!PictWindowEnsure(w, kAppleSingleEntries + entries * kAppleSingleEntryBytes)) return 0;
  p = PictWindowHere(*w);
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* entry = p + kAppleSingleEntries + i * kAppleSingleEntryBytes;
    if (Long(entry) == kDataForkId && Long(entry + 8) != 0) return Long(entry + 4);
  }
  return 0;
}

bool VersionAt(const uint8_t* p) {
  const uint8_t* version = p + kPictSizeAndFrameBytes;
  if (ReadBE16(version) == kOpVersion) return ReadBE16(version + 2) == kPictVersion2Word;
  if (version[0] != 0x11 || version[1] != kPictVersion1Byte) return false;
  return PictOpcodeInfo(version[2], 1).data != PictOpData::kUnknown;
}

// Whether a picture starts at `offset`, with the window still at 0.
bool PictureAt(PictByteWindow* w, uint32_t offset) {
  if (offset > UINT32_MAX - kPictureProbe || !PictWindowEnsure(w, offset + kPictureProbe)) {
    return false;
  }
  return PictLooksLikePicture(PictWindowHere(*w) + offset, kPictureProbe);
}

// A data fork at `fork`: its picture with or without the preamble.
bool PictureInFork(PictByteWindow* w, uint32_t fork, PictPictureStart* start,
                   PictContainer container) {
  // A fork beyond what the window can hold at once is reached by skipping.
  if (fork > w->capacity / 2) {
    if (!PictWindowSkip(w, fork)) return false;
    const uint32_t base = fork;
    for (const uint32_t at : {kPictPreambleBytes, 0u}) {
      if (PictureAt(w, at)) {
        PictWindowSkip(w, at);
        *start = PictPictureStart{container, base + at};
        return true;
      }
    }
    return false;
  }
  for (const uint32_t at : {fork + kPictPreambleBytes, fork}) {
    if (PictureAt(w, at)) {
      PictWindowSkip(w, at);
      *start = PictPictureStart{container, at};
      return true;
    }
  }
  return false;
}

}  // namespace

const char* to_string(PictContainer container) {
  switch (container) {
    case PictContainer::kNone:
      return "none";
    case PictContainer::kPreamble:
      return "preamble";
    case PictContainer::kMacBinary:
      return "macbinary";
    case PictContainer::kAppleSingle:
      return "applesingle";
  }
  return "unknown";
}

bool PictLooksLikePicture(const uint8_t* p, uint32_t available) {
  if (available < kPictureProbe) return false;
  const int32_t top = static_cast<int16_t>(ReadBE16(p + 2));
  const int32_t left = static_cast<int16_t>(ReadBE16(p + 4));
  const int32_t bottom = static_cast<int16_t>(ReadBE16(p + 6));
  const int32_t right = static_cast<int16_t>(ReadBE16(p + 8));
  return top < bottom && left < right && VersionAt(p);
}

bool PictFindPicture(PictByteWindow* w, PictPictureStart* start) {
  if (PictWindowEnsure(w, kMacBinaryHeader) && MacBinaryHeader(PictWindowHere(*w)) &&
      PictureInFork(w, kMacBinaryHeader, start, PictContainer::kMacBinary)) {
    return true;
  }
  const uint32_t fork = AppleSingleDataFork(w);
  if (fork != 0) {
    // A fork reached by skipping leaves no way back to offset 0.
    if (PictureInFork(w, fork, start, PictContainer::kAppleSingle)) return true;
    if (fork > w->capacity / 2) return false;
  }
  // After a preamble the version opcode alone decides: the frame is not
  // examined there, as readers always have it (some writers leave it empty).
  if (PictWindowEnsure(w, kPictPreambleBytes + kPictureProbe) &&
      VersionAt(PictWindowHere(*w) + kPictPreambleBytes)) {
    PictWindowSkip(w, kPictPreambleBytes);
    *start = PictPictureStart{PictContainer::kPreamble, kPictPreambleBytes};
    return true;
  }
  if (PictureAt(w, 0)) {
    *start = PictPictureStart{PictContainer::kNone, 0};
    return true;
  }
  return false;
}

bool PictTooShortForPicture(const PictByteWindow& w) {
  return w.pos == 0 && PictWindowAvailable(w) < kPictPreambleBytes + kPictureProbe;
}
