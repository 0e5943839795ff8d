#pragma once
// The system's image decoders behind the codec's own interface: JPEG and
// PNG through Debian's libjpeg-turbo and libspng natively, through the
// Windows Imaging Component in the Windows build.
#include "pict/common/image_decoder.h"

// Fills `decoder`. Each image started holds its decoder's memory until its
// finish; nothing is kept between images, so the record may be copied.
void PlatImageDecoders(PictImageDecoder* decoder);
