#pragma once
// A test host of the read side: reads a picture through the plug-in's
// entries into each kind of storage a host describes, or through the simple
// reader, and turns the stored bottom-up rows into an RGB image.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kelpct32.h"
#include "platform/host_platform.h"
#include "tests/support/fixtures.h"
#include "tests/support/pict_builder.h"
#include "tests/support/temp_files.h"

// The read side's entries as a host calls them: linked into the program, or
// looked up in the loaded library.
struct ReadEntries {
  decltype(&kelReadHeader) readHeader;
  decltype(&kelReadImg) readImg;
  decltype(&kelReadDIBImg) readDIBImg;
  decltype(&kelReadPalette) readPalette;
  decltype(&kelOpenFile) openFile;
  decltype(&kelGetImageInfo) getImageInfo;
  decltype(&kelGetImagePortailData) getImagePortailData;
  decltype(&kelCloseFile) closeFile;
  decltype(&kelSetWaitingCallback) setWaitingCallback;
  decltype(&kelIsCorrectHeader) isCorrectHeader;
};

// Where the rows go.
enum class Storage {
  kAddress,          // memory at an address (bufferKind 0)
  kHandle,           // a movable block the plug-in locks (bufferKind 1)
  kProgressAddress,  // an address with bufferKind 2, which reports progress
  kMapping,          // views of a file mapping
  kFile,             // a file written row by row (storageKind 2)
  kFileKind7,        // any other storage kind is a file too
};
const char* StorageName(Storage storage);
extern const Storage kAllStorages[6];

// The host's storage of one transfer: memory, a movable block, or a kernel
// file handed over as a file or as a mapping of exactly its size. Opened
// holding given bytes; `transfer` describes it (totalSize its size) until it
// is closed. It stays where it was opened, as `transfer` points into it.
struct HostStorage {
  HostStorage() = default;
  HostStorage(const HostStorage&) = delete;
  HostStorage& operator=(const HostStorage&) = delete;

  TransferDesc transfer{};
  std::vector<uint8_t> memory;
  PlatMemory block = nullptr;
  TempFile path{"host-storage.bin"};
  PlatHandle file = PlatInvalidHandle();
  PlatHandle mapping = nullptr;
  uint8_t notUsed[4] = {};  // the address of storage in a file: never null, never used
};

// A granularity of 0 takes the platform's own.
void OpenHostStorage(HostStorage& storage, Storage kind, std::vector<uint8_t> bytes,
                     uint32_t granularity);
// What the storage holds after the transfer; checks that the host's block
// is left unlocked, and closes the mapping and the file.
std::vector<uint8_t> CloseHostStorage(HostStorage& storage);

// A picture as the host has it after a read.
struct HostImage {
  ImageHeader header{};
  std::vector<PlatPaletteEntry> palette;  // read back from the plug-in's palette
  std::vector<uint8_t> storage;           // the whole storage, bitsOffset included
  int32_t bitsOffset = 0;
  int32_t headerResult = 0;
  int32_t readResult = 0;
  // The plug-in's report of the last entry called, taken right after it:
  // on Windows the host's own calls after it (closing the storage) may
  // overwrite the thread's last error that carries it.
  uint32_t report = 0;
};

struct ReadRequest {
  Storage storage = Storage::kAddress;
  int32_t bitsOffset = 0;    // > 0: read with kelReadDIBImg
  bool dibEntry = false;     // use kelReadDIBImg even for offset 0
  int32_t dibArgument = 0;   // the third argument when it differs from bitsOffset
  uint8_t fill = 0xEE;       // what the storage holds before the read
  uint32_t granularity = 0;  // 0: the platform's own
  // Called with the open file between the header read and the pixel read.
  std::function<void(PlatFile)> between;
};

// kelReadHeader (palette flag 1) on a host file handle of `path`, then the
// pixel read into fresh storage of the requested kind, sized exactly
// bitsOffset + rowStride x height. The palette is read back and deleted.
HostImage ReadThroughHandle(const ReadEntries& entries, const std::string& path,
                            const ReadRequest& request = {});

// The simple reader: open, information, portions of `portionRows` rows into
// a block each, close. The rows come back bottom-up in `storage` as after a
// pixel read, so HostRows works on both.
HostImage ReadThroughName(const ReadEntries& entries, const std::string& path, int32_t portionRows);

// The stored rows as RGB, top row first: direct pixels blue, green, red;
// bilevel and indexed pixels through the palette.
RgbImage HostRows(const HostImage& image);

// True when every byte of every stored row past its pixels is 0.
bool RowPaddingIsZero(const HostImage& image);

// What a picture BuildPicture makes of `spec` and `rows` looks like.
RgbImage SpecImage(const PictureSpec& spec, const std::vector<uint8_t>& rows);
