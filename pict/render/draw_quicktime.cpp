#include "pict/render/draw_quicktime.h"

#include <cstring>

#include "pict/decode/raw_image.h"

namespace {

constexpr int32_t kFixedOne = 0x10000;
constexpr int32_t kFractOne = 0x40000000;
constexpr uint32_t kStreamChunk = 0x4000;  // bytes the decoder is handed at a time, at most

// 16.16 x scale + translation, to the nearest whole point.
int64_t Through(int32_t scale, int32_t translation, int32_t at) {
  return (static_cast<int64_t>(scale) * at + translation + kFixedOne / 2) >> 16;
}

// The decoder's view of the image's bytes: the window, never past the data.
struct WindowStream {
  PictImageStream stream;
  PictByteWindow* window;
  uint32_t left;
  bool failed;
};

uint32_t ReadWindow(void* buffer, uint32_t count, PictImageStream* stream) {
  auto* s = static_cast<WindowStream*>(stream->owner);
  if (s->failed || buffer == nullptr) return 0;
  uint32_t n = count < s->left ? count : s->left;
  if (n > kStreamChunk) n = kStreamChunk;
  if (n == 0) return 0;
  if (!PictWindowEnsure(s->window, n)) {
    s->failed = true;
    return 0;
  }
  std::memcpy(buffer, PictWindowHere(*s->window), n);
  PictWindowSkip(s->window, n);
  s->left -= n;
  return n;
}

PictReason DrawRaw(WindowStream* s, const PictQuickTimeImage& image, PictPixmapDraw* draw,
                   uint8_t* rowRoom, uint32_t rowRoomBytes, const uint8_t* palette) {
  if (draw == nullptr) return PictReason::kTooLarge;
  uint32_t stored = 0;
  const char* why = nullptr;
  if (!PictRawRowBytes(image.depth, image.width, image.height, image.imageLength, &stored, &why)) {
    return PictReason::kDamagedRows;
  }
  const uint32_t out = 3u * image.width;
  if (static_cast<uint64_t>(stored) + out > rowRoomBytes) return PictReason::kTooLarge;
  if (image.depth == 8 && palette == nullptr) return PictReason::kDamagedRows;
  uint8_t* converted = rowRoom + stored;
  for (uint32_t y = 0; y < image.height; ++y) {
    uint32_t held = 0;
    while (held < stored) {
      const uint32_t got = ReadWindow(rowRoom + held, stored - held, &s->stream);
      if (got == 0) return PictReason::kDamagedRows;
      held += got;
    }
    PictRawConvertRow(rowRoom, image.width, image.depth, palette, 1, converted);
    PictPixmapDrawRow(draw, static_cast<int32_t>(y), converted, out);
  }
  return PictReason::kNone;
}

}  // namespace

PictReason PictQuickTimePlace(const PictQuickTimeImage& image, PictPixmapSource* source) {
  const PictQuickTimeMatrix& m = image.matrix;
  if (m.b != 0 || m.c != 0 || m.u != 0 || m.v != 0 || m.w != kFractOne || m.a <= 0 || m.d <= 0) {
    return PictReason::kQuickTimeMatrix;
  }
  PictQuickTimeRect s = image.sourceRect;
  // Writers that leave the source rectangle out store zeros.
  if (s.top == 0 && s.left == 0 && s.bottom == 0 && s.right == 0) {
    s = PictQuickTimeRect{0, 0, image.height, image.width};
  }
  if (s.top < 0 || s.left < 0 || s.bottom > image.height || s.right > image.width ||
      s.bottom <= s.top || s.right <= s.left) {
    return PictReason::kBadGeometry;
  }
  const int64_t top = Through(m.d, m.ty, s.top);
  const int64_t left = Through(m.a, m.tx, s.left);
  const int64_t bottom = Through(m.d, m.ty, s.bottom);
  const int64_t right = Through(m.a, m.tx, s.right);
  if (top < INT16_MIN || left < INT16_MIN || bottom > INT16_MAX || right > INT16_MAX ||
      bottom <= top || right <= left) {
    return PictReason::kBadGeometry;
  }
  source->depth = 24;  // 32 once the decoder says the rows carry alpha
  source->bounds =
      PictRect{0, 0, static_cast<int16_t>(image.height), static_cast<int16_t>(image.width)};
  source->source = PictRect{static_cast<int16_t>(s.top), static_cast<int16_t>(s.left),
                            static_cast<int16_t>(s.bottom), static_cast<int16_t>(s.right)};
  source->destination = PictRect{static_cast<int16_t>(top), static_cast<int16_t>(left),
                                 static_cast<int16_t>(bottom), static_cast<int16_t>(right)};
  source->mode = image.mode;
  return PictReason::kNone;
}

