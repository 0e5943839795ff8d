#pragma once
// A picture whose pixels are the compressed image of a QuickTime opcode:
// the header walk's decision at the opcode, and the picture description
// that the row loop then delivers from the image.
#include <cstdint>

#include "pict/common/byte_window.h"
#include "pict/common/codec_block.h"
#include "pict/common/opcode_walk.h"
#include "pict/common/reason.h"
#include "pict/decode/quicktime.h"

enum class PictQuickTimeStep : uint8_t {
  kStepOver = 0,  // 0x8201 with nothing to place: the ordinary opcodes after it are the image
  kImage = 1,     // 0x8200 whose image is the picture
};

// At a QuickTime opcode of a version-2 picture, the window standing at its
// length word: parses the fields (the window must hold them; they are at
// most its capacity) into *image. kNone with *step set where the picture
// can be delivered from the image (or from what follows), otherwise why
// not. Images that fill the frame, from a matrix that only translates by
// the frame's origin, without matte or mask, drawn in a copy mode, are
// delivered; 'jpeg', 'png ' and 'raw ' images only.
PictReason PictQuickTimeAtOpcode(PictByteWindow* w, const PictOpcode& op, const PictRect& frame,
                                 PictQuickTimeImage* image, PictQuickTimeStep* step);

// The description of a picture delivered from `image`: direct colour,
// the image's size, 3 bytes a pixel; resolution from the image
// description, else `hRes`/`vRes` (whole dots per inch in the low 16 bits,
// as the header opcode gives them), else 72.
void PictDescribeQuickTime(const PictQuickTimeImage& image, int32_t hRes, int32_t vRes,
                           PictPictureDesc* picture);
