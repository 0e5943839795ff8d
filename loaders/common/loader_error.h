#pragma once
// Why a desktop loader could not read or write a picture.
#include <cstdint>

enum class LoaderError : uint8_t {
  kNone = 0,
  kCannotOpen,   // the file could not be opened
  kNotAPicture,  // no PICT picture, or one of a kind the reader does not take
  kTooLarge,     // more pixels than a loader makes
  kNoMemory,     // a buffer could not be had
  kDamagedRows,  // the rows could not be read to the last one
  kStopped,      // the loader's side stopped the reading
  kCannotWrite,  // the plug-in could not write the picture
  kBadImage,     // an image the writer does not take
};

// English text for the framework's error message.
const char* LoaderErrorText(LoaderError error);
