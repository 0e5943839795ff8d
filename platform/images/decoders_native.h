#pragma once
#include "pict/common/image_decoder.h"

// One decoder of the native build: start answers the image through *image,
// whose rows and finish are those of the same decoder.
namespace kelplat {

PictImageResult StartJpeg(PictImageStream* stream, int32_t bgr, PictImageInfo* info, void** image);
PictImageResult JpegRows(void* image, uint8_t* destination, uint32_t stride, uint32_t count);
void FinishJpeg(void* image);

PictImageResult StartPng(PictImageStream* stream, int32_t bgr, PictImageInfo* info, void** image);
PictImageResult PngRows(void* image, uint8_t* destination, uint32_t stride, uint32_t count);
void FinishPng(void* image);

// Most memory one image's decoder may take.
constexpr uint32_t kImageMemoryLimit = 512u << 20;

}  // namespace kelplat
