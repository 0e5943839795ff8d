#include "host/png_output.h"

#include <spng.h>

#include <cstring>

#include "host/bmp_format.h"

namespace {

spng_ctx* Encoder(PictureOutput& output) {
  return static_cast<spng_ctx*>(output.png);
}

int WriteToStream(spng_ctx*, void* user, void* bytes, size_t length) {
  auto* output = static_cast<PictureOutput*>(user);
  return StreamWrite(*output->stream, bytes, length) ? 0 : SPNG_IO_ERROR;
}

bool Refused(PictureOutput& output, int code) {
  if (output.stream->failed) {
    output.error = output.stream->error;
  } else {
    output.error = std::string("the PNG encoder failed: ") + spng_strerror(code);
  }
  return false;
}

}  // namespace

bool BeginPngOutput(PictureOutput& output, int level) {
  const RasterLayout& l = output.layout;
  spng_ctx* png = spng_ctx_new(SPNG_CTX_ENCODER);
  if (png == nullptr) {
    output.error = "not enough memory for the PNG encoder";
    return false;
  }
  output.png = png;
  const bool indexed = l.bits <= 8;
  spng_ihdr ihdr{};
  ihdr.width = l.width;
  ihdr.height = l.height;
  ihdr.bit_depth = static_cast<uint8_t>(indexed ? l.bits : 8);
  ihdr.color_type = indexed ? SPNG_COLOR_TYPE_INDEXED : SPNG_COLOR_TYPE_TRUECOLOR;
  int code = spng_set_png_stream(png, &WriteToStream, &output);
  if (code == 0) code = spng_set_option(png, SPNG_IMG_COMPRESSION_LEVEL, level);
  // The fast levels: zlib's run-length strategy (runs of a flat picture, and
  // the residues of a photo after the Average filter, which it almost always
  // picks there, compress nearly as well as by string matching, several
  // times faster). Palette indices are not filtered: their differences
  // mean nothing and only spoil the runs. Above: zlib's filtered-data
  // strategy, every filter tried for each row, and its largest memory at 9.
  const bool fast = level >= 1 && level <= 3;
  if (code == 0 && fast) code = spng_set_option(png, SPNG_IMG_COMPRESSION_STRATEGY, 3);  // Z_RLE
  if (code == 0 && !fast && level > 0 && !indexed) {
    code = spng_set_option(png, SPNG_IMG_COMPRESSION_STRATEGY, 1);  // Z_FILTERED
  }
  if (code == 0 && level == 9) code = spng_set_option(png, SPNG_IMG_MEM_LEVEL, 9);
  if (code == 0) {
    code = spng_set_option(png, SPNG_FILTER_CHOICE,
                           indexed ? SPNG_FILTER_CHOICE_NONE
                           : fast  ? SPNG_FILTER_CHOICE_AVG
                                   : SPNG_FILTER_CHOICE_ALL);
  }
  if (code == 0) code = spng_set_ihdr(png, &ihdr);
  if (code == 0 && indexed) {
    // Every index the rows can hold has a colour (black past the picture's
    // table, as in the BMP), so that no reader meets an index out of range.
    spng_plte plte{};
    plte.n_entries = 1u << l.bits;
    for (uint32_t i = 0; i < plte.n_entries && i < l.palette.size(); ++i) {
      plte.entries[i].red = l.palette[i].red;
      plte.entries[i].green = l.palette[i].green;
      plte.entries[i].blue = l.palette[i].blue;
    }
    code = spng_set_plte(png, &plte);
  }
  if (code == 0 && l.xDpi != 0 && l.yDpi != 0) {
    spng_phys phys{};
    phys.ppu_x = static_cast<uint32_t>(PixelsPerMetre(l.xDpi));
    phys.ppu_y = static_cast<uint32_t>(PixelsPerMetre(l.yDpi));
    phys.unit_specifier = 1;  // metre
    code = spng_set_phys(png, &phys);
  }
  if (code == 0) {
    code = spng_encode_image(png, nullptr, 0, SPNG_FMT_PNG,
                             SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
  }
  if (code != 0) return Refused(output, code);
  output.row.resize(indexed ? (size_t{l.width} * l.bits + 7) / 8 : size_t{l.width} * 3);
  return true;
}

bool PutPngRow(PictureOutput& output, const uint8_t* dibRow) {
  const RasterLayout& l = output.layout;
  uint8_t* out = output.row.data();
  if (l.bits <= 8) {
    // Indices pack into bytes the same way, first pixel in the high bits.
    std::memcpy(out, dibRow, output.row.size());
  } else {
    for (uint32_t x = 0; x < l.width; ++x) {
      out[3 * x] = dibRow[3 * x + 2];
      out[3 * x + 1] = dibRow[3 * x + 1];
      out[3 * x + 2] = dibRow[3 * x];
    }
  }
  const int code = spng_encode_row(Encoder(output), out, output.row.size());
  // The last row answers that the image is complete.
  if (code != 0 && code != SPNG_EOI) return Refused(output, code);
  return true;
}

bool EndPngOutput(PictureOutput& output) {
  // SPNG_ENCODE_FINALIZE wrote the end with the last row; what is left is in
  // the stream's buffer.
  if (output.stream->failed) {
    output.error = output.stream->error;
    return false;
  }
  return true;
}

void ReleasePngOutput(PictureOutput& output) {
  if (output.png != nullptr) spng_ctx_free(Encoder(output));
  output.png = nullptr;
}
