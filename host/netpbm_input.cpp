// netpbm files to encode: PBM, PGM and PPM, raw and plain, and PAM.
#include <cstring>

#include "host/picture_input.h"

namespace {

bool IsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Skips white space and comments (from '#' to the end of the line).
void SkipSpace(InputStream& in) {
  for (;;) {
    const int c = InputPeek(in);
    if (c == '#') {
      while (InputByte(in) != '\n' && InputPeek(in) >= 0) {
      }
    } else if (c >= 0 && IsSpace(c)) {
      InputByte(in);
    } else {
      return;
    }
  }
}

// A decimal number of at most `largest`; false for anything else.
bool ReadNumber(InputStream& in, uint32_t largest, uint32_t& value) {
  SkipSpace(in);
  uint64_t n = 0;
  int digits = 0;
  for (int c = InputPeek(in); c >= '0' && c <= '9'; c = InputPeek(in)) {
    InputByte(in);
    n = n * 10 + static_cast<uint64_t>(c - '0');
    if (n > largest) return false;
    ++digits;
  }
  value = static_cast<uint32_t>(n);
  return digits > 0;
}

bool Damaged(PictureInput& input, const std::string& what) {
  input.error = "damaged netpbm header: " + what;
  return false;
}

// PAM: "NAME value" lines up to ENDHDR.
bool ReadPamHeader(PictureInput& input, std::string& tupleType) {
  InputStream& in = input.stream;
  uint32_t width = 0;
  uint32_t height = 0;
  bool haveDepth = false;
  bool haveMaxval = false;
  for (int lines = 0; lines < 1000; ++lines) {
    std::string line;
    int c = 0;
    while ((c = InputByte(in)) >= 0 && c != '\n') {
      if (line.size() > 256) return Damaged(input, "a header line longer than 256 bytes");
      line += static_cast<char>(c);
    }
    if (c < 0) {
      input.error = "truncated: the PAM header ends early";
      return false;
    }
    size_t start = 0;
    while (start < line.size() && IsSpace(line[start])) ++start;
    line.erase(0, start);
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.find_first_of(" \t");
    const std::string name = line.substr(0, space);
    std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    while (!value.empty() && IsSpace(value.back())) value.pop_back();
    while (!value.empty() && IsSpace(value.front())) value.erase(0, 1);
    if (name == "ENDHDR") {
      if (width == 0 || height == 0 || !haveDepth || !haveMaxval) {
        return Damaged(input, "WIDTH, HEIGHT, DEPTH or MAXVAL missing");
      }
      input.layout.width = width;
      input.layout.height = height;
      return true;
    }
    if (name == "TUPLTYPE") {
      tupleType = value;
      continue;
    }
    uint32_t* field = name == "WIDTH"    ? &width
                      : name == "HEIGHT" ? &height
                      : name == "DEPTH"  ? &input.depth
                      : name == "MAXVAL" ? &input.maxval
                                         : nullptr;
    if (field == nullptr) return Damaged(input, "unknown header line '" + name + "'");
    char* end = nullptr;
    const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || n == 0 || n > 0x7FFFFFFF) {
      return Damaged(input, name + " '" + value + "'");
    }
    *field = static_cast<uint32_t>(n);
    haveDepth = haveDepth || field == &input.depth;
    haveMaxval = haveMaxval || field == &input.maxval;
  }
  return Damaged(input, "no ENDHDR");
}

bool Plain(const PictureInput& input) {
  return input.netpbmKind >= '1' && input.netpbmKind <= '3';
}

// One sample of the row, raw (8 or 16 bits big-endian) or plain.
bool Sample(PictureInput& input, const uint8_t*& raw, uint32_t& value) {
  if (Plain(input)) {
    if (!ReadNumber(input.stream, 0xFFFF, value)) return false;
  } else if (input.maxval > 255) {
    value = (uint32_t{raw[0]} << 8) | raw[1];
    raw += 2;
  } else {
    value = *raw++;
  }
  if (value > input.maxval) {
    input.error = "damaged netpbm data: a sample of " + std::to_string(value) +
                  " above the largest, " + std::to_string(input.maxval);
    return false;
  }
  return true;
}

}  // namespace

