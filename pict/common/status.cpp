#include "pict/common/status.h"

const char* to_string(PictStatus status) {
  switch (status) {
    case PictStatus::kSuccess:
      return "success";
    case PictStatus::kHeaderBufferTooSmall:
      return "I/O buffer too small for the picture header";
    case PictStatus::kMissingArgument:
      return "missing argument";
    case PictStatus::kDataFailure:
      return "bad or truncated picture data";
    case PictStatus::kNullBuffer:
      return "null buffer";
    case PictStatus::kZeroWidth:
      return "zero width";
    case PictStatus::kIoBufferTooSmall:
      return "I/O buffer too small";
    case PictStatus::kBadPaletteBuffer:
      return "palette buffer missing or too small";
    case PictStatus::kBadColourClass:
      return "unsupported colour class";
    case PictStatus::kNotVersion2:
      return "not a version-2 picture";
  }
  return "unknown status";
}
