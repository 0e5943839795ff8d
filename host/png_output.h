#pragma once
// PNG files written row by row with libspng: indexed pictures keep their
// palette at their own depth, direct ones are RGB; the resolution goes into
// pHYs.
#include <cstdint>

#include "host/picture_output.h"

bool BeginPngOutput(PictureOutput& output, int level);
bool PutPngRow(PictureOutput& output, const uint8_t* dibRow);
bool EndPngOutput(PictureOutput& output);
void ReleasePngOutput(PictureOutput& output);
