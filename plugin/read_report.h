#pragma once
// The report word a reading entry leaves beside its 1 or 0
// (PlatSetReadReport, read by a host with HostReadReport): why the picture
// could not be read, and where it was found.
//
//   bits 0-15   the decoder's PictReason, 0 when nothing went wrong
//   bits 16-19  PictContainer + 1 of the picture found, 0 when none was
//
// The plug-in's entry table stays as it is: a host that wants to know more
// than 1 or 0 asks the platform right after the entry returns.
#include <cstdint>

#include "pict/common/reason.h"
#include "pict/decode/container.h"

constexpr uint32_t MakeReadReport(PictReason reason, bool found, PictContainer container) {
  return static_cast<uint32_t>(reason) |
         (found ? (static_cast<uint32_t>(container) + 1u) << 16 : 0u);
}

constexpr PictReason ReportReason(uint32_t report) {
  return static_cast<PictReason>(report & 0xFFFFu);
}

constexpr bool ReportFoundPicture(uint32_t report) {
  return ((report >> 16) & 0xFu) != 0;
}

constexpr PictContainer ReportContainer(uint32_t report) {
  return static_cast<PictContainer>(((report >> 16) & 0xFu) - 1u);
}

// "none", "preamble", "macbinary" or "applesingle"; "unknown" without a picture.
inline const char* ReportContainerName(uint32_t report) {
  if (!ReportFoundPicture(report)) return "unknown";
  switch (ReportContainer(report)) {
    case PictContainer::kNone:
      return "none";
    case PictContainer::kPreamble:
      return "preamble";
    case PictContainer::kMacBinary:
      return "macbinary";
    case PictContainer::kAppleSingle:
      return "applesingle";
  }
  return "unknown";
}
