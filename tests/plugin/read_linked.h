#pragma once
// For tests that call the read side's entries as linked from the plug-in's
// core and look into the session.
#include <string>
#include <utility>
#include <vector>

#include "plugin/session.h"
#include "tests/plugin/read_host.h"
#include "tests/support/pict_builder.h"
#include "tests/support/temp_files.h"

inline ReadEntries LinkedReadEntries() {
  return ReadEntries{&kelReadHeader,          &kelReadImg,   &kelReadDIBImg,
                     &kelReadPalette,         &kelOpenFile,  &kelGetImageInfo,
                     &kelGetImagePortailData, &kelCloseFile, &kelSetWaitingCallback,
                     &kelIsCorrectHeader};
}

inline bool SessionHoldsNoBuffer() {
  const PluginSession& s = pluginSession;
  return s.rowBufferHandle == nullptr && s.stateHandle == nullptr && s.ioHandle == nullptr &&
         s.paletteHandle == nullptr && s.lockedHostHandle == nullptr;
}

// A picture made for one test, in a file of its own.
struct TempPicture {
  TempPicture(const std::string& name, const PictureSpec& pictureSpec, uint32_t seed = 1)
      : spec(pictureSpec), rows(PatternRows(pictureSpec, seed)), file(name) {
    bytes = BuildPicture(spec, rows);
    WriteFileBytes(file.path, bytes);
  }
  const std::string& path() const { return file.path; }
  void SetRows(std::vector<uint8_t> newRows) {
    rows = std::move(newRows);
    bytes = BuildPicture(spec, rows);
    WriteFileBytes(file.path, bytes);
  }
  RgbImage image() const { return SpecImage(spec, rows); }

  PictureSpec spec;
  std::vector<uint8_t> rows;
  std::vector<uint8_t> bytes;
  TempFile file;
};

// Colour tables of `entries` colours.
inline std::vector<uint8_t> Colours(uint32_t entries, uint32_t seed = 7) {
  return PatternBytes(3 * static_cast<size_t>(entries), seed);
}

inline PictureSpec Indexed(uint16_t width, uint16_t height, uint16_t depth) {
  PictureSpec spec;
  spec.kind = PictureSpec::kIndexed;
  spec.width = width;
  spec.height = height;
  spec.depth = depth;
  spec.colours = Colours(1u << depth);
  return spec;
}
inline PictureSpec Direct(uint16_t width, uint16_t height) {
  PictureSpec spec;
  spec.kind = PictureSpec::kDirect32;
  spec.width = width;
  spec.height = height;
  return spec;
}
inline PictureSpec Bitmap(uint16_t width, uint16_t height) {
  PictureSpec spec;
  spec.kind = PictureSpec::kBitmap;
  spec.width = width;
  spec.height = height;
  return spec;
}
