#include "pict/common/codec_block.h"

uint32_t sixteenBitPixels = 0;
