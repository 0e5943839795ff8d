#include "tests/plugin/read_host.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/temp_files.h"

namespace {

uint32_t Stride(uint32_t width, uint32_t bits) {
  return (width * bits + 31) / 32 * 4;
}

void TakePalette(HostImage& image) {
  PlatPalette palette = image.header.palette;
  if (palette == nullptr) return;
  image.palette.resize(HostPaletteEntryCount(palette));
  const uint32_t got = HostGetPaletteEntries(
      palette, 0, static_cast<uint32_t>(image.palette.size()), image.palette.data());
  image.palette.resize(got);
  EXPECT_TRUE(HostDeletePalette(palette));
}

}  // namespace

const Storage kAllStorages[6] = {Storage::kAddress, Storage::kHandle, Storage::kProgressAddress,
                                 Storage::kMapping, Storage::kFile,   Storage::kFileKind7};

const char* StorageName(Storage storage) {
  switch (storage) {
    case Storage::kAddress:
      return "memory at an address";
    case Storage::kHandle:
      return "movable memory block";
    case Storage::kProgressAddress:
      return "address with progress (kind 2)";
    case Storage::kMapping:
      return "file mapping";
    case Storage::kFile:
      return "file";
    case Storage::kFileKind7:
      return "file (storage kind 7)";
  }
  return "?";
}

void OpenHostStorage(HostStorage& storage, Storage kind, std::vector<uint8_t> bytes,
                     uint32_t granularity) {
  storage.memory = std::move(bytes);
  const size_t size = storage.memory.size();
  TransferDesc& transfer = storage.transfer;
  transfer = TransferDesc{};
  transfer.totalSize = static_cast<int32_t>(size);
  transfer.buffer = storage.memory.data();
  switch (kind) {
    case Storage::kAddress:
      break;
    case Storage::kProgressAddress:
      transfer.bufferKind = 2;
      break;
    case Storage::kHandle: {
      storage.block = HostMemAlloc(static_cast<uint32_t>(size));
      auto* bytesHeld = static_cast<uint8_t*>(HostMemLock(storage.block));
      EXPECT_NE(bytesHeld, nullptr);
      if (bytesHeld != nullptr) std::copy(storage.memory.begin(), storage.memory.end(), bytesHeld);
      HostMemUnlock(storage.block);
      transfer.bufferKind = 1;
      transfer.buffer = storage.block;
      break;
    }
    case Storage::kMapping:
    case Storage::kFile:
    case Storage::kFileKind7:
      EXPECT_TRUE(WriteFileBytes(storage.path.path, storage.memory));
      storage.file = HostOpenKernelFile(storage.path.c_str());
      EXPECT_NE(storage.file, PlatInvalidHandle());
      transfer.buffer = storage.notUsed;
      if (kind == Storage::kMapping) {
        storage.mapping = HostCreateMapping(storage.file, static_cast<uint32_t>(size));
        EXPECT_NE(storage.mapping, nullptr);
        transfer.storageKind = 1;
        transfer.storageHandle = storage.mapping;
        transfer.granularity = granularity != 0 ? granularity : HostMappingGranularity();
      } else {
        transfer.storageKind = kind == Storage::kFile ? 2 : 7;
        transfer.storageHandle = storage.file;
      }
      break;
  }
}

std::vector<uint8_t> CloseHostStorage(HostStorage& storage) {
  if (storage.block != nullptr) {
    EXPECT_EQ(HostMemLockCount(storage.block), 0) << "the host's block is left locked";
    auto* bytes = static_cast<uint8_t*>(HostMemLock(storage.block));
    if (bytes != nullptr) storage.memory.assign(bytes, bytes + storage.memory.size());
    HostMemUnlock(storage.block);
    HostMemFree(storage.block);
    storage.block = nullptr;
  }
  if (storage.mapping != nullptr) {
    EXPECT_TRUE(HostCloseMapping(storage.mapping));
    storage.mapping = nullptr;
  }
  if (storage.file != PlatInvalidHandle()) {
    EXPECT_TRUE(HostCloseKernelFile(storage.file));
    storage.file = PlatInvalidHandle();
    storage.memory = ReadFileBytes(storage.path.path);
  }
  return std::move(storage.memory);
}

HostImage ReadThroughHandle(const ReadEntries& entries, const std::string& path,
                            const ReadRequest& request) {
  HostImage image;
  image.bitsOffset = request.bitsOffset;
  const PlatFile file = HostOpenFile(path.c_str());
  if (file == kPlatNoFile) {
    ADD_FAILURE() << "cannot open " << path;
    return image;
  }
  image.headerResult = entries.readHeader(file, &image.header, 1);
  image.report = HostReadReport();
  if (image.headerResult != 1) {
    HostCloseFile(file);
    return image;
  }
  TakePalette(image);
  if (request.between) request.between(file);

  const size_t size =
      static_cast<size_t>(request.bitsOffset > 0 ? request.bitsOffset : 0) +
      static_cast<size_t>(image.header.rowStride) * static_cast<size_t>(image.header.height);
  HostStorage storage;
  OpenHostStorage(storage, request.storage, std::vector<uint8_t>(size, request.fill),
                  request.granularity);
  TransferDesc& transfer = storage.transfer;

  const bool dib = request.dibEntry || request.bitsOffset != 0 || request.dibArgument != 0;
  const int32_t argument = request.dibArgument != 0 ? request.dibArgument : request.bitsOffset;
  image.readResult =
      dib ? entries.readDIBImg(file, &transfer, argument) : entries.readImg(file, &transfer);
  image.report = HostReadReport();
  HostCloseFile(file);
  image.storage = CloseHostStorage(storage);
  return image;
}

