#include "host/image_format.h"

#include <cctype>
#include <cstring>

namespace {

struct FormatWords {
  ImageFormat format;
  const char* name;
  const char* extension;
  const char* otherExtensions[3];
};

const FormatWords kFormats[] = {
    {ImageFormat::kPict, "pict", ".pct", {".pict", ".pic", nullptr}},
    {ImageFormat::kBmp, "bmp", ".bmp", {".dib", nullptr, nullptr}},
    {ImageFormat::kPng, "png", ".png", {nullptr, nullptr, nullptr}},
    {ImageFormat::kPnm, "pnm", ".pnm", {nullptr, nullptr, nullptr}},
    {ImageFormat::kPbm, "pbm", ".pbm", {nullptr, nullptr, nullptr}},
    {ImageFormat::kPgm, "pgm", ".pgm", {nullptr, nullptr, nullptr}},
    {ImageFormat::kPpm, "ppm", ".ppm", {nullptr, nullptr, nullptr}},
    {ImageFormat::kPam, "pam", ".pam", {nullptr, nullptr, nullptr}},
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

const char* FormatName(ImageFormat format) {
  for (const FormatWords& f : kFormats) {
    if (f.format == format) return f.name;
  }
  return "none";
}

const char* FormatExtension(ImageFormat format) {
  for (const FormatWords& f : kFormats) {
    if (f.format == format) return f.extension;
  }
  return "";
}

ImageFormat FormatNamed(const std::string& word) {
  const std::string lower = Lower(word);
  for (const FormatWords& f : kFormats) {
    if (lower == f.name) return f.format;
  }
  if (lower == "pct") return ImageFormat::kPict;
  return ImageFormat::kNone;
}

ImageFormat FormatOfPath(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return ImageFormat::kNone;
  }
  const std::string extension = Lower(path.substr(dot));
  for (const FormatWords& f : kFormats) {
    if (extension == f.extension) return f.format;
    for (const char* other : f.otherExtensions) {
      if (other != nullptr && extension == other) return f.format;
    }
  }
  return ImageFormat::kNone;
}

ImageFormat FormatOfContent(const uint8_t* bytes, size_t count) {
  static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (count >= 8 && std::memcmp(bytes, kPngSignature, 8) == 0) return ImageFormat::kPng;
  if (count >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return ImageFormat::kBmp;
  if (count >= 2 && bytes[0] == 'P') {
    switch (bytes[1]) {
      case '1':
      case '4':
        return ImageFormat::kPbm;
      case '2':
      case '5':
        return ImageFormat::kPgm;
      case '3':
      case '6':
        return ImageFormat::kPpm;
      case '7':
        return ImageFormat::kPam;
      default:
        break;
    }
  }
  // A PICT file starts with a 512-byte preamble of anything; version 2
  // follows the size and frame as 0x0011 0x02FF, version 1 as 0x11 0x01.
  if (count >= 526 &&
      ((bytes[522] == 0x00 && bytes[523] == 0x11 && bytes[524] == 0x02 && bytes[525] == 0xFF) ||
       (bytes[522] == 0x11 && bytes[523] == 0x01))) {
    return ImageFormat::kPict;
  }
  return ImageFormat::kNone;
}

bool FormatAvailable(ImageFormat format) {
#if defined(PCTCONV_HAVE_PNG)
  return format != ImageFormat::kNone;
#else
  return format != ImageFormat::kNone && format != ImageFormat::kPng;
#endif
}

uint64_t DibRowStride(uint64_t width, uint32_t bitsPerPixel) {
  return (width * bitsPerPixel + 31) / 32 * 4;
}

bool PaletteIsGrey(const std::vector<PlatPaletteEntry>& palette) {
  for (const PlatPaletteEntry& e : palette) {
    if (e.red != e.green || e.green != e.blue) return false;
  }
  return !palette.empty();
}

bool PaletteIsBlackAndWhite(const std::vector<PlatPaletteEntry>& palette) {
  for (const PlatPaletteEntry& e : palette) {
    if (!PaletteIsGrey({e}) || (e.red != 0 && e.red != 255)) return false;
  }
  return !palette.empty();
}

uint8_t GreyOf(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<uint8_t>((299u * red + 587u * green + 114u * blue + 500u) / 1000u);
}
