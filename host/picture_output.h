#pragma once
// A decoded picture written out in the format asked for, rows streaming in
// as the plug-in hands them over: blocks of the next rows from the top, each
// block a small bottom-up bitmap (its last row first), as the reader by name
// delivers them. Only one block and one converted row are held at a time.
#include <cstdint>
#include <string>
#include <vector>

#include "host/file_io.h"
#include "host/image_format.h"

struct OutputOptions {
  int pngLevel = 2;  // zlib's level, 0 to 9
};

struct PictureOutput {
  ImageFormat format = ImageFormat::kNone;  // never kPnm once begun: the kind it chose
  RasterLayout layout;
  OutputStream* stream = nullptr;
  bool seekable = false;  // the stream is a file (BMP needs one)
  uint32_t headerBytes = 0;
  uint32_t rowsDone = 0;
  std::vector<uint8_t> row;      // one converted row
  std::vector<uint8_t> blackOf;  // PBM: 1 where a palette index is dark
  void* png = nullptr;           // the PNG encoder, when writing one
  std::string error;             // what went wrong, for the user
};

// The netpbm kind that holds the picture best: PBM for black and white,
// PGM for greys, PPM for the rest.
ImageFormat NetpbmKindFor(const RasterLayout& layout);

// Bytes the finished file will have where they are known before the rows
// (BMP and netpbm), else 0.
uint64_t ExpectedOutputBytes(ImageFormat format, const RasterLayout& layout);

// Writes the headers. `seekable` says that the stream's descriptor is a
// file, which a BMP needs: its rows are stored bottom row first.
bool BeginPictureOutput(PictureOutput& output, ImageFormat format, const RasterLayout& layout,
                        OutputStream& stream, bool seekable, const OutputOptions& options);
// `rows` rows of the picture, the next from the top, as a bottom-up block
// of layout.stride bytes a row.
bool PutPictureRows(PictureOutput& output, const uint8_t* block, uint32_t rows);
// The same from a buffer the output may take for writing in the
// background: `block` then comes back as another buffer of its size.
bool PutPictureBlock(PictureOutput& output, std::vector<uint8_t>& block, uint32_t rows);
// After the last row: the end of the file, all of it written.
bool EndPictureOutput(PictureOutput& output);
// Gives back what the output holds; safe to call at any stage.
void ReleasePictureOutput(PictureOutput& output);
