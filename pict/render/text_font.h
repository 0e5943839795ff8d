#pragma once
// From what a picture says about its text (a font number, a font name, a
// character code) to what a glyph source needs.
#include <cstdint>

#include "pict/render/glyph_source.h"

// The family of a classic font number (0 the system font, 1 the
// application font, 2 New York, ..., 20 Times, 21 Helvetica, 22 Courier);
// "" for numbers without a well-known family.
const char* FontNameForNumber(int32_t number);

// The class of the named family: Courier and Monaco are fixed-width, Times,
// New York and the other book faces have serifs, the rest are sans serif.
// Case is ignored.
FontClass FontClassForName(const char* name);

// A picture's text is Mac Roman.
uint32_t MacRomanToUnicode(uint8_t code);
