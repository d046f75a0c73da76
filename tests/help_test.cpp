// What --help and the manual page say about the numbers and the screen's
// size: the typematic table --help prints holds every speed level once with
// the keyboard's own rate, the manual page carries the same block, both list
// the fatal report's error numbers as the program gives them, and the
// message for a screen too small fits the screen it is shown on.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/frontend.h"
#include "platform/host/options.h"
#include "platform/host/screensize.h"
#include "platform/pc/typematic.h"
#include "tests/harness/error_table.h"

namespace {

std::string HelpText() {
    char program[] = "tactimo", option[] = "--help";
    char* argv[] = {program, option, nullptr};
    host::Options options;
    testing::internal::CaptureStdout();
    int code = host::ParseOptions(2, argv, options);
    std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The typematic block of --help: from its "Delay (D):" line to the blank line.
std::vector<std::string> HelpTable() {
    std::vector<std::string> block;
    bool in = false;
    for (const std::string& line : Lines(HelpText())) {
        if (line.rfind("Delay (D):", 0) == 0) in = true;
        if (in && line.empty()) break;
        if (in) block.push_back(line);
    }
    return block;
}

TEST(Help, TypematicTableIsTheKeyboards) {
    std::vector<std::string> table = HelpTable();
    ASSERT_GE(table.size(), 3u);
    EXPECT_EQ(table[0], "Delay (D): 0 250 ms, 1 500 ms, 2 750 ms, 3 1000 ms.");
    EXPECT_EQ(table[1], "Speed level (R), repeats a second:");
    // Every level 2 to 30 once, beside its rate code's rate (30 - level).
    std::map<int, std::string> found;
    for (size_t row = 2; row < table.size(); ++row) {
        std::istringstream cells(table[row]);
        int level;
        std::string rate;
        while (cells >> level >> rate) {
            EXPECT_EQ(found.count(level), 0u) << "level " << level << " twice";
            found[level] = rate;
        }
    }
    ASSERT_EQ(found.size(), 29u);
    for (int level = 2; level <= 30; ++level) {
        ASSERT_EQ(found.count(level), 1u) << "level " << level << " missing";
        EXPECT_EQ(found[level] + " repeats/s", pc::RepeatsPerSecond(uint8_t(30 - level))) << "level " << level;
    }
    // The figures people check first.
    EXPECT_EQ(found[10], "5.0");
    EXPECT_EQ(found[2], "2.5");
    EXPECT_EQ(found[30], "30.0");
    EXPECT_EQ(found[6], "3.75");
}

// The manual page's block, between the .nf and .fi after "Delay (D):" begins.
TEST(Manual, TypematicTableIsHelps) {
    std::ifstream page(TACTIMO_SOURCE_DIR "/doc/tactimo.1");
    ASSERT_TRUE(page) << "no doc/tactimo.1";
    std::vector<std::string> block;
    bool in = false;
    for (std::string line; std::getline(page, line);) {
        if (line.rfind("Delay (D):", 0) == 0) in = true;
        if (in && line == ".fi") break;
        if (in) block.push_back(line);
    }
    std::vector<std::string> help = HelpTable();
    std::string expected;
    for (const std::string& line : help) expected += line + "\n";
    EXPECT_EQ(block, help) << "doc/tactimo.1's table is not --help's; it should read:\n" << expected;
}

// The Windows manual's block, indented, from "Delay (D):" to the blank line.
TEST(Manual, WindowsManualsTypematicTableIsHelps) {
    std::ifstream text(TACTIMO_SOURCE_DIR "/doc/tactimo-windows.txt");
    ASSERT_TRUE(text) << "no doc/tactimo-windows.txt";
    std::vector<std::string> block;
    const std::string indent(8, ' ');
    for (std::string line; std::getline(text, line);) {
        if (block.empty() && line.rfind(indent + "Delay (D):", 0) != 0) continue;
        if (line.empty()) break;
        block.push_back(line.substr(indent.size()));
    }
    EXPECT_EQ(block, HelpTable());
}

// Text with its line breaks and runs of blanks as single blanks, and the
// manual's escapes for a hyphen as the hyphen.
std::string Joined(const std::string& text) {
    std::string joined;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\\-") == 0) {
            joined += '-';
            ++i;
        } else if (text[i] == '\n' || text[i] == ' ') {
            if (!joined.empty() && joined.back() != ' ') joined += ' ';
        } else {
            joined += text[i];
        }
    }
    return joined;
}

// The numbers listed between `start` and `end`, each with the words after
// it: "53, the file is gone (...); 57, ..." gives 53 -> "the file is gone
// (...)".
std::map<int, std::string> NumbersListed(const std::string& text, const std::string& start, const std::string& end) {
    std::map<int, std::string> listed;
    size_t from = text.find(start);
    if (from == std::string::npos) return listed;
    from += start.size();
    std::string list = text.substr(from, text.find(end, from) - from);
    static const std::regex item("(\\d+),? (.*?)(?=[;,]? \\d+,? |$)");
    for (std::sregex_iterator i(list.begin(), list.end(), item), none; i != none; ++i)
        listed[std::stoi((*i)[1])] = (*i)[2];
    return listed;
}

