#pragma once
// The image decoders the plug-in hands the codec for the compressed images
// of QuickTime opcodes: the platform's (platform/images), wrapped so that
// an image the codec started and did not finish (a transfer stopped or
// failed part-way) goes back with the session's buffers.
#include "pict/common/image_decoder.h"

// The record to store in the decoder block; valid for the library's life.
const PictImageDecoder* SessionImageDecoders();

// Finishes the image still started, if any. The codec's later finish of
// that image is then ignored.
void ReleaseSessionImage();

// Whether an image is started and not yet finished.
bool SessionImageHeld();
