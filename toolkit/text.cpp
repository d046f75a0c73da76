// Text and number helpers over counted strings. Positions and lengths are
// compared as unsigned 16-bit numbers, so a negative start lies beyond the
// end and a negative length or count reaches to the end; numbers wrap
// modulo 65536 instead of overflowing.
#include "toolkit/text.h"

#include "toolkit/state.h"

// One result record per routine; the next call of the same routine overwrites it.
PROGRAM_STATE static CountedString MidResult;
PROGRAM_STATE static CountedString RightResult;
PROGRAM_STATE static CountedString IntResult;
PROGRAM_STATE static char IntDigits[7];   // filled from the end: a sign and five digits

const CountedString& MidView(const CountedString& source, int16_t start, int16_t length) {
    uint16_t first = uint16_t(start) == 0 ? 1 : uint16_t(start);
    MidResult.Chars = source.Chars;
    if (first > source.Length) {
        MidResult.Length = 0;
        return MidResult;
    }
    uint16_t remainder = uint16_t(source.Length - first + 1);
    MidResult.Chars = source.Chars + (first - 1);
    MidResult.Length = uint16_t(length) < remainder ? uint16_t(length) : remainder;
    return MidResult;
}

const CountedString& RightView(const CountedString& source, int16_t count) {
    uint16_t length = uint16_t(count) < source.Length ? uint16_t(count) : source.Length;
    RightResult.Chars = source.Chars + (source.Length - length);
    RightResult.Length = length;
    return RightResult;
}

const CountedString& IntToStr(int16_t value) {
    bool negative = value < 0;
    uint16_t magnitude = negative ? uint16_t(0u - uint16_t(value)) : uint16_t(value);
    uint16_t at = sizeof IntDigits;
    do {
        IntDigits[--at] = char('0' + magnitude % 10);
        magnitude = uint16_t(magnitude / 10);
    } while (magnitude != 0);
    if (negative) IntDigits[--at] = '-';
    IntResult.Chars = IntDigits + at;
    IntResult.Length = uint16_t(sizeof IntDigits - at);
    return IntResult;
}

int16_t StrToInt(const CountedString& text) {
    uint16_t at = 0;
    while (at < text.Length && text.Chars[at] == ' ') ++at;
    bool negative = false;
    if (at < text.Length && text.Chars[at] == '-') {
        negative = true;
        ++at;
    }
    uint16_t value = 0;
    for (; at < text.Length; ++at) {
        char c = text.Chars[at];
        if (c == ' ') continue;
        if (c < '0' || c > '9') break;
        value = uint16_t(value * 10u + uint16_t(c - '0'));
    }
    if (negative) value = uint16_t(0u - value);
    return int16_t(value);
}

void AppendString(CountedString& target, uint16_t capacity, const CountedString& source) {
    for (uint16_t i = 0; i < source.Length && target.Length < capacity; ++i)
        target.Chars[target.Length++] = source.Chars[i];
}
