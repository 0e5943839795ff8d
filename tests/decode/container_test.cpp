// Where a picture starts: decided from the bytes, and no other kind of file
// is ever taken for one.
#include "pict/decode/container.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Found {
  bool found;
  PictPictureStart start;
};

// Through a window over input read in pieces of `chunk` bytes, with a
// buffer of `capacity`, as the decoder's open reads.
struct Input {
  PictCodecBlock block;  // first: the read procedure finds the rest through it
  const Bytes* bytes;
  size_t position;
  uint32_t chunk;
};

uint32_t ReadInput(void* buffer, uint32_t count, PictCodecBlock* block) {
  auto* in = reinterpret_cast<Input*>(block);
  size_t n = in->bytes->size() - in->position;
  if (n > count) n = count;
  if (n > in->chunk) n = in->chunk;
  std::copy(in->bytes->begin() + static_cast<long>(in->position),
            in->bytes->begin() + static_cast<long>(in->position + n),
            static_cast<uint8_t*>(buffer));
  in->position += n;
  return static_cast<uint32_t>(n);
}

Found Find(const Bytes& file, uint32_t chunk = 4096) {
  Input in{PictCodecBlock{}, &file, 0, chunk};
  in.block.readProc = ReadInput;
  Bytes buffer(4096);
  PictByteWindow w = PictWindowOverInput(buffer.data(), 4096, 0, 0, &in.block);
  Found f{};
  f.found = PictFindPicture(&w, &f.start);
  // The window stands at the picture's size word.
  if (f.found) {
    EXPECT_EQ(PictWindowOffset(w), f.start.offset);
  }
  return f;
}

Bytes Picture() {
  return ReadFileBytes(FixturePath("legacy/nopre-d32-35x21.pct"));
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A MacBinary header (version I when `crc` is false: no CRC, no versions).
Bytes MacBinary(uint32_t forkBytes, bool crc) {
  Bytes h(128, 0);
  const std::string name = "Photo";
  h[1] = static_cast<uint8_t>(name.size());
  std::copy(name.begin(), name.end(), h.begin() + 2);
  const std::string type = "PICTttxt";
  std::copy(type.begin(), type.end(), h.begin() + 65);
  for (int i = 0; i < 4; ++i) h[83 + i] = static_cast<uint8_t>(forkBytes >> (24 - 8 * i));
  if (crc) {
    h[122] = h[123] = 129;
    uint32_t c = 0;
    for (int i = 0; i < 124; ++i) {
      c ^= static_cast<uint32_t>(h[i]) << 8;
      for (int bit = 0; bit < 8; ++bit) c = (c & 0x8000u) != 0 ? (c << 1) ^ 0x1021u : c << 1;
    }
    h[124] = static_cast<uint8_t>(c >> 8);
    h[125] = static_cast<uint8_t>(c);
  }
  return h;
}

// An AppleSingle header with a real-name entry and the data fork at `fork`.
Bytes AppleSingle(uint32_t fork, uint32_t forkBytes) {
  Bytes h = {0x00, 0x05, 0x16, 0x00, 0x00, 0x02, 0x00, 0x00};
  h.resize(24, 0);
  h.insert(h.end(), {0x00, 0x02});
  const auto entry = [&h](uint32_t id, uint32_t offset, uint32_t length) {
    for (const uint32_t v : {id, offset, length}) {
      for (int i = 0; i < 4; ++i) h.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
    }
  };
  entry(3, 50, 5);
  entry(1, fork, forkBytes);
  h.resize(fork, 'n');
  return h;
}

TEST(Container, WhereThePictureStarts) {
  const Bytes bare = Picture();
  const auto size = static_cast<uint32_t>(bare.size());
  Bytes textPreamble(512, 'T');
  const struct {
    const char* name;
    Bytes file;
    PictContainer container;
    uint32_t offset;
  } cases[] = {
      {"no preamble", bare, PictContainer::kNone, 0},
      {"zero preamble", Concat(Bytes(512, 0), bare), PictContainer::kPreamble, 512},
      {"text preamble", Concat(textPreamble, bare), PictContainer::kPreamble, 512},
      {"MacBinary II", Concat(MacBinary(size, true), bare), PictContainer::kMacBinary, 128},
      {"MacBinary I", Concat(MacBinary(size, false), bare), PictContainer::kMacBinary, 128},
      {"MacBinary, preamble in the fork",
       Concat(MacBinary(size + 512, true), Concat(Bytes(512, 0), bare)), PictContainer::kMacBinary,
       640},
      {"AppleSingle", Concat(AppleSingle(100, size), bare), PictContainer::kAppleSingle, 100},
      {"AppleSingle, fork beyond the first buffer", Concat(AppleSingle(9000, size), bare),
       PictContainer::kAppleSingle, 9000},
  };
  for (const auto& c : cases) {
    for (const uint32_t chunk : {4096u, 1u, 13u}) {
      SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(chunk));
      const Found f = Find(c.file, chunk);
      ASSERT_TRUE(f.found);
      EXPECT_EQ(f.start.container, c.container);
      EXPECT_EQ(f.start.offset, c.offset);
    }
  }
}

// Other files, and a picture's bytes cut before its version: never a picture.
TEST(Container, OtherFilesAreNoPicture) {
  Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00};
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'};
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x10, 0x00, 0x10, 0x00, 0xF0, 0x00, 0x00, 0x00};
  Bytes bmp = {'B', 'M', 0x36, 0x03, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0x28, 0, 0, 0};
  Bytes tiff = {'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x01, 0x03, 0};
  Bytes text(2000, 'a');
  for (Bytes* b : {&jpeg, &png, &gif, &bmp, &tiff}) b->resize(2000, 0x5A);
  const Bytes bare = Picture();
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"JPEG", jpeg},
      {"PNG", png},
      {"GIF", gif},
      {"BMP", bmp},
      {"TIFF", tiff},
      {"text", text},
      {"empty", {}},
      {"a picture cut in its version", Bytes(bare.begin(), bare.begin() + 11)},
      {"MacBinary whose fork is no picture", Concat(MacBinary(2000, true), text)},
      {"AppleSingle whose fork is no picture", Concat(AppleSingle(100, 2000), text)},
      {"zero preamble and frame", Bytes(600, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Find(c.file).found) << c.name;
  }
}

}  // namespace
