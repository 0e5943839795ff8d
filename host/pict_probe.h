#pragma once
// What pctconv tells the user about a PICT file the plug-in refused: the
// entries answer only 1 or 0, so the reason comes from the report the
// plug-in leaves beside them (plugin/read_report.h, HostReadReport).
#include <cstdint>
#include <string>

enum class PictStage {
  kHeader,  // kelReadHeader (or kelGetImageInfo) failed
  kPixels,  // the header was read, the rows were not
};

// One line for the user on why `path` could not be read at `stage`, from
// the plug-in's `report` of the failing entry.
std::string DescribePictFailure(const std::string& path, PictStage stage, uint32_t report);

// Empty when `path` can be opened for reading, else why not.
std::string CannotOpenReason(const std::string& path);