PictReason PictQuickTimeDrawable(const PictQuickTimeImage& image) {
  if (image.codec == kPictCodecJpeg || image.codec == kPictCodecPng) return PictReason::kNone;
  if (image.codec != kPictCodecRaw) return PictReason::kQuickTimeCodec;
  if (image.depth != 8 && image.depth != 16 && image.depth != 24 && image.depth != 32) {
    return PictReason::kUnsupportedDepth;
  }
  uint32_t stored = 0;
  const char* why = nullptr;
  return PictRawRowBytes(image.depth, image.width, image.height, image.imageLength, &stored, &why)
             ? PictReason::kNone
             : PictReason::kDamagedRows;
}

uint32_t PictQuickTimeRowRoom(const PictQuickTimeImage& image) {
  uint32_t stored = 0;
  const char* why = nullptr;
  if (image.codec == kPictCodecRaw &&
      !PictRawRowBytes(image.depth, image.width, image.height, image.imageLength, &stored, &why)) {
    stored = 0;
  }
  // A 16-bit width: four bytes a pixel and a raw row of four at most.
  return 4u * image.width + (image.codec == kPictCodecRaw ? stored : 0u);
}

PictReason PictQuickTimeDrawImage(PictByteWindow* window, const PictQuickTimeImage& image,
                                  const PictImageDecoder* decoder, PictCanvas* canvas,
                                  PictPixmapSource source, int32_t* values, uint32_t valueCount,
                                  uint8_t* rowRoom, uint32_t rowRoomBytes, const uint8_t* palette) {
  WindowStream s{PictImageStream{ReadWindow, image.imageLength, nullptr}, window, image.imageLength,
                 false};
  s.stream.owner = &s;
  PictPixmapDraw draw;
  if (image.codec == kPictCodecRaw) {
    source.depth = 24;
    const bool drawable = PictPixmapDrawStart(&draw, canvas, &source, values, valueCount);
    return DrawRaw(&s, image, drawable ? &draw : nullptr, rowRoom, rowRoomBytes, palette);
  }
  if (decoder == nullptr || decoder->start == nullptr || decoder->rows == nullptr ||
      decoder->finish == nullptr) {
    return image.codec == kPictCodecJpeg ? PictReason::kQuickTimeJpeg : PictReason::kQuickTimeOther;
  }
  if (4u * image.width > rowRoomBytes) return PictReason::kTooLarge;
  PictImageInfo info{};
  void* decoding = nullptr;
  if (decoder->start(decoder->context, image.codec, &s.stream, 1, &info, &decoding) !=
          PictImageResult::kOk ||
      decoding == nullptr) {
    return PictReason::kDamagedRows;
  }
  PictReason reason = PictReason::kNone;
  if (info.width != image.width || info.height != image.height) reason = PictReason::kDamagedRows;
  source.depth = info.alpha != 0 ? 32 : 24;
  const uint32_t out = (info.alpha != 0 ? 4u : 3u) * image.width;
  if (reason == PictReason::kNone &&
      !PictPixmapDrawStart(&draw, canvas, &source, values, valueCount)) {
    reason = PictReason::kTooLarge;
  }
  for (uint32_t y = 0; y < image.height && reason == PictReason::kNone; ++y) {
    if (decoder->rows(decoding, rowRoom, out, 1) != PictImageResult::kOk) {
      reason = PictReason::kDamagedRows;
      break;
    }
    PictPixmapDrawRow(&draw, static_cast<int32_t>(y), rowRoom, out);
  }
  decoder->finish(decoding);
  return reason;
}
