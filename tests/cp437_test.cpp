// The code page 437 table: the glyphs the screens rely on, every byte's
// glyph mapping back to the byte, and the DOS program's console bytes as the
// host's text.
#include "platform/pc/cp437.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/host/program.h"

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

TEST(CodePage437, ConsoleBytesBecomeTheHostsText) {
    // Only a CR that ends a line goes: every other byte below 80h stays.
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb", "a\rb"},
        {"a\n\rb", "a\n\rb"},
        {"\r\r\n", "\r\n"},
        {"end\r", "end\r"},
        {"\xB1 \x9E", "\u2592 \u20A7"},
    };
    for (const auto& c : cases) EXPECT_EQ(host::ConsoleText(c.first), c.second) << testing::PrintToString(c.first);
}

}  // namespace
