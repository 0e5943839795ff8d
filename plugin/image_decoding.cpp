#include "plugin/image_decoding.h"

#include "platform/images/image_decoders.h"

namespace {

// One picture is decoded at a time, so at most one image is started.
struct SessionImages {
  PictImageDecoder platform;
  bool filled;
  void* live;
};

SessionImages images{};

PictImageResult Start(void* context, uint32_t codec, PictImageStream* stream, int32_t bgr,
                      PictImageInfo* info, void** image) {
  auto* own = static_cast<SessionImages*>(context);
  ReleaseSessionImage();
  const PictImageResult result =
      own->platform.start(own->platform.context, codec, stream, bgr, info, image);
  if (result == PictImageResult::kOk) own->live = *image;
  return result;
}

PictImageResult Rows(void* image, uint8_t* destination, uint32_t stride, uint32_t count) {
  if (image == nullptr || image != images.live) return PictImageResult::kDamaged;
  return images.platform.rows(image, destination, stride, count);
}

void Finish(void* image) {
  if (image == nullptr || image != images.live) return;
  images.live = nullptr;
  images.platform.finish(image);
}

const PictImageDecoder kWrapped{&images, Start, Rows, Finish};

}  // namespace

const PictImageDecoder* SessionImageDecoders() {
  if (!images.filled) {
    PlatImageDecoders(&images.platform);
    images.filled = true;
  }
  return &kWrapped;
}

void ReleaseSessionImage() {
  if (images.live == nullptr) return;
  void* image = images.live;
  images.live = nullptr;
  images.platform.finish(image);
}

bool SessionImageHeld() {
  return images.live != nullptr;
}