bool OpenNetpbmInput(PictureInput& input) {
  InputStream& in = input.stream;
  uint8_t magic[2];
  if (!InputRead(in, magic, 2)) {
    input.error = "truncated: the netpbm header ends early";
    return false;
  }
  input.netpbmKind = static_cast<char>(magic[1]);
  RasterLayout& l = input.layout;
  std::string tupleType;
  const char kind = input.netpbmKind;
  if (kind == '7') {
    if (InputByte(in) != '\n') return Damaged(input, "P7 not followed by a new line");
    if (!ReadPamHeader(input, tupleType)) return false;
  } else {
    uint32_t width = 0;
    uint32_t height = 0;
    if (!ReadNumber(in, 0x7FFFFFFF, width) || !ReadNumber(in, 0x7FFFFFFF, height) || width == 0 ||
        height == 0) {
      if (InputPeek(in) < 0) {
        input.error = "truncated: the netpbm header ends early";
        return false;
      }
      return Damaged(input, "no width and height of at least 1");
    }
    l.width = width;
    l.height = height;
    input.maxval = 1;
    if (kind != '1' && kind != '4' && !ReadNumber(in, 0xFFFF, input.maxval)) {
      return Damaged(input, "a largest sample value that is not 1 to 65535");
    }
    // One white-space byte ends the header of a raw file.
    if (!IsSpace(InputByte(in))) return Damaged(input, "no white space after the header");
    input.depth = kind == '3' || kind == '6' ? 3 : 1;
    tupleType = kind == '1' || kind == '4' ? "BLACKANDWHITE"
                : input.depth == 3         ? "RGB"
                                           : "GRAYSCALE";
  }
  if (input.maxval == 0 || input.maxval > 0xFFFF) {
    return Damaged(input, "a largest sample value of " + std::to_string(input.maxval));
  }
  if (kind == '7') {
    input.alpha = tupleType.size() > 6 && tupleType.compare(tupleType.size() - 6, 6, "_ALPHA") == 0;
    if (input.alpha) tupleType.erase(tupleType.size() - 6);
    const uint32_t colours = input.depth - (input.alpha ? 1 : 0);
    if ((colours != 1 && colours != 3) || (input.alpha && input.depth < 2)) {
      input.error = "unsupported PAM: depth " + std::to_string(input.depth) + " of tuple type '" +
                    tupleType + "' (1 to 4 samples: grey or RGB, with or without alpha)";
      return false;
    }
    input.whiteIsOne = tupleType == "BLACKANDWHITE" && input.maxval == 1 && !input.alpha;
    if (tupleType == "BLACKANDWHITE" && !input.whiteIsOne) tupleType = "GRAYSCALE";
    if (colours == 3)
      tupleType = "RGB";
    else if (tupleType != "BLACKANDWHITE")
      tupleType = "GRAYSCALE";
  }
  if (l.width > kLargestPictSide || l.height > kLargestPictSide)
    return true;  // refused by the caller

  if (tupleType == "BLACKANDWHITE") {
    l.bits = 1;
    // PBM's 1 is black; PAM's BLACKANDWHITE 1 is white.
    if (input.whiteIsOne) {
      l.palette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    } else {
      l.palette = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    }
  } else if (tupleType == "GRAYSCALE") {
    l.bits = 8;
    for (uint32_t i = 0; i < 256; ++i) {
      const auto v = static_cast<uint8_t>(i);
      l.palette.push_back(PlatPaletteEntry{v, v, v, 0});
    }
  } else {
    l.bits = 24;
  }
  input.composited = input.alpha;
  l.stride = static_cast<uint32_t>(DibRowStride(l.width, l.bits));
  const uint32_t sampleBytes = input.maxval > 255 ? 2 : 1;
  if (kind == '4') {
    input.raw.resize((size_t{l.width} + 7) / 8);
  } else if (!Plain(input)) {
    input.raw.resize(size_t{l.width} * input.depth * sampleBytes);
  }
  return true;
}

bool ReadNetpbmRow(PictureInput& input, uint8_t* row) {
  RasterLayout& l = input.layout;
  const char kind = input.netpbmKind;
  if (!input.raw.empty() && !InputRead(input.stream, input.raw.data(), input.raw.size())) {
    input.error = input.stream.error.empty() ? "truncated: the netpbm pixel data ends early"
                                             : "cannot read: " + input.stream.error;
    return false;
  }
  if (kind == '4') {
    // The palette makes PBM's bits the indices as they stand.
    std::memcpy(row, input.raw.data(), input.raw.size());
    return true;
  }
  if (kind == '1') {
    for (uint32_t x = 0; x < l.width; ++x) {
      SkipSpace(input.stream);
      const int c = InputByte(input.stream);
      if (c != '0' && c != '1') {
        input.error = c < 0 ? "truncated: the netpbm pixel data ends early"
                            : "damaged netpbm data: a PBM pixel that is not 0 or 1";
        return false;
      }
      if (c == '1') row[x >> 3] = static_cast<uint8_t>(row[x >> 3] | (0x80u >> (x & 7)));
    }
    return true;
  }
  const uint8_t* raw = input.raw.data();
  const uint32_t largest = input.maxval;
  const uint32_t colours = input.depth - (input.alpha ? 1 : 0);
  for (uint32_t x = 0; x < l.width; ++x) {
    uint32_t s[4] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < input.depth; ++i) {
      if (!Sample(input, raw, s[i])) {
        if (input.error.empty()) {
          input.error = InputPeek(input.stream) < 0
                            ? "truncated: the netpbm pixel data ends early"
                            : "damaged netpbm data: a sample that is no number";
        }
        return false;
      }
    }
    if (input.alpha) {
      for (uint32_t i = 0; i < colours; ++i) s[i] = OnWhite(s[i], s[colours], largest);
    }
    if (l.bits == 1) {
      if (s[0] != 0) row[x >> 3] = static_cast<uint8_t>(row[x >> 3] | (0x80u >> (x & 7)));
    } else if (l.bits == 8) {
      row[x] = ToEightBits(s[0], largest);
    } else {
      row[3 * x] = ToEightBits(s[2], largest);
      row[3 * x + 1] = ToEightBits(s[1], largest);
      row[3 * x + 2] = ToEightBits(s[0], largest);
    }
  }
  return true;
}
