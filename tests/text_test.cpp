// The text and number helpers: views cut with unsigned positions, decimal
// text of 16-bit values, and the blank-skipping, wrapping number reader.
#include <gtest/gtest.h>

#include <string>

#include "toolkit/text.h"

namespace {

// The characters of a view that lies within `source`. A view that reaches
// outside it (a broken MidView) gives a note instead of its bytes: raw memory
// in a failure message could hold gtest's own "[  SKIPPED ]" and hide the
// failure.
std::string Of(const CountedString& text, const CountedString& source) {
    if (text.Length == 0) return "";
    if (text.Chars < source.Chars || text.Chars + text.Length > source.Chars + source.Length)
        return "<a view of " + std::to_string(text.Length) + " characters outside its source>";
    return std::string(text.Chars, text.Length);
}

// The characters of a number's text: at most six ("-32768").
std::string Of(const CountedString& text) {
    if (text.Length > 6) return "<" + std::to_string(text.Length) + " characters for a 16-bit number>";
    return std::string(text.Chars, text.Length);
}

CountedString Abcde() { return Literal("ABCDE"); }

struct MidCase {
    int16_t Start, Length;
    const char* Expected;
};

TEST(MidView, CutsWithUnsignedStartAndLength) {
    const MidCase cases[] = {
        {2, 3, "BCD"}, {0, 2, "AB"},  {5, 9, "E"},     {6, 1, ""},
        {-1, 3, ""},   {2, -1, "BCDE"}, {1, 0, ""},    {1, 5, "ABCDE"},
    };
    CountedString source = Abcde();
    for (const MidCase& c : cases) {
        const CountedString& view = MidView(source, c.Start, c.Length);
        EXPECT_EQ(Of(view, source), c.Expected) << "start " << c.Start << ", length " << c.Length;
        if (view.Length > 0) EXPECT_GE(view.Chars, source.Chars) << "a view, not a copy";
    }
    CountedString empty = Literal("");
    for (int16_t start : {int16_t(0), int16_t(1), int16_t(-1)})
        EXPECT_EQ(MidView(empty, start, 5).Length, 0);
}

TEST(MidView, NextCallOverwritesTheRecordButRightViewDoesNot) {
    CountedString source = Abcde();
    const CountedString& first = MidView(source, 1, 2);
    RightView(source, 1);
    EXPECT_EQ(Of(first, source), "AB");
    MidView(source, 4, 2);
    EXPECT_EQ(Of(first, source), "DE");
}

TEST(RightView, TakesTheLastCharactersWithUnsignedCount) {
    const std::pair<int16_t, const char*> cases[] = {{2, "DE"}, {9, "ABCDE"}, {-1, "ABCDE"}, {0, ""}, {5, "ABCDE"}};
    CountedString source = Abcde();
    for (const auto& [count, expected] : cases) EXPECT_EQ(Of(RightView(source, count), source), expected) << count;
}

TEST(IntToStr, WritesDecimalWithoutBlanks) {
    const std::pair<int16_t, const char*> cases[] = {
        {0, "0"}, {7, "7"}, {-7, "-7"}, {32767, "32767"}, {-32768, "-32768"}, {10, "10"}, {255, "255"}};
    for (const auto& [value, expected] : cases) EXPECT_EQ(Of(IntToStr(value)), expected) << value;
}

TEST(StrToInt, SkipsBlanksAndWrapsModulo65536) {
    const std::pair<const char*, int16_t> cases[] = {
        {"12", 12},   {" 12", 12},  {"1 2", 12},  {"12AB", 12}, {"-7", -7},     {" -7", -7},
        {"- 7", -7},  {"", 0},      {"   ", 0},   {"-", 0},     {"+5", 0},      {"A1", 0},
        {"--5", 0},   {"5-5", 5},   {"32768", -32768},          {"65535", -1},  {"70000", 4464},
        {"\t5", 0},   {"5.", 5},    {"E", 0},     {"S.", 0},    {"8V1", 8},     {"S  ", 0},
    };
    for (const auto& [text, expected] : cases) {
        CountedString counted{uint16_t(std::char_traits<char>::length(text)), const_cast<char*>(text)};
        EXPECT_EQ(StrToInt(counted), expected) << '"' << text << '"';
    }
}

}  // namespace