HostImage ReadThroughName(const ReadEntries& entries, const std::string& path,
                          int32_t portionRows) {
  HostImage image;
  if (entries.openFile(path.c_str()) != 1) {
    ADD_FAILURE() << "cannot open " << path;
    return image;
  }
  ImageInfo info{};
  image.headerResult = entries.getImageInfo(&info);
  if (image.headerResult == 1) {
    EXPECT_EQ(info.alwaysOne, 1u);
    EXPECT_EQ(info.alwaysZero, 0u);
    image.header.typeCode = static_cast<int16_t>(info.typeCode);
    image.header.width = static_cast<int32_t>(info.width);
    image.header.height = static_cast<int32_t>(info.height);
    image.header.bitsPerPixel = static_cast<int16_t>(info.bitsPerPixel);
    image.header.rowStride =
        static_cast<int32_t>(Stride(info.width, static_cast<uint32_t>(info.bitsPerPixel)));
    image.header.palette = info.palette;
    TakePalette(image);
    const auto stride = static_cast<size_t>(image.header.rowStride);
    image.storage.assign(stride * info.height, 0xEE);
    image.readResult = 1;
    for (uint32_t row = 0; row < info.height && image.readResult == 1;) {
      const uint32_t rows =
          std::min<uint32_t>(static_cast<uint32_t>(portionRows), info.height - row);
      std::vector<uint8_t> portion(stride * rows, 0xEE);
      image.readResult = entries.getImagePortailData(portion.data(), static_cast<int32_t>(rows));
      // A portion is a small bottom-up bitmap: it lands as one piece.
      std::copy(portion.begin(), portion.end(),
                image.storage.begin() + static_cast<long>(stride * (info.height - row - rows)));
      row += rows;
    }
  }
  EXPECT_NE(entries.closeFile(), 0);
  return image;
}

RgbImage HostRows(const HostImage& image) {
  RgbImage rgb;
  const ImageHeader& h = image.header;
  rgb.width = static_cast<uint32_t>(h.width);
  rgb.height = static_cast<uint32_t>(h.height);
  rgb.pixels.assign(static_cast<size_t>(rgb.width) * rgb.height * 3, 0);
  const auto bits = static_cast<uint32_t>(h.bitsPerPixel);
  const auto stride = static_cast<size_t>(h.rowStride);
  if (image.storage.size() < static_cast<size_t>(image.bitsOffset) + stride * rgb.height) {
    ADD_FAILURE() << "storage too small for the header's rows";
    return rgb;
  }
  for (uint32_t y = 0; y < rgb.height; ++y) {
    const uint8_t* row = image.storage.data() + image.bitsOffset + stride * (rgb.height - 1 - y);
    for (uint32_t x = 0; x < rgb.width; ++x) {
      uint8_t* out = &rgb.pixels[(static_cast<size_t>(y) * rgb.width + x) * 3];
      if (bits == 24) {
        out[0] = row[3 * x + 2];
        out[1] = row[3 * x + 1];
        out[2] = row[3 * x];
        continue;
      }
      const uint32_t bit = x * bits;
      const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      if (index >= image.palette.size()) {
        ADD_FAILURE() << "index " << index << " outside the palette of " << image.palette.size();
        return rgb;
      }
      out[0] = image.palette[index].red;
      out[1] = image.palette[index].green;
      out[2] = image.palette[index].blue;
    }
  }
  return rgb;
}

bool RowPaddingIsZero(const HostImage& image) {
  const ImageHeader& h = image.header;
  const auto stride = static_cast<size_t>(h.rowStride);
  const size_t pixelBytes =
      (static_cast<size_t>(h.width) * static_cast<size_t>(h.bitsPerPixel) + 7) / 8;
  for (size_t y = 0; y < static_cast<size_t>(h.height); ++y) {
    const uint8_t* row = image.storage.data() + image.bitsOffset + stride * y;
    for (size_t i = pixelBytes; i < stride; ++i)
      if (row[i] != 0) return false;
  }
  return true;
}

RgbImage SpecImage(const PictureSpec& spec, const std::vector<uint8_t>& rows) {
  RgbImage rgb;
  rgb.width = spec.width;
  rgb.height = spec.height;
  rgb.pixels.resize(static_cast<size_t>(rgb.width) * rgb.height * 3);
  const uint32_t stored = StoredRowBytes(spec);
  for (uint32_t y = 0; y < rgb.height; ++y) {
    const uint8_t* row = rows.data() + static_cast<size_t>(y) * stored;
    for (uint32_t x = 0; x < rgb.width; ++x) {
      uint8_t* out = &rgb.pixels[(static_cast<size_t>(y) * rgb.width + x) * 3];
      if (spec.kind == PictureSpec::kDirect32) {
        for (uint32_t c = 0; c < 3; ++c) out[c] = row[c * spec.width + x];
        continue;
      }
      const uint32_t bits = spec.kind == PictureSpec::kBitmap ? 1 : spec.depth;
      const uint32_t bit = x * bits;
      const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      if (spec.kind == PictureSpec::kBitmap) {
        out[0] = out[1] = out[2] = index != 0 ? 0 : 255;
      } else if (3 * index + 2 < spec.colours.size()) {
        for (uint32_t c = 0; c < 3; ++c) out[c] = spec.colours[3 * index + c];
      }
    }
  }
  return rgb;
}
