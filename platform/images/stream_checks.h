#pragma once
// Checks of a whole JPEG or PNG stream's structure, made before the system
// component decodes it: the component fills in what a cut or damaged file
// lacks and reports success, but a picture is never delivered with pixels
// made up. Neither check decodes a pixel.
#include <cstdint>

// Markers in order from the start of image to the end of image; segment
// lengths inside the data; inside the entropy-coded data only stuffed
// bytes and restart markers in their cycle (and only with an interval).
bool JpegStructureSound(const uint8_t* data, uint32_t size);

// The signature, then chunks from IHDR to IEND, each inside the data and
// matching its check sum.
bool PngStructureSound(const uint8_t* data, uint32_t size);
