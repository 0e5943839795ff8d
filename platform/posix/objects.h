#pragma once
// The stand-in's object tables: every handle it gives out is a key into one
// of them, so a stale or foreign handle is simply not found. Handles are
// never reused, and a handle is valid in one table only.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/host_platform.h"

namespace kelplat {

struct Block {
  std::unique_ptr<uint8_t[]> data;  // null for an empty block: it cannot be locked
  uint32_t size = 0;
  int32_t locks = 0;
};

// A mapping keeps its own descriptor, so that the file it was made over may
// be closed first, as the system allows.
struct Mapping {
  int fd = -1;
  uint64_t size = 0;
  // Over a file opened for reading only: views are private copies and are
  // not written back, as a copy-on-write view of the system's.
  bool readOnly = false;
  Mapping() = default;
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping();
};

// A view is a private copy of its range, written back at the unmap: a write
// past the view's end then lands outside an allocation of exactly its
// length, where the sanitizers see it, instead of silently in the file.
struct View {
  std::shared_ptr<Mapping> mapping;
  uint64_t offset = 0;
  uint32_t length = 0;
  std::unique_ptr<uint8_t[]> bytes;
};

// A file handle's descriptor and its position. The position is kept here,
// not in the descriptor, so that a skip costs no call into the kernel and a
// read is one positioned read: the open's walk skips to every row and reads
// its count.
struct KernelFile {
  int fd = -1;
  uint64_t position = 0;
};

struct Objects {
  std::mutex lock;
  uintptr_t nextHandle = 0x1000;
  std::unordered_map<uintptr_t, Block> blocks;
  std::unordered_map<uintptr_t, KernelFile> files;
  std::unordered_map<uintptr_t, std::shared_ptr<Mapping>> mappings;
  std::unordered_map<uintptr_t, std::vector<PlatPaletteEntry>> palettes;
  std::unordered_map<const void*, View> views;
  std::deque<HostMessage> messages;
  uint32_t granularity = 16;
  int32_t allocationsLeft = -1;  // below 0: no allocation is made to fail
  uint64_t liveBytes = 0;        // in movable blocks
  uint64_t peakBytes = 0;        // the most liveBytes has been since the last reset
  uint32_t readReport = 0;       // the plug-in's last reading entry's report
  uint32_t readDetail = 0;       // ... and the detail beside it
  bool wholeWrites = false;      // the host asks saves to write whole pieces
};

// Fresh bytes of a block get this pattern rather than zeros, so that code
// relying on cleared memory shows up natively as it would on the system.
constexpr uint8_t kFreshByte = 0xA5;

Objects& TheObjects();
void* NewHandle(Objects& objects);
inline uintptr_t Key(const void* handle) {
  return reinterpret_cast<uintptr_t>(handle);
}
// Counts an allocation against a failure the host asked for; false: fail it.
bool AllocationAllowed(Objects& objects);
// Keeps liveBytes and peakBytes when a block of `before` bytes becomes one of
// `after` bytes (0 for none).
void CountBlockBytes(Objects& objects, uint32_t before, uint32_t after);
int KernelFileDescriptor(Objects& objects, PlatHandle file);    // -1 when not a file
KernelFile* FindKernelFile(Objects& objects, PlatHandle file);  // null when not a file

}  // namespace kelplat
