#pragma once
// The image decoders of this build behind the codec's own interface: JPEG
// and PNG through Debian's libjpeg-turbo and libspng natively, through the
// Windows Imaging Component in the Windows build.
#include "pict/common/image_decoder.h"
#include "platform/platform.h"

// Fills `decoder`. Each image started holds its decoder's memory until its
// finish; nothing is kept between images.
KELPLAT_API void PlatImageDecoders(PictImageDecoder* decoder);
