#include "pict/decode/header_parse.h"

#include "pict/common/big_endian.h"
#include "pict/common/opcode_walk.h"
#include "pict/decode/quicktime_picture.h"

namespace {

void FillBilevelPlanes(PictPictureDesc* picture) {
  for (uint32_t i = 0; i < 256; ++i) {
    const auto value = static_cast<uint8_t>(255 - i);
    picture->redPlane[i] = value;
    picture->greenPlane[i] = value;
    picture->bluePlane[i] = value;
  }
}

// Refuses geometry that no row loop could deliver safely: rows must hold
// the width, and the bounds must give a picture.
bool GeometryUsable(const PictPictureDesc& picture) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.width > static_cast<int32_t>(kPictLargestWord) ||
      picture.height > static_cast<int32_t>(kPictLargestWord) || picture.storedRowBytes == 0) {
    return false;
  }
  const auto width = static_cast<uint64_t>(picture.width);
  if (picture.colourClass == kPictClassDirect) {
    return sixteenBitPixels != 0 || 3 * width <= picture.storedRowBytes;
  }
  return (width * picture.componentSize + 7) / 8 <= picture.storedRowBytes;
}

void FinishDescription(PictPictureDesc* picture) {
  const uint64_t total = static_cast<uint64_t>(picture->storedRowBytes) *
                         static_cast<uint64_t>(picture->height > 0 ? picture->height : 0);
  picture->totalBytes = total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
  picture->bandRowsDone = 0;
}

void DescribeBilevel(PictPictureDesc* picture) {
  picture->colourClass = kPictClassBilevel;
  picture->componentSize = 1;
  picture->componentCount = 1;
  FillBilevelPlanes(picture);
}

// A bitmap: bilevel rows of its row bytes. Its size is its bounds; where
// those cannot be its rows (some writers leave them unset) the header
// opcode's source rectangle gives it.
PictReason DescribeBitmap(const PictHeaderInfo& info, const PictPixelOpcode& record,
                          PictPictureDesc* picture) {
  picture->storedRowBytes = record.rowBytes;
  picture->width = PictRectWidth(record.bounds);
  picture->height = PictRectHeight(record.bounds);
  DescribeBilevel(picture);
  if (!GeometryUsable(*picture) && info.headerSeen) {
    picture->width = PictRectWidth(info.headerSource);
    picture->height = PictRectHeight(info.headerSource);
  }
  picture->bandRows = picture->height;
  return PictReason::kNone;
}

// Direct pixels: 16-bit (x RRRRR GGGGG BBBBB) or 32-bit (x R G B, or alpha
// first), delivered as 24-bit pixels.
PictReason DescribeDirect(const PictPixelOpcode& record, PictPictureDesc* picture) {
  picture->colourClass = kPictClassDirect;
  const auto pixelSize = static_cast<uint8_t>(record.pixelSize);
  if (pixelSize == 16) {
    picture->width = static_cast<int32_t>(picture->storedRowBytes / 2);
    sixteenBitPixels = 1;
  } else if (pixelSize == 32) {
    picture->storedRowBytes = picture->storedRowBytes * 3 / 4;
  }
  // From 8192 pixels on, 4 bytes a pixel no longer fit the 15-bit
  // row-bytes field: the row is its three planes.
  if (sixteenBitPixels == 0 && picture->width >= 8192) {
    picture->storedRowBytes = static_cast<uint32_t>(picture->width) * 3;
  }
  picture->componentCount = static_cast<uint8_t>(record.componentCount);
  picture->componentSize = static_cast<uint8_t>(record.componentSize);
  // 16-bit pixels carry three fields: one component makes no sense; other
  // planes we cannot map to red, green, blue.
  if (sixteenBitPixels != 0) {
    return picture->componentCount == 1 ? PictReason::kUnsupportedDepth : PictReason::kNone;
  }
  if (picture->componentCount != 3 && picture->componentCount != 4) {
    return PictReason::kUnsupportedDepth;
  }
  return PictReason::kNone;
}

PictReason DescribePixelMap(const PictPixelOpcode& record, PictPictureDesc* picture) {
  picture->width = PictRectWidth(record.bounds);
  picture->height = PictRectHeight(record.bounds);
  picture->bandRows = picture->height;
  picture->hRes = record.hRes;
  picture->vRes = record.vRes;
  if (!record.direct && record.pixelSize == 1) {
    // A 1-bit pixel map is delivered as a bilevel picture, white at 0.
    DescribeBilevel(picture);
    return PictReason::kNone;
  }
  if (record.direct || static_cast<uint8_t>(record.pixelType) != 0) {
    return DescribeDirect(record, picture);
  }
  picture->componentCount = static_cast<uint8_t>(record.componentCount);
  picture->componentSize = static_cast<uint8_t>(record.componentSize);
  const uint8_t size = picture->componentSize;
  // Only depths the palette can index.
  if (picture->componentCount != 1 || (size != 1 && size != 2 && size != 4 && size != 8)) {
    return PictReason::kUnsupportedDepth;
  }
  picture->colourClass = kPictClassIndexed;
  return PictReason::kNone;
}

// A picture stored in bands: the first band's bounds are a strip of the
// picture that the header opcode's source rectangle describes in full.
void TakeBandedHeight(const PictHeaderInfo& info, const PictPixelOpcode& record,
                      PictPictureDesc* picture) {
  const PictRect& source = info.headerSource;
  const PictRect& bounds = record.bounds;
  if (record.opcode == kOpDirectBitsRect && info.extendedHeader && source.left == bounds.left &&
      source.right == bounds.right && source.top == bounds.top && bounds.bottom > bounds.top &&
      source.bottom > bounds.bottom) {
    picture->height = PictRectHeight(source);
  }
}

