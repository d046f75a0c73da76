// The input decoder. Sequences follow ECMA-48's shape: CSI (Esc [) then
// parameter bytes 30h-3Fh, intermediate bytes 20h-2Fh and one final byte
// 40h-7Eh; SS3 (Esc O) then one final byte. The keys they stand for are
// xterm's (the modifier as a second parameter: CSI 1;5A is Ctrl+Up), which
// also covers the VT220 and Linux console forms of the editing keys; the
// terminal description's own strings are looked up first.
#include "platform/terminal/decoder.h"

#include <algorithm>

#include "platform/terminal/keys.h"

namespace terminal {

namespace {

constexpr uint8_t Esc = 0x1B;

bool IsFinal(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
bool IsInside(uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }   // parameter or intermediate

void Emit(std::vector<InputEvent>& events, uint16_t keystroke) {
    if (keystroke != 0) events.push_back({InputEvent::Key, keystroke, {}});
}

// A parsed control sequence.
struct Control {
    char Marker = 0;              // private marker ('<', '?', ...) or 0
    int Count = 0;                // parameters present
    int Values[8] = {};           // each cut to 65535
    bool Intermediates = false;
    char Final = 0;
    int At(int index, int otherwise) const { return index < Count && Values[index] != 0 ? Values[index] : otherwise; }
};

Control Parse(const std::string& body) {
    Control control;
    size_t i = 0;
    if (i < body.size() && body[i] >= 0x3C && body[i] <= 0x3F) control.Marker = body[i++];
    bool any = false;
    for (; i < body.size(); ++i) {
        uint8_t byte = uint8_t(body[i]);
        if (byte >= '0' && byte <= '9') {
            if (control.Count < 8) {
                int& value = control.Values[control.Count];
                value = std::min(value * 10 + (byte - '0'), 65535);
            }
            any = true;
        } else if (byte == ';' || byte == ':') {
            if (control.Count < 8) ++control.Count;
            any = true;
        } else if (byte >= 0x20 && byte <= 0x2F) {
            control.Intermediates = true;
        } else if (IsFinal(byte)) {
            control.Final = char(byte);
        } else {
            control.Intermediates = true;   // a parameter byte out of place: read as nothing
        }
    }
    if (any && control.Count < 8) ++control.Count;
    return control;
}

// CSI n ~: the editing keys and F1-F12 (and F13-F20 as terminfo numbers them).
uint16_t TildeKey(int number, int modifier) {
    switch (number) {
    case 1: case 7: return KeystrokeForKey(Key::Home, modifier);
    case 2: return KeystrokeForKey(Key::Insert, modifier);
    case 3: return KeystrokeForKey(Key::Delete, modifier);
    case 4: case 8: return KeystrokeForKey(Key::End, modifier);
    case 5: return KeystrokeForKey(Key::PageUp, modifier);
    case 6: return KeystrokeForKey(Key::PageDown, modifier);
    default: break;
    }
    static const int Function[][2] = {{11, 1}, {12, 2}, {13, 3}, {14, 4}, {15, 5}, {17, 6}, {18, 7},
                                      {19, 8}, {20, 9}, {21, 10}, {23, 11}, {24, 12}, {25, 13}, {26, 14},
                                      {28, 15}, {29, 16}, {31, 17}, {32, 18}, {33, 19}, {34, 20}};
    for (const auto& key : Function)
        if (key[0] == number) return KeystrokeForFunctionKey(key[1], modifier);
    return 0;
}

// The final byte of CSI or SS3 that names a key by itself.
uint16_t LetterKey(char final, int modifier) {
    switch (final) {
    case 'A': return KeystrokeForKey(Key::Up, modifier);
    case 'B': return KeystrokeForKey(Key::Down, modifier);
    case 'C': return KeystrokeForKey(Key::Right, modifier);
    case 'D': return KeystrokeForKey(Key::Left, modifier);
    case 'H': return KeystrokeForKey(Key::Home, modifier);
    case 'F': return KeystrokeForKey(Key::End, modifier);
    case 'E': return KeystrokeForKey(Key::Center, modifier);
    case 'Z': return KeystrokeForKey(Key::BackTab, modifier);
    case 'P': case 'Q': case 'R': case 'S': return KeystrokeForFunctionKey(final - 'P' + 1, modifier);
    default: return 0;
    }
}

// The keypad in application mode (SS3 and a letter): what its keys type.
uint16_t KeypadKey(char final) {
    if (final == 'M') return KeystrokeForKey(Key::Enter, NoModifier);
    static const char Typed[] = "*+,-./0123456789";   // SS3 j to y
    if (final >= 'j' && final <= 'y') return KeystrokeForCharacter(char32_t(Typed[final - 'j']), false);
    if (final == 'X') return KeystrokeForCharacter(U'=', false);
    return 0;
}

MouseReport Report(int code, int column, int row, bool release) {
    MouseReport report;
    report.Button = code & 3;
    report.Motion = (code & 32) != 0;
    report.Wheel = (code & (64 | 128)) != 0;
    report.Release = release;
    // Coordinates count from 1; 0 (or less) is taken as the first cell.
    report.Column = std::clamp(column, 1, Decoder::MaxCoordinate + 1) - 1;
    report.Row = std::clamp(row, 1, Decoder::MaxCoordinate + 1) - 1;
    return report;
}

}  // namespace

void Decoder::Bind(const std::string& sequence, uint16_t keystroke) {
    if (sequence.size() < 2 || sequence.size() > MaxSequence || uint8_t(sequence[0]) != Esc || keystroke == 0) return;
    bound_[sequence] = keystroke;
}

void Decoder::Reset() {
    state_ = State::Ground;
    sequence_.clear();
    overlong_ = false;
    needed_ = 0;
    alt_ = false;
}

void Decoder::Feed(const char* bytes, size_t count, std::vector<InputEvent>& events) {
    for (size_t i = 0; i < count; ++i) Take(uint8_t(bytes[i]), events);
}

void Decoder::Take(uint8_t byte, std::vector<InputEvent>& events) {
    switch (state_) {
    case State::Ground:
        if (byte == Esc) {
            state_ = State::Escape;
            sequence_.assign(1, char(Esc));
        } else {
            StartCharacter(byte, false, events);
        }
        return;
    case State::Escape:
        TakeInEscape(byte, events);
        return;
    case State::Utf8:
        if (byte < lowest_ || byte > highest_) {
            // A broken character: dropped, and this byte read afresh.
            Reset();
            Take(byte, events);
            return;
        }
        character_ = character_ << 6 | (byte & 0x3F);
        lowest_ = 0x80;
        highest_ = 0xBF;
        if (--needed_ == 0) {
            bool alt = alt_;
            Reset();
            Emit(events, KeystrokeForCharacter(character_, alt));
        }
        return;
    case State::X10:
        mouse_[3 - needed_] = byte;
        if (--needed_ == 0) {
            Reset();
            int code = uint8_t(mouse_[0] - 32);
            // X10 has no release of its own button: button 3 is "all up".
            bool release = (code & 3) == 3 && (code & (32 | 64 | 128)) == 0;
            events.push_back({InputEvent::Mouse, 0, Report(code, mouse_[1] - 32, mouse_[2] - 32, release)});
        }
        return;
    }
}

// A character byte outside any sequence: ASCII at once, UTF-8 when whole.
void Decoder::StartCharacter(uint8_t byte, bool alt, std::vector<InputEvent>& events) {
    if (byte < 0x80) {
        Emit(events, KeystrokeForCharacter(byte, alt));
        return;
    }
    // Lead bytes and the range of the byte after them (no overlong forms, no
    // surrogates, nothing beyond U+10FFFF); anything else is dropped alone.
    int needed = 0;
    uint8_t lowest = 0x80, highest = 0xBF;
    if (byte >= 0xC2 && byte <= 0xDF) needed = 1;
    else if (byte >= 0xE0 && byte <= 0xEF) needed = 2;
    else if (byte >= 0xF0 && byte <= 0xF4) needed = 3;
    else return;
    if (byte == 0xE0) lowest = 0xA0;
    if (byte == 0xED) highest = 0x9F;
    if (byte == 0xF0) lowest = 0x90;
    if (byte == 0xF4) highest = 0x8F;
    state_ = State::Utf8;
    character_ = byte & (0x3F >> needed);
    needed_ = needed;
    lowest_ = lowest;
    highest_ = highest;
    alt_ = alt;
}

void Decoder::TakeInEscape(uint8_t byte, std::vector<InputEvent>& events) {
    if (sequence_.size() == 1) {
        if (byte == Esc) {
            // Esc typed twice: the first is a key of its own.
            Emit(events, KeystrokeForCharacter(Esc, false));
            return;
        }
        if (byte != '[' && byte != 'O') {
            // Alt and a key, unless the terminal description says otherwise.
            auto bound = bound_.find(sequence_ + char(byte));
            Reset();
            if (bound != bound_.end()) Emit(events, bound->second);
            else StartCharacter(byte, true, events);
            return;
        }
        sequence_ += char(byte);
        return;
    }
    if (byte < 0x20 || byte > 0x7E) {
        // Not part of any sequence: what was held is cut off, and dropped.
        Reset();
        Take(byte, events);
        return;
    }
    if (sequence_.size() < MaxSequence) sequence_ += char(byte);
    else overlong_ = true;
    if (!overlong_) {
        auto bound = bound_.lower_bound(sequence_);
        bool exact = bound != bound_.end() && bound->first == sequence_;
        auto next = exact ? std::next(bound) : bound;
        bool longer = next != bound_.end() && next->first.compare(0, sequence_.size(), sequence_) == 0;
        if (exact && !longer) {
            uint16_t keystroke = bound->second;
            Reset();
            Emit(events, keystroke);
            return;
        }
        if (longer) return;
        if (sequence_ == "\033[M") {
            state_ = State::X10;
            needed_ = 3;
            sequence_.clear();
            return;
        }
    }
    // SS3 takes one final byte (digits before it are an old form of the
    // modifier); CSI takes any number of parameters and intermediates first.
    // The Linux console's F1-F5 are CSI [ and a letter.
    if (IsInside(byte) || sequence_ == "\033[[") return;
    if (overlong_) {
        Reset();
        return;
    }
    Dispatch(events);
}

void Decoder::Dispatch(std::vector<InputEvent>& events) {
    std::string sequence = sequence_;
    bool csi = sequence[1] == '[';
    Control control = Parse(sequence.substr(2));
    Reset();
    if (!csi) {
        if (control.Marker != 0 || control.Intermediates) return;
        int modifier = control.At(0, NoModifier);
        uint16_t keystroke = LetterKey(control.Final, modifier);
        Emit(events, keystroke != 0 ? keystroke : KeypadKey(control.Final));
        return;
    }
    if (control.Marker == '<' && (control.Final == 'M' || control.Final == 'm') && !control.Intermediates) {
        if (control.Count != 3) return;
        events.push_back({InputEvent::Mouse, 0,
                          Report(control.Values[0], control.Values[1], control.Values[2], control.Final == 'm')});
        return;
    }
    if (sequence.size() == 4 && sequence[2] == '[') {
        char letter = sequence[3];
        if (letter >= 'A' && letter <= 'E') Emit(events, KeystrokeForFunctionKey(letter - 'A' + 1, NoModifier));
        return;
    }
    if (control.Marker != 0 || control.Intermediates) return;   // replies and reports: not keys
    if (control.Final == '~') {
        Emit(events, TildeKey(control.At(0, 0), control.At(1, NoModifier)));
        return;
    }
    // CSI 1;5A and CSI A alike.
    Emit(events, LetterKey(control.Final, control.At(1, NoModifier)));
}

void Decoder::Expire(std::vector<InputEvent>& events) {
    if (state_ == State::Escape && !overlong_) {
        if (sequence_.size() == 1) Emit(events, KeystrokeForCharacter(Esc, false));
        // Esc [ and Esc O alone were Alt+[ and Alt+O.
        else if (sequence_.size() == 2) Emit(events, KeystrokeForCharacter(char32_t(sequence_[1]), true));
    }
    Reset();
}

}  // namespace terminal
