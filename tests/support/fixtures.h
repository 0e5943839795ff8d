#pragma once
// Access to the test pictures under tests/data and to binary PNM images.
#include <cstdint>
#include <string>
#include <vector>

#include "pict/common/reason.h"

// Folder of the test data, tests/data in the source tree.
std::string TestDataDir();
// Path of a file in tests/data/fixtures; a name with a folder
// ("legacy/NAME.pct") is of that folder of tests/data.
std::string FixturePath(const std::string& name);
// Names of the .pct files in tests/data/fixtures, sorted.
std::vector<std::string> FixturePictures();
// Those of tests/data/legacy, as "legacy/NAME.pct": pictures as classic
// software and archives hold them (but for its QuickTime JPEG pictures).
std::vector<std::string> LegacyPictures();
// Both lists.
std::vector<std::string> AllPictures();

// Why the reader refuses a fixture; PictReason::kNone for one it decodes
// (with the system's image decoders). Refused: maps that must be drawn into
// the frame (placed, cut by a clip region, out of order, drawn at half size).
PictReason FixtureRefusal(const std::string& name);

std::vector<uint8_t> ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// An 8-bit RGB image, rows top first, 3 bytes per pixel red first.
struct RgbImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;
};

// Reads a binary PPM (P6), PGM (P5) or PBM (P4) as RGB. False on any error.
bool ReadPnm(const std::string& path, RgbImage& image);

// The reference image of a fixture: NAME.map.ppm where it exists (the map
// as delivered, where the frame's reference draws it through a mask),
// else NAME.ref-hibyte.ppm where it exists, else NAME.ref.ppm.
bool ReadReference(const std::string& pictureName, RgbImage& image);

// Why the plug-in refuses a fixture, pictures drawn on a canvas included:
// PictReason::kNone for every one it reads (all of them).
PictReason DeliveryRefusal(const std::string& name);

// What the plug-in delivers of a fixture: the frame as drawn (NAME.ref.ppm,
// or NAME.ref-hibyte.ppm where it exists), but for a map drawn at half its
// size (down2-*), whose canvas keeps every pixel of the map: NAME.map.ppm.
bool ReadDeliveredReference(const std::string& pictureName, RgbImage& image);
