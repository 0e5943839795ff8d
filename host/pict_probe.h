#pragma once
// What pctconv can tell by itself about a PICT file the plug-in refused: the
// entries answer only 1 or 0, so the message for the user comes from a look
// at the file's first bytes and its end.
#include <string>

enum class PictStage {
  kHeader,  // kelReadHeader (or kelGetImageInfo) failed
  kPixels,  // the header was read, the rows were not
};

// One line for the user on why `path` could not be read at `stage`.
std::string DescribePictFailure(const std::string& path, PictStage stage);

// Empty when `path` can be opened for reading, else why not.
std::string CannotOpenReason(const std::string& path);
