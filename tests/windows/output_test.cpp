// The closing lines as a file or pipe takes them on Windows: the DOS
// program's bytes, through the host program's UTF-8, back in code page 437
// byte for byte; a character the code page lacks as its nearest.
#include "platform/windows/text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/host/program.h"

namespace {

TEST(WindowsOutput, CodePage437GivesTheDosBytesBack) {
    std::string bytes;
    for (int byte = 0x20; byte < 0x100; ++byte)
        if (byte != 0x7F) bytes += char(byte);
    EXPECT_EQ(windows::InCodePage(windows::Wide(host::ConsoleText(bytes)), 437), bytes);
    // The DOS program's line ends become the stream's own (LF here).
    EXPECT_EQ(host::ConsoleText("KBSens: D1R10.KBS\r\n"), "KBSens: D1R10.KBS\n");
    EXPECT_EQ(windows::InCodePage(L"1.00 \u00D7 1.00", 437), "1.00 x 1.00");
}

TEST(WindowsOutput, Utf16AndUtf8BothWays) {
    std::string text = "r\u00E9glages \u2592 \U0001F600";
    EXPECT_EQ(windows::Utf8(windows::Wide(text)), text);
    EXPECT_EQ(windows::Wide("\u2592"), std::wstring(1, wchar_t(0x2592)));
}

}  // namespace
