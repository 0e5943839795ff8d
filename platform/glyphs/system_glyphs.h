#pragma once
// The system's font renderer as the codec's glyph source, without
// anti-aliasing: natively FreeType over the fonts of Debian's packages
// (Liberation, DejaVu), in the Windows build GDI over the system's own
// fonts. The classic families map to metric-compatible faces: Helvetica,
// Geneva and Chicago to a sans serif, Times and New York to a serif,
// Courier and Monaco to a fixed-width face; other names by their class.
#include "pict/render/glyph_source.h"

struct SystemGlyphs;

// Null when the renderer cannot start or no face is installed. The
// plug-in owns the result and closes it when the picture is done.
SystemGlyphs* SystemGlyphsOpen();
void SystemGlyphsClose(SystemGlyphs* glyphs);
// The source's context is `glyphs`; valid until it is closed.
GlyphSource SystemGlyphsSource(SystemGlyphs* glyphs);
