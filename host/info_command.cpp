// pctconv info: what kelReadHeader says about each picture.
#include <cstdio>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/json_text.h"
#include "host/pict_probe.h"
#include "platform/host_platform.h"
#include "plugin/read_report.h"

namespace {

const char* const kInfoEntries[] = {"kelReadHeader", "kelReadPalette", nullptr};

const char* TypeName(int16_t typeCode) {
  switch (typeCode) {
    case KEL_TYPE_BILEVEL:
      return "bilevel";
    case KEL_TYPE_DIRECT24:
      return "direct-24";
    case KEL_TYPE_INDEXED4:
      return "indexed-4";
    case KEL_TYPE_INDEXED8:
      return "indexed-8";
    default:
      return "unknown";
  }
}

struct PictureInfo {
  ImageHeader header{};
  uint32_t paletteSize = 0;
  uint32_t report = 0;  // the plug-in's report of the header read
};

bool ReadInfo(const PluginLibrary& plugin, const std::string& path, PictureInfo& info,
              std::string& error) {
  const std::string unopenable = CannotOpenReason(path);
  if (!unopenable.empty()) {
    error = unopenable;
    return false;
  }
  const PlatFile file = HostOpenFile(path.c_str());
  if (file == kPlatNoFile) {
    error = "cannot open";
    return false;
  }
  info = PictureInfo{};
  const bool read = plugin.entries.kelReadHeader(file, &info.header, 1) == 1;
  info.report = HostReadReport();
  if (read) {
    if (info.header.palette != nullptr) {
      info.paletteSize = HostPaletteEntryCount(info.header.palette);
      HostDeletePalette(info.header.palette);
      info.header.palette = nullptr;
    }
    // The header read keeps the decoder's buffers for a pixel read that will
    // not come; this entry gives them back.
    plugin.entries.kelReadPalette(file);
  }
  HostCloseFile(file);
  if (!read) error = DescribePictFailure(path, PictStage::kHeader, info.report);
  return read;
}

}  // namespace

int RunInfo(const PluginLibrary& plugin, const CommandLine& line) {
  if (const char* missing = MissingEntry(plugin, kInfoEntries)) {
    ReportFailure(plugin.file, std::string("the plug-in has no entry ") + missing);
    std::fputs(TakeMessages().c_str(), stderr);
    return 1;
  }
  int status = 0;
  if (line.json) std::printf("[\n");
  for (size_t i = 0; i < line.inputs.size(); ++i) {
    const std::string& path = line.inputs[i];
    PictureInfo info;
    std::string error;
    const bool read = ReadInfo(plugin, path, info, error);
    if (!read) {
      ReportFailure(path, error);
      std::fputs(TakeMessages().c_str(), stderr);
      status = 1;
    }
    const ImageHeader& h = info.header;
    const char* separator = i + 1 < line.inputs.size() ? "," : "";
    if (line.json && read) {
      std::printf(
          "  {\"file\": %s, \"type\": \"%s\", \"typeCode\": %d, \"width\": %d, \"height\": %d, "
          "\"bitsPerPixel\": %d, \"xResolution\": %u, \"yResolution\": %u, \"rowStride\": %d, "
          "\"paletteSize\": %u, \"container\": \"%s\"}%s\n",
          JsonString(path).c_str(), TypeName(h.typeCode), h.typeCode, h.width, h.height,
          h.bitsPerPixel, h.xResolution, h.yResolution, h.rowStride, info.paletteSize,
          ReportContainerName(info.report), separator);
    } else if (line.json) {
      std::printf("  {\"file\": %s, \"error\": %s}%s\n", JsonString(path).c_str(),
                  JsonString(error).c_str(), separator);
    } else if (read) {
      std::printf(
          "%s: type=%s width=%d height=%d bits=%d resolution=%ux%u stride=%d palette=%u "
          "container=%s\n",
          path.c_str(), TypeName(h.typeCode), h.width, h.height, h.bitsPerPixel, h.xResolution,
          h.yResolution, h.rowStride, info.paletteSize, ReportContainerName(info.report));
    }
    std::fflush(stdout);
  }
  if (line.json) std::printf("]\n");
  return status;
}
