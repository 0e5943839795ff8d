#include "host/pict_probe.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "host/output_file.h"

namespace {

// A file starts with a 512-byte preamble, then the picture size (2 bytes) and
// frame (8 bytes); version 2 follows as opcode 0x0011 with the word 0x02FF,
// version 1 as the bytes 0x11 0x01.
constexpr long kVersionOffset = 512 + 2 + 8;
// Every picture ends with the end opcode 0x00FF.
constexpr uint8_t kEndOpcode[2] = {0x00, 0xFF};

struct PictLook {
  long long size = -1;
  uint8_t version[4] = {0, 0, 0, 0};
  bool versionRead = false;
  bool endsWithEndOpcode = false;
};

PictLook Look(const std::string& path) {
  PictLook look;
  look.size = FileSize(path);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return look;
  if (std::fseek(file, kVersionOffset, SEEK_SET) == 0) {
    look.versionRead = std::fread(look.version, 1, 4, file) == 4;
  }
  uint8_t end[2] = {0, 0};
  if (look.size >= 2 && std::fseek(file, -2, SEEK_END) == 0 && std::fread(end, 1, 2, file) == 2) {
    look.endsWithEndOpcode = end[0] == kEndOpcode[0] && end[1] == kEndOpcode[1];
  }
  std::fclose(file);
  return look;
}

}  // namespace

std::string CannotOpenReason(const std::string& path) {
  if (IsDirectory(path)) return "cannot open: it is a folder";
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "cannot open: " + SystemError();
  std::fclose(file);
  return "";
}

std::string DescribePictFailure(const std::string& path, PictStage stage) {
  const std::string unopenable = CannotOpenReason(path);
  if (!unopenable.empty()) return unopenable;
  const PictLook look = Look(path);
  if (!look.versionRead) {
    return "not a PICT version-2 picture (only " + std::to_string(look.size) + " bytes)";
  }
  const uint8_t* v = look.version;
  if (v[0] == 0x11 && v[1] == 0x01) return "a PICT version-1 picture: only version 2 is read";
  if (!(v[0] == 0x00 && v[1] == 0x11 && v[2] == 0x02 && v[3] == 0xFF)) {
    return "not a PICT version-2 picture";
  }
  if (!look.endsWithEndOpcode) {
    return stage == PictStage::kHeader ? "truncated: the picture ends before its pixel data"
                                       : "truncated: the pixel data ends early";
  }
  return stage == PictStage::kHeader
             ? "unsupported or damaged picture: no bitmap or pixel map the plug-in can read"
             : "damaged pixel data";
}
