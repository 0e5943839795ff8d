// Memory of a read into memory, a file mapping and a file: generates pictures
// of very different sizes, reads each through the plug-in's entries and
// prints the most bytes the plug-in's movable blocks held at once (from the
// stand-in platform, which counts them). The figure should not grow with the
// picture: the plug-in keeps only its I/O, state, palette and row buffers.
// A picture drawn on a canvas (its map in part of a wider frame) holds the
// canvas beside them: its peak is the canvas plus those buffers and the
// renderer's working memory; read into the host's memory it is drawn there,
// with no canvas of its own.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kelpct32.h"
#include "platform/host_platform.h"
#include "tests/support/pict_builder.h"

namespace {

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written;
}

// Reads the picture at `path` into the host's memory by address
// (storageKind 0: not movable memory, so not counted), a mapping
// (storageKind 1) or a file (storageKind 2) at `storagePath`; the peak of
// movable bytes, or -1.
int64_t PeakOfRead(const std::string& path, const std::string& storagePath, uint32_t storageKind) {
  const PlatFile file = HostOpenFile(path.c_str());
  if (file == kPlatNoFile) return -1;
  HostResetPeakMemory();
  ImageHeader header{};
  int64_t peak = -1;
  if (kelReadHeader(file, &header, 1) == 1) {
    if (header.palette != nullptr) HostDeletePalette(header.palette);
    const uint32_t size =
        static_cast<uint32_t>(header.rowStride) * static_cast<uint32_t>(header.height);
    WriteBytes(storagePath, {});
    PlatHandle storage = HostOpenKernelFile(storagePath.c_str());
    PlatHandle mapping = storageKind == 1 ? HostCreateMapping(storage, size) : nullptr;
    uint8_t notUsed[4];
    std::vector<uint8_t> memory(storageKind == 0 ? size : 0);
    TransferDesc transfer{};
    transfer.totalSize = static_cast<int32_t>(size);
    transfer.buffer = storageKind == 0 ? memory.data() : notUsed;
    transfer.storageKind = storageKind;
    transfer.storageHandle = storageKind == 1 ? mapping : storage;
    transfer.granularity = HostMappingGranularity();
    if (kelReadImg(file, &transfer) == 1) peak = HostPeakMemoryBytes();
    if (mapping != nullptr) HostCloseMapping(mapping);
    HostCloseKernelFile(storage);
  }
  HostCloseFile(file);
  return peak;
}

struct Picture {
  const char* name;
  PictureSpec spec;
  bool placed;  // the frame 20 columns wider than the map: drawn on a canvas
};

// Widens the frame (and the header's rectangle) of a picture BuildPicture
// made, so that its map covers only part of it.
void WidenFrame(std::vector<uint8_t>& bytes, uint32_t extra) {
  for (const size_t right : {size_t{520}, size_t{546}}) {
    const uint32_t value = ((uint32_t{bytes[right]} << 8) | bytes[right + 1]) + extra;
    bytes[right] = static_cast<uint8_t>(value >> 8);
    bytes[right + 1] = static_cast<uint8_t>(value);
  }
}

}  // namespace

int main() {
  if (HostPeakMemoryBytes() < 0) {
    std::puts("this platform does not count movable memory");
    return 1;
  }
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  const std::string picturePath = (folder / "kel-read-memory.pct").string();
  const std::string storagePath = (folder / "kel-read-memory.bin").string();

  std::vector<Picture> pictures;
  for (const uint16_t height : {uint16_t{16}, uint16_t{16000}}) {
    PictureSpec indexed;
    indexed.kind = PictureSpec::kIndexed;
    indexed.width = 1000;
    indexed.height = height;
    indexed.depth = 8;
    indexed.colours = PatternBytes(768, 3);
    pictures.push_back({"8-bit 1000 wide", indexed, false});
    PictureSpec direct;
    direct.kind = PictureSpec::kDirect32;
    direct.width = 1000;
    direct.height = height;
    pictures.push_back({"24-bit 1000 wide", direct, false});
    pictures.push_back({"24-bit, canvas", direct, true});
  }

  std::printf("%-18s %7s %12s %18s %18s %18s %14s\n", "picture", "rows", "file bytes",
              "peak (memory)", "peak (mapping)", "peak (file)", "canvas bytes");
  int status = 0;
  for (const Picture& p : pictures) {
    std::vector<uint8_t> bytes = BuildPicture(p.spec, PatternRows(p.spec, 5));
    uint64_t canvas = 0;
    if (p.placed) {
      constexpr uint32_t kExtra = 20;
      WidenFrame(bytes, kExtra);
      canvas = static_cast<uint64_t>((3u * (p.spec.width + kExtra) + 3u) & ~3u) * p.spec.height;
    }
    if (!WriteBytes(picturePath, bytes)) return 1;
    const int64_t viaMemory = PeakOfRead(picturePath, storagePath, 0);
    const int64_t viaMapping = PeakOfRead(picturePath, storagePath, 1);
    const int64_t viaFile = PeakOfRead(picturePath, storagePath, 2);
    if (viaMemory < 0 || viaMapping < 0 || viaFile < 0) status = 1;
    std::printf("%-18s %7u %12zu %18lld %18lld %18lld %14llu\n", p.name, p.spec.height,
                bytes.size(), static_cast<long long>(viaMemory), static_cast<long long>(viaMapping),
                static_cast<long long>(viaFile), static_cast<unsigned long long>(canvas));
  }
  std::remove(picturePath.c_str());
  std::remove(storagePath.c_str());
  return status;
}
