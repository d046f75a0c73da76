// Code page 437 glyphs: what each byte of text screen memory looks like, and
// which byte a typed Unicode character stands for.
#ifndef TACTIMO_PC_CP437_H
#define TACTIMO_PC_CP437_H

#include <cstdint>
#include <string>

namespace pc {

// The code point drawn for a screen byte (00h as a blank).
char32_t GlyphOf(uint8_t byte);
// The byte whose glyph is `glyph`, or -1 when code page 437 has none.
int ByteOf(char32_t glyph);
// A code point of the Basic Multilingual Plane as UTF-8 (every glyph is one).
std::string Utf8Of(char32_t glyph);

}  // namespace pc

#endif
