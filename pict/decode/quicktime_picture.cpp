#include "pict/decode/quicktime_picture.h"

#include "pict/common/image_decoder.h"
#include "pict/decode/raw_image.h"

namespace {

constexpr uint16_t kModeSourceCopy = 0x0000;
constexpr uint16_t kModeDitherCopy = 0x0040;  // copy, dithered to a shallower screen
constexpr uint16_t kDefaultResolution = 72;

bool SourceIsWholeImage(const PictQuickTimeImage& image) {
  const PictQuickTimeRect& s = image.sourceRect;
  // Writers that leave the source rectangle out store zeros.
  if (s.top == 0 && s.left == 0 && s.bottom == 0 && s.right == 0) return true;
  return s.top == 0 && s.left == 0 && s.bottom == image.height && s.right == image.width;
}

bool FillsFrame(const PictQuickTimeImage& image, const PictRect& frame) {
  PictQuickTimeRect place{};
  if (!PictQuickTimeDestination(image, &place)) return false;
  return place.top == frame.top && place.left == frame.left && place.bottom == frame.bottom &&
         place.right == frame.right && image.matrix.a == 0x10000 && image.matrix.d == 0x10000;
}

uint16_t WholeDpi(uint32_t fixed, int32_t fallback) {
  const auto whole = static_cast<uint16_t>(fixed >> 16);
  if (whole != 0) return whole;
  const auto given = static_cast<uint16_t>(fallback);
  return given != 0 ? given : kDefaultResolution;
}

}  // namespace

PictReason PictQuickTimeAtOpcode(PictByteWindow* w, const PictOpcode& op, const PictRect& frame,
                                 PictQuickTimeImage* image, PictQuickTimeStep* step) {
  *step = PictQuickTimeStep::kStepOver;
  // Parsed with just the bytes each step needs, never with whatever the
  // window happens to hold: the answer is then the same however the input
  // comes (read in pieces or in place).
  uint32_t held = 0;
  for (;;) {
    uint32_t needed = 0;
    const char* why = nullptr;
    const PictQuickTimeParse parsed =
        PictParseQuickTime(op.opcode, PictWindowHere(*w), held, image, &needed, &why);
    if (parsed == PictQuickTimeParse::kParsed) break;
    if (parsed == PictQuickTimeParse::kDamaged) return PictReason::kDamagedOpcodes;
    // A matte or a mask is never delivered: no need to hold its bytes.
    if (image->matteSize != 0 || image->maskSize != 0) return PictReason::kQuickTimePlaced;
    if (needed > w->capacity) return PictReason::kQuickTimePlaced;
    if (needed <= held || !PictWindowEnsure(w, needed)) return PictReason::kTruncated;
    held = needed;
  }
  if (image->matteSize != 0) return PictReason::kQuickTimePlaced;
  if (op.opcode == kOpUncompressedQuickTime) {
    // Its image is drawn by the opcodes after it, through the matrix.
    const PictQuickTimeMatrix& m = image->matrix;
    const bool identity = m.a == 0x10000 && m.b == 0 && m.u == 0 && m.c == 0 && m.d == 0x10000 &&
                          m.v == 0 && m.tx == 0 && m.ty == 0 && m.w == 0x40000000;
    return identity ? PictReason::kNone : PictReason::kQuickTimePlaced;
  }
  if (image->codec != kPictCodecJpeg && image->codec != kPictCodecPng &&
      image->codec != kPictCodecRaw) {
    return PictReason::kQuickTimeCodec;
  }
  if (image->codec == kPictCodecRaw) {
    uint32_t rowBytes = 0;
    const char* why = nullptr;
    if (!PictRawRowBytes(image->depth, image->width, image->height, image->imageLength, &rowBytes,
                         &why)) {
      return image->depth != 8 && image->depth != 16 && image->depth != 24 && image->depth != 32
                 ? PictReason::kUnsupportedDepth
                 : PictReason::kDamagedRows;
    }
  }
  if (image->maskSize != 0 || !SourceIsWholeImage(*image) || !FillsFrame(*image, frame) ||
      (image->mode != kModeSourceCopy && image->mode != kModeDitherCopy)) {
    return PictReason::kQuickTimePlaced;
  }
  *step = PictQuickTimeStep::kImage;
  return PictReason::kNone;
}

void PictDescribeQuickTime(const PictQuickTimeImage& image, int32_t hRes, int32_t vRes,
                           PictPictureDesc* picture) {
  picture->width = image.width;
  picture->height = image.height;
  picture->storedRowBytes = 3u * image.width;
  const uint64_t total = static_cast<uint64_t>(picture->storedRowBytes) * image.height;
  picture->totalBytes = total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
  picture->bandRows = image.height;
  picture->bandRowsDone = 0;
  picture->hRes = WholeDpi(image.hRes, hRes);
  picture->vRes = WholeDpi(image.vRes, vRes);
  picture->componentSize = 8;
  picture->componentCount = 3;
  picture->packed = 0;
  picture->colourClass = kPictClassDirect;
}
