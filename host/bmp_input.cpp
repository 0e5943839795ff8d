// BMP files to encode: uncompressed rows in either order, and RLE8 and RLE4
// run-length encoded ones, decoded a row at a time.
#include <algorithm>
#include <cstring>

#include "host/picture_input.h"

namespace {

// RLE codes: a count of 0 is an escape, followed by one of these.
constexpr uint8_t kRleEndOfLine = 0;
constexpr uint8_t kRleEndOfBitmap = 1;
constexpr uint8_t kRleMove = 2;  // then a step right and a step down (up the picture)

bool RleDamaged(PictureInput& input, const std::string& what) {
  input.error = "damaged RLE data: " + what;
  return false;
}

bool RleTruncated(PictureInput& input) {
  input.error = input.stream.error.empty() ? "truncated: the RLE data ends early"
                                           : "cannot read: " + input.stream.error;
  return false;
}

// The row being built, packed into the plug-in's row, then cleared.
void HandOnRleRow(PictureInput& input, uint8_t* row) {
  const uint32_t bits = input.layout.bits;
  for (uint32_t x = 0; x < input.layout.width; ++x) {
    const uint8_t index = input.indices[x];
    if (bits == 8) {
      row[x] = index;
    } else if ((x & 1) == 0) {
      row[x >> 1] = static_cast<uint8_t>(index << 4);
    } else {
      row[x >> 1] = static_cast<uint8_t>(row[x >> 1] | (index & 0x0F));
    }
  }
  std::fill(input.indices.begin(), input.indices.end(), uint8_t{0});
}

// Pixels a row of codes may cover: some writers (ImageMagick among them)
// encode the padding of the stored row too; those past the width are
// dropped.
uint32_t CodedRowPixels(const PictureInput& input) {
  return input.layout.stride * 8 / input.layout.bits;
}

bool PutRun(PictureInput& input, uint32_t count) {
  if (count > CodedRowPixels(input) - input.rleX) {
    return RleDamaged(input, "a run of " + std::to_string(count) +
                                 " pixels passes the end of row " + std::to_string(input.rowsRead));
  }
  return true;
}

// Decodes codes until the row in the making is complete, then hands it on.
bool ReadRleRow(PictureInput& input, uint8_t* row) {
  if (input.rleBlankRows > 0 || input.rleEnded) {
    // Pixels a move or the end of the bitmap skipped keep index 0.
    if (input.rleBlankRows > 0) --input.rleBlankRows;
    HandOnRleRow(input, row);
    return true;
  }
  const bool four = input.layout.bits == 4;
  InputStream& in = input.stream;
  const bool lastRow = input.rowsRead + 1 == input.layout.height;
  for (;;) {
    uint8_t code[2];
    if (!InputRead(in, code, 2)) {
      // Some writers end the data without the last end-of-line or
      // end-of-bitmap code, once the last row is complete; a row cut short
      // is a cut file.
      if (lastRow && input.rleX >= input.layout.width && input.stream.error.empty()) {
        HandOnRleRow(input, row);
        return true;
      }
      return RleTruncated(input);
    }
    if (code[0] > 0) {
      // A run of one index (RLE4: two alternating).
      if (!PutRun(input, code[0])) return false;
      for (uint32_t i = 0; i < code[0]; ++i) {
        input.indices[input.rleX++] =
            four ? static_cast<uint8_t>((i & 1) == 0 ? code[1] >> 4 : code[1] & 0x0F) : code[1];
      }
      continue;
    }
    if (code[1] == kRleEndOfLine) {
      HandOnRleRow(input, row);
      input.rleX = 0;
      return true;
    }
    if (code[1] == kRleEndOfBitmap) {
      HandOnRleRow(input, row);
      input.rleEnded = true;
      return true;
    }
    if (code[1] == kRleMove) {
      uint8_t step[2];
      if (!InputRead(in, step, 2)) return RleTruncated(input);
      if (step[0] > CodedRowPixels(input) - input.rleX) {
        return RleDamaged(input, "a move past the end of row " + std::to_string(input.rowsRead));
      }
      input.rleX += step[0];
      if (step[1] == 0) continue;
      if (step[1] > input.layout.height - 1 - input.rowsRead) {
        return RleDamaged(input, "a move past the last row");
      }
      // The pixels after the move start further up, at the same column.
      HandOnRleRow(input, row);
      input.rleBlankRows = step[1] - 1u;
      return true;
    }
    // Literal pixels, padded to a 16-bit boundary.
    const uint32_t count = code[1];
    if (!PutRun(input, count)) return false;
    const uint32_t bytes = four ? (count + 1) / 2 : count;
    uint8_t literal[256];
    if (!InputRead(in, literal, bytes + (bytes & 1))) return RleTruncated(input);
    for (uint32_t i = 0; i < count; ++i) {
      input.indices[input.rleX++] =
          four ? static_cast<uint8_t>((i & 1) == 0 ? literal[i / 2] >> 4 : literal[i / 2] & 0x0F)
               : literal[i];
    }
  }
}

}  // namespace

bool OpenBmpInput(PictureInput& input, const std::vector<uint8_t>& head, uint64_t fileSize) {
  if (!ParseBmp(head, fileSize, input.bmp, input.error)) return false;
  const BmpLayout& bmp = input.bmp;
  RasterLayout& l = input.layout;
  l.width = bmp.width;
  l.height = bmp.height;
  l.bits = bmp.bitsPerPixel;
  l.stride = bmp.stride;
  l.xDpi = bmp.xDpi;
  l.yDpi = bmp.yDpi;
  if (bmp.bitsPerPixel <= 8) {
    // The whole colour table, missing colours black, so that the picture's
    // table never holds colours the file did not give.
    l.palette = bmp.palette;
    l.palette.resize(size_t{1} << bmp.bitsPerPixel, PlatPaletteEntry{0, 0, 0, 0});
  }
  input.bottomUp = !bmp.topDown;
  if (l.width > kLargestPictSide || l.height > kLargestPictSide)
    return true;  // refused by the caller
  if (bmp.compression != BmpCompression::kNone) input.indices.assign(CodedRowPixels(input), 0);
  if (!InputSkip(input.stream, bmp.bitsOffset)) {
    input.error = "truncated: the file ends before its pixel data";
    return false;
  }
  return true;
}

bool ReadBmpRow(PictureInput& input, uint8_t* row) {
  if (input.bmp.compression != BmpCompression::kNone) return ReadRleRow(input, row);
  if (!InputRead(input.stream, row, input.layout.stride)) {
    input.error = input.stream.error.empty() ? "truncated: the pixel data ends early"
                                             : "cannot read: " + input.stream.error;
    return false;
  }
  return true;
}
