#include "host/picture_output.h"

#include <cstring>

#include "host/bmp_format.h"
#include "host/png_output.h"

namespace {

bool StreamFailed(PictureOutput& output) {
  output.error = output.stream->error;
  return false;
}

bool PutText(PictureOutput& output, const std::string& text) {
  return StreamWrite(*output.stream, text.data(), text.size()) || StreamFailed(output);
}

std::string Size(const RasterLayout& l) {
  return std::to_string(l.width) + " " + std::to_string(l.height);
}

std::string NetpbmHeader(ImageFormat format, const RasterLayout& layout) {
  switch (format) {
    case ImageFormat::kPbm:
      return "P4\n" + Size(layout) + "\n";
    case ImageFormat::kPgm:
      return "P5\n" + Size(layout) + "\n255\n";
    case ImageFormat::kPpm:
      return "P6\n" + Size(layout) + "\n255\n";
    default:
      break;
  }
  // PAM: its tuple type keeps what the picture is.
  const bool indexed = layout.bits <= 8;
  const char* type = "RGB";
  uint32_t depth = 3;
  uint32_t maxval = 255;
  if (indexed && layout.bits == 1 && PaletteIsBlackAndWhite(layout.palette)) {
    type = "BLACKANDWHITE";
    depth = 1;
    maxval = 1;
  } else if (indexed && PaletteIsGrey(layout.palette)) {
    type = "GRAYSCALE";
    depth = 1;
  }
  return "P7\nWIDTH " + std::to_string(layout.width) + "\nHEIGHT " + std::to_string(layout.height) +
         "\nDEPTH " + std::to_string(depth) + "\nMAXVAL " + std::to_string(maxval) + "\nTUPLTYPE " +
         type + "\nENDHDR\n";
}

uint32_t PamDepth(const RasterLayout& layout) {
  const bool indexed = layout.bits <= 8;
  if (indexed && (PaletteIsGrey(layout.palette))) return 1;
  return 3;
}

uint64_t NetpbmRowBytes(ImageFormat format, const RasterLayout& layout) {
  switch (format) {
    case ImageFormat::kPbm:
      return (uint64_t{layout.width} + 7) / 8;
    case ImageFormat::kPgm:
      return layout.width;
    case ImageFormat::kPpm:
      return uint64_t{layout.width} * 3;
    default:
      return uint64_t{layout.width} * PamDepth(layout);
  }
}

PlatPaletteEntry ColourAt(const RasterLayout& layout, const uint8_t* row, uint32_t x) {
  if (layout.bits == 24) return PlatPaletteEntry{row[3 * x + 2], row[3 * x + 1], row[3 * x], 0};
  const uint32_t index = IndexAt(row, layout.bits, x);
  // Indices past the colour table are black, as in the BMP the plug-in's
  // hosts are given.
  return index < layout.palette.size() ? layout.palette[index] : PlatPaletteEntry{0, 0, 0, 0};
}

void ConvertNetpbmRow(PictureOutput& output, const uint8_t* in) {
  const RasterLayout& l = output.layout;
  uint8_t* out = output.row.data();
  switch (output.format) {
    case ImageFormat::kPbm: {
      std::memset(out, 0, output.row.size());
      for (uint32_t x = 0; x < l.width; ++x) {
        bool black = false;
        if (l.bits <= 8) {
          const uint32_t index = IndexAt(in, l.bits, x);
          black = index >= output.blackOf.size() || output.blackOf[index] != 0;
        } else {
          black = GreyOf(in[3 * x + 2], in[3 * x + 1], in[3 * x]) < 128;
        }
        if (black) out[x >> 3] = static_cast<uint8_t>(out[x >> 3] | (0x80u >> (x & 7)));
      }
      return;
    }
    case ImageFormat::kPgm:
      for (uint32_t x = 0; x < l.width; ++x) {
        const PlatPaletteEntry c = ColourAt(l, in, x);
        out[x] = GreyOf(c.red, c.green, c.blue);
      }
      return;
    default:
      break;
  }
  if (output.format == ImageFormat::kPam && PamDepth(l) == 1) {
    const bool bilevel = l.bits == 1 && PaletteIsBlackAndWhite(l.palette);
    for (uint32_t x = 0; x < l.width; ++x) {
      const PlatPaletteEntry c = ColourAt(l, in, x);
      out[x] = bilevel ? static_cast<uint8_t>(c.red != 0) : c.red;
    }
    return;
  }
  if (l.bits == 24) {
    for (uint32_t x = 0; x < l.width; ++x) {
      out[3 * x] = in[3 * x + 2];
      out[3 * x + 1] = in[3 * x + 1];
      out[3 * x + 2] = in[3 * x];
    }
    return;
  }
  for (uint32_t x = 0; x < l.width; ++x) {
    const PlatPaletteEntry c = ColourAt(l, in, x);
    out[3 * x] = c.red;
    out[3 * x + 1] = c.green;
    out[3 * x + 2] = c.blue;
  }
}

}  // namespace

ImageFormat NetpbmKindFor(const RasterLayout& layout) {
  if (layout.bits == 1 && PaletteIsBlackAndWhite(layout.palette)) return ImageFormat::kPbm;
  if (layout.bits <= 8 && PaletteIsGrey(layout.palette)) return ImageFormat::kPgm;
  return ImageFormat::kPpm;
}

