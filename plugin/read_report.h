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
#include <string>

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

// The words for the user on the reason of `report`, with `detail` (the
// word left beside it, HostReadDetail) where it names what was refused: a
// QuickTime image's codec by its four characters, those outside printable
// ASCII shown as '?'.
// The detail word kelGetImageInfo leaves when it answers 1: the top bit
// set, the picture's horizontal resolution in dots per inch in bits 16-30
// and the vertical one in bits 0-15; 0 when either does not fit. The reader
// by name has no other way to give it, and a host would otherwise read the
// header by handle too, walking the whole picture once more.
constexpr uint32_t MakeResolutionDetail(uint32_t xDpi, uint32_t yDpi) {
  return xDpi > 0x7FFFu || yDpi > 0xFFFFu ? 0u : 0x80000000u | xDpi << 16 | yDpi;
}

constexpr bool ResolutionDetailGiven(uint32_t detail) {
  return (detail & 0x80000000u) != 0;
}
constexpr uint32_t ResolutionDetailX(uint32_t detail) {
  return (detail >> 16) & 0x7FFFu;
}
constexpr uint32_t ResolutionDetailY(uint32_t detail) {
  return detail & 0xFFFFu;
}

inline std::string ReportReasonText(uint32_t report, uint32_t detail) {
  const PictReason reason = ReportReason(report);
  if (reason != PictReason::kQuickTimeCodec || detail == 0) return to_string(reason);
  std::string code;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<unsigned char>(detail >> shift);
    code += c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '?';
  }
  return "QuickTime-compressed ('" + code + "') picture: not supported";
}
