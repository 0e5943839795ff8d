#include "loaders/common/loader_error.h"

const char* LoaderErrorText(LoaderError error) {
  switch (error) {
    case LoaderError::kNone:
      return "no error";
    case LoaderError::kCannotOpen:
      return "the file cannot be opened";
    case LoaderError::kNotAPicture:
      return "not a PICT picture, or a kind of PICT picture that cannot be read";
    case LoaderError::kTooLarge:
      return "the picture is too large";
    case LoaderError::kNoMemory:
      return "not enough memory for the picture";
    case LoaderError::kDamagedRows:
      return "the picture's pixel data is damaged or cut short";
    case LoaderError::kStopped:
      return "the reading was stopped";
    case LoaderError::kCannotWrite:
      return "the picture cannot be written";
    case LoaderError::kBadImage:
      return "the image cannot be saved as a PICT picture";
  }
  return "unknown error";
}