PictReason Describe(const PictHeaderInfo& info, const PictPixelOpcode& record,
                    PictPictureDesc* picture) {
  picture->packed = record.packedOpcode ? 1 : 0;
  PictReason reason = PictReason::kNone;
  if (!record.pixelMap) {
    reason = DescribeBitmap(info, record, picture);
  } else {
    picture->storedRowBytes = record.rowBytes;
    reason = DescribePixelMap(record, picture);
    if (reason == PictReason::kNone) TakeBandedHeight(info, record, picture);
  }
  if (reason != PictReason::kNone) return reason;
  FinishDescription(picture);
  return GeometryUsable(*picture) ? PictReason::kNone : PictReason::kBadGeometry;
}

// What the header opcode gives: resolution and the source rectangle.
void TakeHeaderOpcode(const uint8_t* data, PictPictureDesc* picture, PictHeaderInfo* info) {
  picture->hRes = static_cast<int32_t>(ReadBE32(data + 4));
  picture->vRes = static_cast<int32_t>(ReadBE32(data + 8));
  info->headerSeen = true;
  info->extendedHeader = ReadBE16(data) == kPictExtendedHeader;
  info->headerSource = PictReadRect(data + 12);
}

PictReason Walk(PictByteWindow* w, PictPictureDesc* picture, uint32_t* headerLength,
                PictHeaderInfo* info, uint32_t start) {
  PictWalk walk;
  PictReason r = PictWalkBegin(&walk, w, start);
  info->version = walk.version;
  info->frame = walk.frame;
  if (r != PictReason::kNone) return r;
  for (;;) {
    PictOpcode op;
    if ((r = PictWalkNext(&walk, &op)) != PictReason::kNone) return r;
    *headerLength = op.offset;
    switch (op.info.data) {
      case PictOpData::kEnd:
        return PictReason::kNoPixels;
      case PictOpData::kHeader:
        if (!PictWindowEnsure(w, op.dataBytes)) return PictReason::kTruncated;
        TakeHeaderOpcode(PictWindowHere(*w), picture, info);
        break;
      case PictOpData::kPixels: {
        PictColourPlanes planes{picture->redPlane, picture->greenPlane, picture->bluePlane};
        r = PictParsePixelOpcode(w, op, walk.version, &planes, &info->first);
        if (r != PictReason::kNone) return r;
        *headerLength = info->first.dataOffset;
        return Describe(*info, info->first, picture);
      }
      default:
        // The pixels are in a codec's stream; a pixel opcode after it is
        // only a placeholder for readers without the codec, never drawn.
        if (walk.version == 2 &&
            (op.opcode == kOpCompressedQuickTime || op.opcode == kOpUncompressedQuickTime)) {
          PictQuickTimeStep step = PictQuickTimeStep::kStepOver;
          r = PictQuickTimeAtOpcode(w, op, walk.frame, &info->quickTimeImage, &step);
          if (r != PictReason::kNone) return r;
          if (step == PictQuickTimeStep::kImage) {
            PictDescribeQuickTime(info->quickTimeImage, info->headerSeen ? picture->hRes : 0,
                                  info->headerSeen ? picture->vRes : 0, picture);
            info->quickTime = true;
            *headerLength = op.offset + 2;
            return PictReason::kNone;
          }
        }
        break;
    }
    if ((r = PictWalkSkip(&walk, op)) != PictReason::kNone) return r;
  }
}

PictStatus Run(PictByteWindow* w, PictPictureDesc* picture, uint32_t* headerLength,
               PictHeaderInfo* info) {
  sixteenBitPixels = 0;
  picture->packed = 1;
  *headerLength = kPictVersionOpOffset;
  PictHeaderInfo local{};
  PictHeaderInfo* out = info != nullptr ? info : &local;
  *out = PictHeaderInfo{};
  out->reason = Walk(w, picture, headerLength, out, kPictPreambleBytes);
  if (out->reason == PictReason::kNone) return PictStatus::kSuccess;
  return out->reason == PictReason::kNotPicture ? PictStatus::kNotVersion2
                                                : PictStatus::kDataFailure;
}

}  // namespace

PictStatus PictParseHeaderFrom(PictHeaderSource* source, PictPictureDesc* picture,
                               uint32_t* headerLength, PictHeaderInfo* info) {
  PictByteWindow w =
      PictWindowOverInput(source->buffer, source->capacity, source->held, 0, source->block);
  // The preamble is never examined.
  if (!PictWindowEnsure(&w, kPictMinimumHeader)) {
    if (info != nullptr) {
      *info = PictHeaderInfo{};
      info->reason = PictReason::kTruncated;
    }
    sixteenBitPixels = 0;
    *headerLength = kPictVersionOpOffset;
    source->held = w.held;
    return PictStatus::kDataFailure;
  }
  PictWindowSkip(&w, kPictPreambleBytes);
  // The frame is not needed here: the picture is its pixel maps. Our writer
  // once rounded a bitmap's or 4-bit map's frame up to its rows' whole
  // bytes, so a frame up to 7 pixels wider than the only pixel map, at the
  // same origin, is that map and not a strip of white to draw.
  const PictStatus status = Run(&w, picture, headerLength, info);
  source->held = w.held;
  return status;
}

PictStatus PictParseHeader(const uint8_t* buffer, uint32_t count, PictPictureDesc* picture,
                           uint32_t* headerLength, PictHeaderInfo* info) {
  PictHeaderSource source{const_cast<uint8_t*>(buffer), count, count, nullptr};
  return PictParseHeaderFrom(&source, picture, headerLength, info);
}
