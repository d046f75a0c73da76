// The terminal's input bytes as the program's input: BIOS keystroke words
// and mouse reports. Every decision about what the bytes mean is made here,
// in one state machine that owns no file and no clock: Esc alone or as the
// start of a sequence, Alt (Esc and a key), CSI and SS3 key sequences, the
// terminal description's own key strings, mouse reports in X10 and SGR form,
// and UTF-8.
//
// A sequence that stops half way is never waited out: the caller waits at
// most the Esc delay for its next byte and then calls Expire(), which decides
// it (Esc alone is Esc; a cut-off sequence is dropped). A byte that cannot
// continue what is held ends it, and is then read as itself, so no key is
// ever swallowed by what came before it.
//
// Map: MouseReport, InputEvent; Decoder (Bind, Feed, Pending, Expire).
#ifndef TACTIMO_TERMINAL_DECODER_H
#define TACTIMO_TERMINAL_DECODER_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace terminal {

// One mouse report, as the terminal gave it.
struct MouseReport {
    int Button;          // 0 left, 1 middle, 2 right, 3 none (motion alone, or X10's release)
    bool Motion;         // the mouse moved (with or without a button held)
    bool Release;        // a button went up (X10 does not say which)
    bool Wheel;          // a wheel step or a button beyond the third: no click
    int Column, Row;     // the cell, from 0; never more than MaxCoordinate
};

struct InputEvent {
    enum Kind { Key, Mouse } What;
    uint16_t Keystroke;  // Key: the BIOS keystroke word
    MouseReport Report;  // Mouse
};

class Decoder {
public:
    // The largest coordinate a report is taken to carry; larger numbers are
    // cut to it as they are read, so no arithmetic on them can overflow.
    static constexpr int MaxCoordinate = 9999;
    // The longest sequence kept; the rest of a longer one is skipped unread.
    static constexpr size_t MaxSequence = 32;

    // A key string from the terminal description (read with the keypad in
    // transmit mode). It wins over the built-in reading of the same bytes.
    // Strings not starting with Esc are ignored: single bytes are characters.
    void Bind(const std::string& sequence, uint16_t keystroke);

    // Bytes as they came; the events they complete are appended to `events`.
    void Feed(const char* bytes, size_t count, std::vector<InputEvent>& events);
    // Part of a sequence (or of a UTF-8 character) is held.
    bool Pending() const { return state_ != State::Ground; }
    // No byte has come for the Esc delay: what is held is decided now.
    void Expire(std::vector<InputEvent>& events);

private:
    enum class State {
        Ground,    // between keys
        Escape,    // sequence_ holds Esc and what followed it
        Utf8,      // inside a multi-byte character
        X10,       // after Esc [ M: three raw bytes of a mouse report
    };

    void Take(uint8_t byte, std::vector<InputEvent>& events);
    void TakeInEscape(uint8_t byte, std::vector<InputEvent>& events);
    void StartCharacter(uint8_t byte, bool alt, std::vector<InputEvent>& events);
    void Dispatch(std::vector<InputEvent>& events);
    void Reset();

    State state_ = State::Ground;
    std::string sequence_;           // Escape: from the Esc on, at most MaxSequence bytes
    bool overlong_ = false;          // Escape: more came than was kept; dropped at its end
    char32_t character_ = 0;         // Utf8: the bits so far
    int needed_ = 0;                 // Utf8: continuation bytes still to come; X10: bytes
    uint8_t lowest_ = 0x80, highest_ = 0xBF;   // Utf8: the range the next byte must be in
    bool alt_ = false;               // Utf8: the character came after an Esc
    uint8_t mouse_[3] = {};          // X10: the bytes so far
    std::map<std::string, uint16_t> bound_;    // the terminal description's key strings
};

}  // namespace terminal

#endif