uint64_t ExpectedOutputBytes(ImageFormat format, const RasterLayout& layout) {
  if (format == ImageFormat::kPnm) format = NetpbmKindFor(layout);
  switch (format) {
    case ImageFormat::kBmp:
      return BmpHeaderBytes(layout.width, layout.height, layout.bits, 0, 0, layout.palette).size() +
             uint64_t{layout.stride} * layout.height;
    case ImageFormat::kPbm:
    case ImageFormat::kPgm:
    case ImageFormat::kPpm:
    case ImageFormat::kPam:
      return NetpbmHeader(format, layout).size() + NetpbmRowBytes(format, layout) * layout.height;
    default:
      return 0;
  }
}

bool BeginPictureOutput(PictureOutput& output, ImageFormat format, const RasterLayout& layout,
                        OutputStream& stream, bool seekable, const OutputOptions& options) {
  output = PictureOutput{};
  output.layout = layout;
  output.stream = &stream;
  output.seekable = seekable;
  output.format = format == ImageFormat::kPnm ? NetpbmKindFor(layout) : format;
  switch (output.format) {
    case ImageFormat::kBmp: {
      if (!seekable) {
        output.error = "a BMP cannot go to a pipe: its rows are stored bottom row first";
        return false;
      }
      const std::vector<uint8_t> header = BmpHeaderBytes(layout.width, layout.height, layout.bits,
                                                         layout.xDpi, layout.yDpi, layout.palette);
      output.headerBytes = static_cast<uint32_t>(header.size());
      if (!WriteAllAt(stream.fd, 0, header.data(), header.size(), output.error)) return false;
      return true;
    }
    case ImageFormat::kPng:
#if defined(PCTCONV_HAVE_PNG)
      return BeginPngOutput(output, options.pngLevel);
#else
      (void)options;
      output.error = "PNG is not available in this build";
      return false;
#endif
    case ImageFormat::kPbm:
    case ImageFormat::kPgm:
    case ImageFormat::kPpm:
    case ImageFormat::kPam: {
      output.row.resize(static_cast<size_t>(NetpbmRowBytes(output.format, layout)));
      if (output.format == ImageFormat::kPbm && layout.bits <= 8) {
        output.blackOf.resize(layout.palette.size());
        for (size_t i = 0; i < layout.palette.size(); ++i) {
          const PlatPaletteEntry& c = layout.palette[i];
          output.blackOf[i] = GreyOf(c.red, c.green, c.blue) < 128 ? 1 : 0;
        }
      }
      return PutText(output, NetpbmHeader(output.format, layout));
    }
    default:
      output.error = "no format to write";
      return false;
  }
}

bool PutPictureRows(PictureOutput& output, const uint8_t* block, uint32_t rows) {
  const RasterLayout& l = output.layout;
  if (rows > l.height - output.rowsDone) {
    output.error = "more rows than the picture has";
    return false;
  }
  if (output.format == ImageFormat::kBmp) {
    // The block is bottom-up like the file: it goes in one write below the
    // rows already there.
    const uint64_t offset =
        output.headerBytes + uint64_t{l.stride} * (l.height - output.rowsDone - rows);
    if (!WriteAllAt(output.stream->fd, offset, block, size_t{rows} * l.stride, output.error)) {
      return false;
    }
    output.rowsDone += rows;
    return true;
  }
  for (uint32_t i = rows; i-- > 0;) {
    const uint8_t* in = block + size_t{i} * l.stride;
    if (output.format == ImageFormat::kPng) {
#if defined(PCTCONV_HAVE_PNG)
      if (!PutPngRow(output, in)) return false;
#endif
    } else {
      ConvertNetpbmRow(output, in);
      if (!StreamWrite(*output.stream, output.row.data(), output.row.size())) {
        return StreamFailed(output);
      }
    }
    ++output.rowsDone;
  }
  return true;
}

bool PutPictureBlock(PictureOutput& output, std::vector<uint8_t>& block, uint32_t rows) {
  const RasterLayout& l = output.layout;
  if (output.format != ImageFormat::kBmp || rows > l.height - output.rowsDone) {
    return PutPictureRows(output, block.data(), rows);
  }
  const uint64_t offset =
      output.headerBytes + uint64_t{l.stride} * (l.height - output.rowsDone - rows);
  if (!StreamWriteBlockAt(*output.stream, offset, block, size_t{rows} * l.stride)) {
    return StreamFailed(output);
  }
  output.rowsDone += rows;
  return true;
}

bool EndPictureOutput(PictureOutput& output) {
  if (output.rowsDone != output.layout.height) {
    output.error = "the picture ended early";
    return false;
  }
#if defined(PCTCONV_HAVE_PNG)
  if (output.format == ImageFormat::kPng && !EndPngOutput(output)) return false;
#endif
  return StreamFinish(*output.stream) || StreamFailed(output);
}

void ReleasePictureOutput(PictureOutput& output) {
  // A writer still running is stopped; what it had queued is dropped.
  if (output.stream != nullptr) output.stream->writer.reset();
#if defined(PCTCONV_HAVE_PNG)
  ReleasePngOutput(output);
#endif
  output.row.clear();
  output.row.shrink_to_fit();
}
