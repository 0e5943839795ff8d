// JPEG and PNG images through the Windows Imaging Component, a part of the
// system: the plug-in keeps importing system libraries only. The component
// decodes from memory, so the compressed bytes are gathered first (as many
// as the stream gives, within the limit); rows are then copied out of the
// decoded frame as they are asked for.
#include <windows.h>
// After windows.h, which it needs.
#include <wincodec.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/images/image_decoders.h"
#include "platform/images/stream_checks.h"

namespace {

constexpr uint32_t kMemoryLimit = 512u << 20;
constexpr uint32_t kFirstBytes = 64u << 10;

struct WicImage {
  bool comStarted;  // this image's CoInitializeEx to undo
  IWICImagingFactory* factory;
  IWICStream* stream;
  IWICBitmapDecoder* decoder;
  IWICBitmapFrameDecode* frame;
  IWICFormatConverter* converter;
  uint8_t* bytes;
  uint8_t* scratch;  // one row of 4-byte pixels
  uint32_t width;
  uint32_t height;
  uint32_t nextRow;
  bool bgr;
  bool alpha;  // PNG: rows handed over with their alpha
};

template <typename T>
void Release(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

void Free(WicImage* image) {
  Release(image->converter);
  Release(image->frame);
  Release(image->decoder);
  Release(image->stream);
  Release(image->factory);
  std::free(image->bytes);
  std::free(image->scratch);
  if (image->comStarted) CoUninitialize();
  delete image;
}

// All of the image's bytes, grown as they arrive: a length word that lies
// costs nothing until the bytes are really there.
PictImageResult Gather(PictImageStream* stream, WicImage* image, uint32_t* size) {
  uint32_t capacity = 0;
  uint32_t held = 0;
  for (;;) {
    if (held == capacity) {
      if (capacity >= kMemoryLimit) return PictImageResult::kTooLarge;
      const uint32_t grown = capacity == 0 ? kFirstBytes : capacity * 2;
      auto* bigger = static_cast<uint8_t*>(std::realloc(image->bytes, grown));
      if (bigger == nullptr) return PictImageResult::kNoMemory;
      image->bytes = bigger;
      capacity = grown;
    }
    const uint32_t want = capacity - held;
    const uint32_t got = stream->read(image->bytes + held, want, stream);
    if (got == 0 || got > want) break;
    held += got;
  }
  *size = held;
  return held == 0 ? PictImageResult::kDamaged : PictImageResult::kOk;
}

PictImageResult Open(WicImage* image, uint32_t codec, uint32_t size) {
  const GUID& container =
      codec == kPictCodecJpeg ? GUID_ContainerFormatJpeg : GUID_ContainerFormatPng;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, reinterpret_cast<void**>(&image->factory)))) {
    return PictImageResult::kUnsupported;
  }
  if (FAILED(image->factory->CreateStream(&image->stream)) ||
      FAILED(image->stream->InitializeFromMemory(image->bytes, size))) {
    return PictImageResult::kNoMemory;
  }
  if (FAILED(image->factory->CreateDecoder(container, nullptr, &image->decoder))) {
    return PictImageResult::kUnsupported;
  }
  if (FAILED(image->decoder->Initialize(image->stream, WICDecodeMetadataCacheOnDemand)) ||
      FAILED(image->decoder->GetFrame(0, &image->frame))) {
    return PictImageResult::kDamaged;
  }
  UINT width = 0;
  UINT height = 0;
  if (FAILED(image->frame->GetSize(&width, &height)) || width == 0 || height == 0 ||
      width > 0xFFFF || height > 0xFFFF) {
    return PictImageResult::kDamaged;
  }
  if (static_cast<uint64_t>(width) * height * 3 > kMemoryLimit) return PictImageResult::kTooLarge;
  image->width = width;
  image->height = height;
  // Rows come out as 4-byte pixels: the one target every version of the
  // component converts grey, palette and alpha images to; for PNG with
  // its alpha (not premultiplied), opaque where the image has none.
  image->alpha = codec == kPictCodecPng;
  image->scratch = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * 4));
  if (image->scratch == nullptr) return PictImageResult::kNoMemory;
  if (FAILED(image->factory->CreateFormatConverter(&image->converter)) ||
      FAILED(image->converter->Initialize(
          image->frame, image->alpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat32bppBGR,
          WICBitmapDitherTypeNone, nullptr, 0.0, WICBitmapPaletteTypeCustom))) {
    return PictImageResult::kUnsupported;
  }
  return PictImageResult::kOk;
}

PictImageResult Start(void*, uint32_t codec, PictImageStream* stream, int32_t bgr,
                      PictImageInfo* info, void** out) {
  *out = nullptr;
  if (codec != kPictCodecJpeg && codec != kPictCodecPng) return PictImageResult::kUnsupported;
  auto* image = new (std::nothrow) WicImage{};
  if (image == nullptr) return PictImageResult::kNoMemory;
  image->bgr = bgr != 0;
  // The host may have set up COM on this thread already, in either model;
  // only a start of our own is undone.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  image->comStarted = com == S_OK || com == S_FALSE;
  uint32_t size = 0;
  PictImageResult result = Gather(stream, image, &size);
  if (result == PictImageResult::kOk &&
      !(codec == kPictCodecJpeg ? JpegStructureSound(image->bytes, size)
                                : PngStructureSound(image->bytes, size))) {
    result = PictImageResult::kDamaged;
  }
  if (result == PictImageResult::kOk) result = Open(image, codec, size);
  if (result != PictImageResult::kOk) {
    Free(image);
    return result;
  }
  info->width = image->width;
  info->height = image->height;
  info->alpha = image->alpha ? 1 : 0;
  *out = image;
  return PictImageResult::kOk;
}

PictImageResult Rows(void* opaque, uint8_t* destination, uint32_t stride, uint32_t count) {
  auto* image = static_cast<WicImage*>(opaque);
  if (count > image->height - image->nextRow) return PictImageResult::kDamaged;
  const UINT rowLength = image->width * 4;
  for (uint32_t y = 0; y < count; ++y) {
    const WICRect rect{0, static_cast<INT>(image->nextRow), static_cast<INT>(image->width), 1};
    if (FAILED(image->converter->CopyPixels(&rect, rowLength, rowLength, image->scratch))) {
      return PictImageResult::kDamaged;
    }
    const uint8_t* in = image->scratch;
    uint8_t* out = destination + static_cast<size_t>(y) * stride;
    const uint32_t step = image->alpha ? 4 : 3;
    for (uint32_t x = 0; x < image->width; ++x, in += 4, out += step) {
      out[0] = image->bgr ? in[0] : in[2];
      out[1] = in[1];
      out[2] = image->bgr ? in[2] : in[0];
      if (image->alpha) out[3] = in[3];
    }
    ++image->nextRow;
  }
  return PictImageResult::kOk;
}

void Finish(void* image) {
  if (image != nullptr) Free(static_cast<WicImage*>(image));
}

}  // namespace

void PlatImageDecoders(PictImageDecoder* decoder) {
  *decoder = PictImageDecoder{nullptr, Start, Rows, Finish};
}