std::string FileText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The table's words with the folder called as a text calls it.
std::string InWords(std::string words, const std::string& folder) {
    size_t at = words.find("directory");
    if (at != std::string::npos) words.replace(at, 9, folder);
    return words;
}

// Both manuals' lists and --help's name each number of the table once, with
// the table's words, and no other.
TEST(ErrorNumbers, TheManualsAndHelpListTheProgramsNumbers) {
    struct Text {
        const char* Name;
        std::string Text, Start, End, Folder;
    } texts[] = {
        {"doc/tactimo.1", Joined(FileText(TACTIMO_SOURCE_DIR "/doc/tactimo.1")),
         "The numbers, the same in the Windows program: ", ". ", "directory"},
        {"doc/tactimo-windows.txt", Joined(FileText(TACTIMO_SOURCE_DIR "/doc/tactimo-windows.txt")), "The numbers: ",
         " WHAT IT CHANGES", "folder"},
        {"--help", Joined(HelpText()), "report, where N is ", "); ", host::FrontEndHelp().Folder},
    };
    for (const Text& text : texts) {
        SCOPED_TRACE(text.Name);
        ASSERT_NE(text.Text, "") << "no text";
        std::map<int, std::string> listed = NumbersListed(text.Text, text.Start, text.End);
        std::map<int, std::string> expected;
        for (const harness::ErrorNumber& row : harness::ErrorNumbers) expected[row.Number] = InWords(row.Words, text.Folder);
        ASSERT_EQ(listed.size(), expected.size()) << text.Text;
        for (const auto& number : expected) {
            ASSERT_EQ(listed.count(number.first), 1u) << number.first << " is not listed";
            EXPECT_EQ(listed[number.first].rfind(number.second, 0), 0u)
                << number.first << " is \"" << listed[number.first] << "\", not \"" << number.second << "\"";
        }
    }
}

// The screen as the front end names it: "terminal", "console window".
TEST(TooSmall, MessageSaysBothSizesAndHowOn) {
    const std::string screen = host::FrontEndHelp().Screen;
    EXPECT_EQ(host::TooSmallLines(80, 24, screen),
              (std::vector<std::string>{"Tactimo needs at least 80x25; the " + screen + " is 80x24.",
                                        "Enlarge the window to go on, or press Esc to leave without saving."}));
    // Where a new size is only found at the next key, the message asks for one.
    EXPECT_EQ(host::TooSmallLines(80, 24, screen, true)[1],
              "Enlarge the window and press a key, or press Esc to leave without saving.");
    EXPECT_EQ(host::NothingSavedLine(80, 24, screen), "Nothing saved: the " + screen + " was 80x24, smaller than 80x25.");
    // Narrower than a line: broken at blanks (a word longer than the screen
    // is cut), no line empty or starting with a blank, nothing lost.
    auto letters = [](const std::string& text) {
        std::string kept;
        for (char c : text)
            if (c != ' ') kept += c;
        return kept;
    };
    for (int width : {1, 5, 20, 30, 52, 79}) {
        SCOPED_TRACE(width);
        std::string joined;
        for (const std::string& line : host::TooSmallLines(width, 10, screen)) {
            EXPECT_LE(int(line.size()), width);
            ASSERT_FALSE(line.empty());
            EXPECT_NE(line.front(), ' ');
            joined += line;
        }
        EXPECT_EQ(letters(joined), letters("Tactimo needs at least 80x25; the " + screen + " is " + std::to_string(width) +
                                           "x10.Enlarge the window to go on, or press Esc to leave without saving."));
    }
    EXPECT_EQ(host::TooSmallLines(30, 5, screen)[0], "Tactimo needs at least 80x25;");
}

TEST(TooSmall, ASentenceAsWideAsTheTerminalStaysWhole) {
    // The first sentence is 52 characters at every two-digit width, the
    // second 66: one column less breaks it at its last blank, its own width
    // and one more keep it on one line.
    const std::string enlarge = "Enlarge the window to go on, or press Esc to leave without saving.";
    const std::vector<std::string> enlargeBroken = {"Enlarge the window to go on, or press Esc to leave",
                                                    "without saving."};
    struct Case {
        int Width;
        std::vector<std::string> Lines;
    };
    const Case cases[] = {
        {51, {"Tactimo needs at least 80x25; the terminal is", "51x10.", enlargeBroken[0], enlargeBroken[1]}},
        {52, {"Tactimo needs at least 80x25; the terminal is 52x10.", enlargeBroken[0], enlargeBroken[1]}},
        {53, {"Tactimo needs at least 80x25; the terminal is 53x10.", enlargeBroken[0], enlargeBroken[1]}},
        {65, {"Tactimo needs at least 80x25; the terminal is 65x10.",
              "Enlarge the window to go on, or press Esc to leave without", "saving."}},
        {66, {"Tactimo needs at least 80x25; the terminal is 66x10.", enlarge}},
        {67, {"Tactimo needs at least 80x25; the terminal is 67x10.", enlarge}},
    };
    for (const Case& c : cases) EXPECT_EQ(host::TooSmallLines(c.Width, 10, "terminal"), c.Lines) << "width " << c.Width;
}

}  // namespace
