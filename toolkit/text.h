// Counted strings and the text and number helpers.
// MidView and RightView return views into their source; IntToStr writes into
// a buffer of its own. Each returns a record of its own that its next call
// overwrites: callers use or copy a result at once.
#ifndef TACTIMO_TEXT_H
#define TACTIMO_TEXT_H

#include <stdint.h>

// A 16-bit length and that many bytes, no terminator.
struct CountedString {
    uint16_t Length;
    char* Chars;
};

// A counted string over a string literal (the literal is never written).
template <uint16_t N>
inline CountedString Literal(const char (&text)[N]) {
    return CountedString{uint16_t(N - 1), const_cast<char*>(text)};
}

const CountedString& MidView(const CountedString& source, int16_t start, int16_t length);
const CountedString& RightView(const CountedString& source, int16_t count);
const CountedString& IntToStr(int16_t value);
int16_t StrToInt(const CountedString& text);

// Appends source to target, whose buffer holds `capacity` bytes; what does not fit is dropped.
void AppendString(CountedString& target, uint16_t capacity, const CountedString& source);

#endif
