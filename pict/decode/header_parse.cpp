#include "pict/decode/header_parse.h"

#include "pict/common/big_endian.h"
#include "pict/common/opcode_walk.h"
#include "pict/decode/clip_region.h"
#include "pict/decode/container.h"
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
bool GeometryUsable(const PictPictureDesc& picture, bool sixteen) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.width > static_cast<int32_t>(kPictLargestWord) ||
      picture.height > static_cast<int32_t>(kPictLargestWord) || picture.storedRowBytes == 0) {
    return false;
  }
  const auto width = static_cast<uint64_t>(picture.width);
  if (picture.colourClass == kPictClassDirect) {
    return sixteen || 3 * width <= picture.storedRowBytes;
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
PictReason DescribeBitmap(PictHeaderInfo* info, PictPictureDesc* picture) {
  PictPixelOpcode& record = info->first;
  picture->storedRowBytes = record.rowBytes;
  picture->width = PictRectWidth(record.bounds);
  picture->height = PictRectHeight(record.bounds);
  DescribeBilevel(picture);
  if (!GeometryUsable(*picture, false) && info->headerSeen) {
    // The map is then taken to lie where the header says.
    record.bounds = info->headerSource;
    record.source = info->headerSource;
    picture->width = PictRectWidth(record.bounds);
    picture->height = PictRectHeight(record.bounds);
  }
  picture->bandRows = picture->height;
  return PictReason::kNone;
}

// Direct pixels: 16-bit (x RRRRR GGGGG BBBBB) or 32-bit (x R G B, or alpha
// first), delivered as 24-bit pixels.
PictReason DescribeDirect(const PictPixelOpcode& record, PictPictureDesc* picture, bool* sixteen) {
  picture->colourClass = kPictClassDirect;
  const auto pixelSize = static_cast<uint8_t>(record.pixelSize);
  if (pixelSize == 16) {
    picture->width = static_cast<int32_t>(picture->storedRowBytes / 2);
    *sixteen = true;
  } else if (pixelSize == 32) {
    picture->storedRowBytes = picture->storedRowBytes * 3 / 4;
  }
  // From 8192 pixels on, 4 bytes a pixel no longer fit the 15-bit
  // row-bytes field: the row is its three planes.
  if (!*sixteen && picture->width >= 8192) {
    picture->storedRowBytes = static_cast<uint32_t>(picture->width) * 3;
  }
  picture->componentCount = static_cast<uint8_t>(record.componentCount);
  picture->componentSize = static_cast<uint8_t>(record.componentSize);
  // 16-bit pixels carry three fields: one component makes no sense; other
  // planes we cannot map to red, green, blue.
  if (*sixteen) {
    return picture->componentCount == 1 ? PictReason::kUnsupportedDepth : PictReason::kNone;
  }
  if (picture->componentCount != 3 && picture->componentCount != 4) {
    return PictReason::kUnsupportedDepth;
  }
  return PictReason::kNone;
}

PictReason DescribePixelMap(const PictPixelOpcode& record, PictPictureDesc* picture,
                            bool* sixteen) {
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
    return DescribeDirect(record, picture, sixteen);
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

// The picture as its first map describes it; the survey of the whole
// picture later gives the height of a stack of bands.
PictReason Describe(PictHeaderInfo* info, PictPictureDesc* picture, bool* sixteen) {
  const PictPixelOpcode& record = info->first;
  picture->packed = record.packedOpcode ? 1 : 0;
  PictReason reason = PictReason::kNone;
  if (!record.pixelMap) {
    reason = DescribeBitmap(info, picture);
  } else {
    picture->storedRowBytes = record.rowBytes;
    reason = DescribePixelMap(record, picture, sixteen);
  }
  if (reason != PictReason::kNone) return reason;
  FinishDescription(picture);
  return GeometryUsable(*picture, *sixteen) ? PictReason::kNone : PictReason::kBadGeometry;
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
                PictHeaderInfo* info, uint32_t start, bool* sixteen) {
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
      case PictOpData::kRegion:
        if (op.opcode == kOpClipRegion) {
          info->frame = walk.frame;
          info->clipHides = PictClipHidesFrame(w, op, PictPictureArea(*info));
        }
        break;
      case PictOpData::kHeader:
        if (!PictWindowEnsure(w, op.dataBytes)) return PictReason::kTruncated;
        TakeHeaderOpcode(PictWindowHere(*w), picture, info);
        break;
      case PictOpData::kPixels: {
        PictColourPlanes planes{picture->redPlane, picture->greenPlane, picture->bluePlane};
        r = PictParsePixelOpcode(w, op, walk.version, &planes, &info->first);
        if (r != PictReason::kNone) return r;
        *headerLength = info->first.dataOffset;
        return Describe(info, picture, sixteen);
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

}  // namespace

PictRect PictPictureArea(const PictHeaderInfo& info) {
  const PictRect& s = info.headerSource;
  if (info.headerSeen && info.extendedHeader && s.top < s.bottom && s.left < s.right) return s;
  return info.frame;
}

PictStatus PictParseHeaderAt(PictByteWindow* w, uint32_t start, PictPictureDesc* picture,
                             uint32_t* headerLength, PictHeaderInfo* info) {
  picture->packed = 1;
  // A picture says its resolution in a header opcode or a pixel map; a
  // version-1 bitmap has neither and is at the format's 72 dots per inch.
  picture->hRes = kPictDefaultDpi;
  picture->vRes = kPictDefaultDpi;
  *headerLength = start + kPictSizeAndFrameBytes;
  *info = PictHeaderInfo{};
  bool sixteen = false;
  info->reason = Walk(w, picture, headerLength, info, start, &sixteen);
  // The one place the process-wide indicator is set.
  sixteenBitPixels = info->reason == PictReason::kNone && sixteen ? 1 : 0;
  if (info->reason == PictReason::kNone) return PictStatus::kSuccess;
  return info->reason == PictReason::kNotPicture ? PictStatus::kNotVersion2
                                                 : PictStatus::kDataFailure;
}

PictStatus PictParseHeaderFrom(PictHeaderSource* source, PictPictureDesc* picture,
                               uint32_t* headerLength, PictHeaderInfo* info) {
  PictByteWindow w =
      PictWindowOverInput(source->buffer, source->capacity, source->held, 0, source->block);
  PictHeaderInfo local{};
  PictHeaderInfo* out = info != nullptr ? info : &local;
  PictPictureStart start{};
  if (!PictFindPicture(&w, &start)) {
    *out = PictHeaderInfo{};
    sixteenBitPixels = 0;
    *headerLength = kPictVersionOpOffset;
    source->held = w.held;
    // A file too short for a header after a preamble is cut short rather
    // than foreign.
    const bool shortFile = PictTooShortForPicture(w);
    out->reason = PictReason::kNotPicture;
    return shortFile ? PictStatus::kDataFailure : PictStatus::kNotVersion2;
  }
  out->container = start.container;
  out->start = start.offset;
  const PictStatus status = PictParseHeaderAt(&w, start.offset, picture, headerLength, out);
  out->container = start.container;
  out->start = start.offset;
  source->held = w.held;
  return status;
}

PictStatus PictParseHeader(const uint8_t* buffer, uint32_t count, PictPictureDesc* picture,
                           uint32_t* headerLength, PictHeaderInfo* info) {
  PictHeaderSource source{const_cast<uint8_t*>(buffer), count, count, nullptr};
  return PictParseHeaderFrom(&source, picture, headerLength, info);
}
