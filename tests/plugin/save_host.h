#pragma once
// A test host of the save side: holds a picture as a host does (bottom-up
// rows at its stride, a palette), hands it to the plug-in's save entries
// from each kind of storage the read side knows, and keeps the file.
#include <cstdint>
#include <string>
#include <vector>

#include "kelpct32.h"
#include "platform/host_platform.h"
#include "tests/plugin/read_host.h"
#include "tests/support/fixtures.h"

// The save side's entries as a host calls them: linked into the program, or
// looked up in the loaded library.
struct SaveEntries {
  decltype(&kelSaveHeader) saveHeader;
  decltype(&kelSaveImg) saveImg;
  decltype(&kelSaveDIBImg) saveDIBImg;
  decltype(&kelSetWaitingCallback) setWaitingCallback;
};

inline SaveEntries LinkedSaveEntries() {
  return SaveEntries{&kelSaveHeader, &kelSaveImg, &kelSaveDIBImg, &kelSetWaitingCallback};
}

// A header as a host hands it to kelSaveHeader: the depth, the size, the
// stride of a row of `width` pixels, type code 3 and 72 dpi; no palette.
ImageHeader HostHeader(int16_t bits, int32_t width, int32_t height);

struct HostPicture {
  int16_t bitsPerPixel = 8;
  int32_t width = 1;
  int32_t height = 1;
  int32_t stride = 4;
  std::vector<uint8_t> rows;              // height rows, bottom row first, stride apart
  std::vector<PlatPaletteEntry> palette;  // bilevel and indexed pictures
  uint32_t xResolution = 72;
  uint32_t yResolution = 72;
};

enum class Pixels { kRuns, kNoise, kFlat };

// Rows of every pixel value the depth has, in runs of 1 to 12 equal pixels
// or as noise (no run of three equal bytes, so rows hardly compress), or
// all zero; the bytes after each row's pixels hold 0xEE, which must never
// reach the file. Palettes have the depth's full size of distinct colours;
// a bilevel one is black and white, black first when `blackFirst`.
HostPicture MakeHostPicture(int16_t bits, int32_t width, int32_t height, uint32_t seed,
                            Pixels pixels = Pixels::kRuns, bool blackFirst = false);

// What the picture shows, top row first, indexed pixels through its palette.
RgbImage HostPictureImage(const HostPicture& picture);

// The picture a read through the plug-in gave, as a host would save it again.
HostPicture PictureFromRead(const HostImage& image);

struct SaveRequest {
  Storage storage = Storage::kAddress;
  int32_t bitsOffset = 0;    // > 0: the rows start this far in; saved with kelSaveDIBImg
  bool dibEntry = false;     // use kelSaveDIBImg even for offset 0
  int32_t dibArgument = 0;   // the third argument when it differs from bitsOffset
  uint32_t granularity = 0;  // 0: the platform's own
  int32_t totalSize = -1;    // -1: the storage's size
  uint32_t cutStorage = 0;   // bytes the storage lacks at its end
  int32_t usePalette = 1;
  PlatFile* noteFile = nullptr;  // receives the host file's handle while the save runs
  bool keepFile = true;          // false: a device such as /dev/full, never read back
  // >= 0: the allocations the pixel save may make before the platform
  // refuses (the stand-in only; see HostFailMemoryAfter).
  int32_t saveAllocations = -1;
};

struct SaveOutcome {
  int32_t headerResult = 0;
  int32_t saveResult = 0;
  std::vector<uint8_t> file;  // what the save wrote
};

// kelSaveHeader on a fresh host file at `path` with the picture's palette
// (deleted afterwards), then the pixel save from storage of the requested
// kind: bitsOffset bytes of 0xEE, then the rows. Checks that the host's
// storage is unchanged and its block unlocked afterwards.
SaveOutcome SaveThroughHandle(const SaveEntries& entries, const HostPicture& picture,
                              const std::string& path, const SaveRequest& request = {});
