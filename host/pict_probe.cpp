#include "host/pict_probe.h"

#include <cstdio>

#include "host/output_file.h"
#include "pict/common/reason.h"
#include "platform/host_platform.h"
#include "plugin/read_report.h"

std::string CannotOpenReason(const std::string& path) {
  if (IsDirectory(path)) return "cannot open: it is a folder";
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "cannot open: " + SystemError();
  std::fclose(file);
  return "";
}

std::string DescribePictFailure(const std::string& path, PictStage stage, uint32_t report) {
  const std::string unopenable = CannotOpenReason(path);
  if (!unopenable.empty()) return unopenable;
  const PictReason reason = ReportReason(report);
  if (reason != PictReason::kNone) return ReportReasonText(report, HostReadDetail());
  // No reason from the decoder: memory or the host's storage failed.
  return stage == PictStage::kHeader ? "cannot read the picture" : "cannot read the pixel data";
}
