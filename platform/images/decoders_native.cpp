#include "platform/images/decoders_native.h"

#include <new>

#include "platform/images/image_decoders.h"

namespace {

// Each image remembers its own decoder's procedures: the codec holds one
// pointer, to this record, whose first field is the decoder's.
struct Started {
  PictImageResult (*rows)(void*, uint8_t*, uint32_t, uint32_t);
  void (*finish)(void*);
  void* image;
};

PictImageResult Start(void*, uint32_t codec, PictImageStream* stream, int32_t bgr,
                      PictImageInfo* info, void** out) {
  *out = nullptr;
  Started started{nullptr, nullptr, nullptr};
  PictImageResult result = PictImageResult::kUnsupported;
  if (codec == kPictCodecJpeg) {
    started = Started{kelplat::JpegRows, kelplat::FinishJpeg, nullptr};
    result = kelplat::StartJpeg(stream, bgr, info, &started.image);
  } else if (codec == kPictCodecPng) {
    started = Started{kelplat::PngRows, kelplat::FinishPng, nullptr};
    result = kelplat::StartPng(stream, bgr, info, &started.image);
  }
  if (result != PictImageResult::kOk) return result;
  auto* held = new (std::nothrow) Started(started);
  if (held == nullptr) {
    started.finish(started.image);
    return PictImageResult::kNoMemory;
  }
  *out = held;
  return PictImageResult::kOk;
}

PictImageResult Rows(void* image, uint8_t* destination, uint32_t stride, uint32_t count) {
  auto* started = static_cast<Started*>(image);
  return started->rows(started->image, destination, stride, count);
}

void Finish(void* image) {
  auto* started = static_cast<Started*>(image);
  if (started == nullptr) return;
  started->finish(started->image);
  delete started;
}

}  // namespace

void PlatImageDecoders(PictImageDecoder* decoder) {
  *decoder = PictImageDecoder{nullptr, Start, Rows, Finish};
}
