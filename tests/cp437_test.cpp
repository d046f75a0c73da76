// The code page 437 table: the glyphs the screens rely on, and every byte's
// glyph mapping back to the byte.
#include "platform/pc/cp437.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage437, GlyphsAndTypedBytes) {
    EXPECT_EQ(pc::GlyphOf(0x00), U' ');
    EXPECT_EQ(pc::GlyphOf(0xB1), U'\u2592');   // the menu's shade
    EXPECT_EQ(pc::GlyphOf(0x18), U'\u2191');   // the mouse screen's arrows
    EXPECT_EQ(pc::GlyphOf(0x19), U'\u2193');
    EXPECT_EQ(pc::GlyphOf(0x1A), U'\u2192');
    EXPECT_EQ(pc::GlyphOf(0x1B), U'\u2190');
    EXPECT_EQ(pc::GlyphOf(0x7F), U'\u2302');
    // Every byte but the blank has a glyph of its own: typed text maps back.
    for (int byte = 1; byte < 256; ++byte)
        EXPECT_EQ(pc::ByteOf(pc::GlyphOf(uint8_t(byte))), byte) << "byte " << byte;
}

}  // namespace
