#include "pict/render/text_font.h"

#include <cstddef>

namespace {

struct NumberedFont {
  int32_t number;
  const char* name;
};

constexpr NumberedFont kNumberedFonts[] = {
    {0, "Chicago"},
    {1, "Geneva"},
    {2, "New York"},
    {3, "Geneva"},
    {4, "Monaco"},
    {5, "Venice"},
    {6, "London"},
    {7, "Athens"},
    {8, "San Francisco"},
    {9, "Toronto"},
    {11, "Cairo"},
    {12, "Los Angeles"},
    {13, "Zapf Dingbats"},
    {14, "Bookman"},
    {15, "Helvetica Narrow"},
    {16, "Palatino"},
    {18, "Zapf Chancery"},
    {20, "Times"},
    {21, "Helvetica"},
    {22, "Courier"},
    {23, "Symbol"},
    {33, "Avant Garde"},
    {34, "New Century Schoolbook"},
};

struct ClassedFont {
  const char* name;
  FontClass fontClass;
};

constexpr ClassedFont kClassedFonts[] = {
    {"courier", FontClass::kMono},   {"courier new", FontClass::kMono},
    {"monaco", FontClass::kMono},    {"andale mono", FontClass::kMono},
    {"times", FontClass::kSerif},    {"times new roman", FontClass::kSerif},
    {"new york", FontClass::kSerif}, {"palatino", FontClass::kSerif},
    {"bookman", FontClass::kSerif},  {"new century schoolbook", FontClass::kSerif},
    {"georgia", FontClass::kSerif},  {"london", FontClass::kSerif},
    {"athens", FontClass::kSerif},   {"toronto", FontClass::kSerif},
};

bool SameName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char ca = *a;
    char cb = *b;
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

constexpr uint16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

}  // namespace

const char* FontNameForNumber(int32_t number) {
  for (const NumberedFont& font : kNumberedFonts) {
    if (font.number == number) return font.name;
  }
  return "";
}

FontClass FontClassForName(const char* name) {
  for (const ClassedFont& font : kClassedFonts) {
    if (SameName(name, font.name)) return font.fontClass;
  }
  return FontClass::kSans;
}

uint32_t MacRomanToUnicode(uint8_t code) {
  return code < 0x80 ? code : kMacRomanHigh[code - 0x80];
}
