#include "host/picture_input.h"

#include <cstring>

namespace {

// Enough of the start of a file to tell its format and read a BMP's headers.
constexpr size_t kHeadBytes = kBmpHeadBytes;

std::string Side(uint32_t width, uint32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

bool OpenPictureInput(const std::string& path, PictureInput& input) {
  input = PictureInput{};
  std::string why;
  input.fd = OpenForReading(path, why);
  if (input.fd == kNoDescriptor) {
    input.error = "cannot open: " + why;
    return false;
  }
  std::vector<uint8_t> head(kHeadBytes);
  size_t have = 0;
  while (have < head.size()) {
    const long long n = ReadSome(input.fd, head.data() + have, head.size() - have, why);
    if (n < 0) {
      input.error = "cannot read: " + why;
      return false;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  head.resize(have);
  if (!RewindDescriptor(input.fd)) {
    input.error = "cannot read: the file cannot be read from its start again";
    return false;
  }
  BeginInput(input.stream, input.fd);
  input.format = FormatOfContent(head.data(), head.size());
  bool opened = false;
  switch (input.format) {
    case ImageFormat::kBmp:
      opened = OpenBmpInput(input, head, static_cast<uint64_t>(FileSize(path)));
      break;
    case ImageFormat::kPng:
#if defined(PCTCONV_HAVE_PNG)
      opened = OpenPngInput(input);
#else
      input.error = "a PNG file: this build reads BMP and netpbm files only";
#endif
      break;
    case ImageFormat::kPbm:
    case ImageFormat::kPgm:
    case ImageFormat::kPpm:
    case ImageFormat::kPam:
      opened = OpenNetpbmInput(input);
      break;
    case ImageFormat::kPict:
      input.error = "already a PICT picture";
      break;
    default:
      input.error =
          have == 0 ? "an empty file: no picture to encode" : "not a BMP, PNG or netpbm file";
      break;
  }
  if (!opened) return false;
  const RasterLayout& l = input.layout;
  if (l.width > kLargestPictSide || l.height > kLargestPictSide) {
    input.error = "too large for a PICT picture: " + Side(l.width, l.height) + " (at most " +
                  std::to_string(kLargestPictSide) + " pixels a side)";
    return false;
  }
  return true;
}

bool ReadPictureRow(PictureInput& input, uint8_t* row) {
  if (input.rowsRead >= input.layout.height) {
    input.error = "more rows asked for than the picture has";
    return false;
  }
  std::memset(row, 0, input.layout.stride);
  bool read = false;
  switch (input.format) {
    case ImageFormat::kBmp:
      read = ReadBmpRow(input, row);
      break;
    case ImageFormat::kPng:
#if defined(PCTCONV_HAVE_PNG)
      read = ReadPngRow(input, row);
#endif
      break;
    default:
      read = ReadNetpbmRow(input, row);
      break;
  }
  if (read) ++input.rowsRead;
  return read;
}

void ClosePictureInput(PictureInput& input) {
#if defined(PCTCONV_HAVE_PNG)
  ClosePngInput(input);
#endif
  CloseDescriptor(input.fd);
  input.fd = kNoDescriptor;
}
