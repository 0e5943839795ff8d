// Prints what the header walk finds at a picture's QuickTime opcode and
// writes the opcode's compressed image to a file of its own: the stream a
// stand-alone decoder is timed on against the plug-in.
//
//   bench_quicktime_extract IN.pct [OUT]     fields on standard output
#include <cstdio>
#include <vector>

#include "pict/common/image_decoder.h"
#include "pict/decode/header_parse.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: bench_quicktime_extract IN.pct [OUT]\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (in == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<uint8_t> file;
  uint8_t chunk[65536];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) != 0;) {
    file.insert(file.end(), chunk, chunk + got);
  }
  std::fclose(in);
  if (file.size() > UINT32_MAX) return 1;

  uint8_t planes[768];
  PictPictureDesc picture{};
  picture.redPlane = planes;
  picture.greenPlane = planes + 256;
  picture.bluePlane = planes + 512;
  uint32_t headerLength = 0;
  PictHeaderInfo info{};
  PictParseHeader(file.data(), static_cast<uint32_t>(file.size()), &picture, &headerLength, &info);
  const PictQuickTimeImage& image = info.quickTimeImage;
  char codec[5];
  PictFourCCText(image.codec, codec);
  std::printf("reason: %s\n", to_string(info.reason));
  std::printf("frame: %d,%d,%d,%d\n", info.frame.top, info.frame.left, info.frame.bottom,
              info.frame.right);
  std::printf("opcode 0x%04X, data %u bytes, version %u\n", image.opcode, image.dataLength,
              image.version);
  std::printf("matrix: %d %d %d / %d %d %d / %d %d %d\n", image.matrix.a, image.matrix.b,
              image.matrix.u, image.matrix.c, image.matrix.d, image.matrix.v, image.matrix.tx,
              image.matrix.ty, image.matrix.w);
  std::printf("matte %u bytes, mask %u bytes, mode 0x%04X\n", image.matteSize, image.maskSize,
              image.mode);
  std::printf("image '%s' %ux%u, depth %u, %u x %u dpi (16.16), %u bytes at %u\n", codec,
              image.width, image.height, image.depth, image.hRes, image.vRes, image.imageLength,
              image.imageOffset);
  if (!info.quickTime || argc < 3) return info.quickTime ? 0 : 1;
  // The length word is at headerLength; the image's offsets count from it.
  const uint64_t start = static_cast<uint64_t>(headerLength) + image.imageOffset;
  if (start + image.imageLength > file.size()) return 1;
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr ||
      std::fwrite(file.data() + start, 1, image.imageLength, out) != image.imageLength ||
      std::fclose(out) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
