#include "host/png_output.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/bmp_format.h"

namespace {

// libspng writes the image data as IDAT chunks of 8 KiB each. The writer
// reads the chunks back as they pass and joins the IDAT data into chunks of
// up to kJoinedIdatBytes: 12 bytes of framing a quarter megabyte rather than
// every 8 KiB, about 0.15 % of a photo's file. Other chunks pass unchanged.
constexpr size_t kJoinedIdatBytes = 256 * 1024;
constexpr size_t kSignatureBytes = 8;

enum class ChunkPart { kSignature, kHeader, kData, kCrc };

struct PngWriter {
  spng_ctx* encoder = nullptr;
  PictureOutput* output = nullptr;
  ChunkPart part = ChunkPart::kSignature;
  uint8_t header[8] = {};
  size_t gathered = 0;  // bytes of the signature, header or CRC so far
  uint32_t dataLeft = 0;
  bool idat = false;
  std::vector<uint8_t> joined;  // IDAT data not yet written
};

PngWriter& Writer(PictureOutput& output) {
  return *static_cast<PngWriter*>(output.png);
}

void PutBE32(uint32_t value, uint8_t* out) {
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
  out[2] = static_cast<uint8_t>(value >> 8);
  out[3] = static_cast<uint8_t>(value);
}

bool FlushJoined(PngWriter& w) {
  if (w.joined.empty()) return true;
  uint8_t head[8];
  PutBE32(static_cast<uint32_t>(w.joined.size()), head);
  std::memcpy(head + 4, "IDAT", 4);
  uLong crc = crc32(0L, head + 4, 4);
  crc = crc32(crc, w.joined.data(), static_cast<uInt>(w.joined.size()));
  uint8_t tail[4];
  PutBE32(static_cast<uint32_t>(crc), tail);
  const bool ok = StreamWrite(*w.output->stream, head, sizeof head) &&
                  StreamWrite(*w.output->stream, w.joined.data(), w.joined.size()) &&
                  StreamWrite(*w.output->stream, tail, sizeof tail);
  w.joined.clear();
  return ok;
}

// Takes the encoder's bytes however they are cut, one chunk part at a time.
bool PassBytes(PngWriter& w, const uint8_t* bytes, size_t length) {
  OutputStream& stream = *w.output->stream;
  while (length != 0) {
    switch (w.part) {
      case ChunkPart::kSignature: {
        const size_t n = std::min(length, kSignatureBytes - w.gathered);
        if (!StreamWrite(stream, bytes, n)) return false;
        w.gathered += n;
        bytes += n;
        length -= n;
        if (w.gathered == kSignatureBytes) {
          w.part = ChunkPart::kHeader;
          w.gathered = 0;
        }
        break;
      }
      case ChunkPart::kHeader: {
        const size_t n = std::min(length, sizeof w.header - w.gathered);
        std::memcpy(w.header + w.gathered, bytes, n);
        w.gathered += n;
        bytes += n;
        length -= n;
        if (w.gathered < sizeof w.header) break;
        w.gathered = 0;
        w.dataLeft = static_cast<uint32_t>(w.header[0]) << 24 |
                     static_cast<uint32_t>(w.header[1]) << 16 |
                     static_cast<uint32_t>(w.header[2]) << 8 | w.header[3];
        w.idat = std::memcmp(w.header + 4, "IDAT", 4) == 0;
        // The joined data goes before any other chunk, IEND last of all.
        if (!w.idat && (!FlushJoined(w) || !StreamWrite(stream, w.header, sizeof w.header))) {
          return false;
        }
        w.part = w.dataLeft != 0 ? ChunkPart::kData : ChunkPart::kCrc;
        break;
      }
      case ChunkPart::kData: {
        size_t n = std::min<size_t>(length, w.dataLeft);
        if (w.idat) {
          n = std::min(n, kJoinedIdatBytes - w.joined.size());
          w.joined.insert(w.joined.end(), bytes, bytes + n);
          if (w.joined.size() == kJoinedIdatBytes && !FlushJoined(w)) return false;
        } else if (!StreamWrite(stream, bytes, n)) {
          return false;
        }
        w.dataLeft -= static_cast<uint32_t>(n);
        bytes += n;
        length -= n;
        if (w.dataLeft == 0) w.part = ChunkPart::kCrc;
        break;
      }
      case ChunkPart::kCrc: {
        // An IDAT's own CRC goes with its framing; the joined chunk has one.
        const size_t n = std::min(length, size_t{4} - w.gathered);
        if (!w.idat && !StreamWrite(stream, bytes, n)) return false;
        w.gathered += n;
        bytes += n;
        length -= n;
        if (w.gathered == 4) {
          w.part = ChunkPart::kHeader;
          w.gathered = 0;
        }
        break;
      }
    }
  }
  return true;
}

spng_ctx* Encoder(PictureOutput& output) {
  return Writer(output).encoder;
}

int WriteToStream(spng_ctx*, void* user, void* bytes, size_t length) {
  auto* writer = static_cast<PngWriter*>(user);
  return PassBytes(*writer, static_cast<const uint8_t*>(bytes), length) ? 0 : SPNG_IO_ERROR;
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
  auto* writer = new PngWriter;
  writer->output = &output;
  writer->joined.reserve(kJoinedIdatBytes);
  output.png = writer;
  spng_ctx* png = spng_ctx_new(SPNG_CTX_ENCODER);
  if (png == nullptr) {
    output.error = "not enough memory for the PNG encoder";
    return false;
  }
  writer->encoder = png;
  const bool indexed = l.bits <= 8;
  spng_ihdr ihdr{};
  ihdr.width = l.width;
  ihdr.height = l.height;
  ihdr.bit_depth = static_cast<uint8_t>(indexed ? l.bits : 8);
  ihdr.color_type = indexed ? SPNG_COLOR_TYPE_INDEXED : SPNG_COLOR_TYPE_TRUECOLOR;
  int code = spng_set_png_stream(png, &WriteToStream, writer);
  if (code == 0) code = spng_set_option(png, SPNG_IMG_COMPRESSION_LEVEL, level);
  // The fast levels: zlib's run-length strategy (runs of a flat picture, and
  // the residues of a photo after the Average filter, which it almost always
  // picks there, compress nearly as well as by string matching, several
  // times faster). Palette indices are not filtered: their differences
  // mean nothing and only spoil the runs. Above: zlib's filtered-data
  // strategy, every filter tried for each row of a direct picture, and its
  // largest memory at 9. The filtered-data strategy suits indices too: on
  // dithered rows it beats plain string matching by some 7 % (and the fast
  // levels' run-length coding, which plain matching does not), on drawings
  // it costs well under 1 %.
  const bool fast = level >= 1 && level <= 3;
  if (code == 0 && fast) code = spng_set_option(png, SPNG_IMG_COMPRESSION_STRATEGY, 3);  // Z_RLE
  if (code == 0 && !fast && level > 0) {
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
  const PngWriter& w = Writer(output);
  if (!w.joined.empty() || w.part != ChunkPart::kHeader || w.gathered != 0) {
    output.error = "the PNG encoder stopped inside a chunk";
    return false;
  }
  return true;
}

void ReleasePngOutput(PictureOutput& output) {
  if (output.png != nullptr) {
    PngWriter* writer = &Writer(output);
    if (writer->encoder != nullptr) spng_ctx_free(writer->encoder);
    delete writer;
  }
  output.png = nullptr;
}
