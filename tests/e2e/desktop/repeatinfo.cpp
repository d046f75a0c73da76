// The key repeat a Wayland compositor announces to its clients: a client of
// the compositor WAYLAND_DISPLAY names that takes the first seat's keyboard
// whenever the seat has one and prints every wl_keyboard.repeat_info as
// "RATE DELAY" (repeats a second, milliseconds), one line each, as it comes.
// "seat" is printed once the seat is bound, "no keyboard" when the seat
// loses its keyboard. Ends when the compositor goes away.
//   tactimo_repeatinfo
#include <wayland-client.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

wl_seat* seat = nullptr;
wl_keyboard* keyboard = nullptr;

void Say(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Keymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); }
void Enter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void Leave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void Key(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void Modifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void RepeatInfo(void*, wl_keyboard*, int32_t rate, int32_t delay) {
    char line[64];
    std::snprintf(line, sizeof line, "%d %d", int(rate), int(delay));
    Say(line);
}
const wl_keyboard_listener KeyboardListener = {Keymap, Enter, Leave, Key, Modifiers, RepeatInfo};

void Capabilities(void*, wl_seat* s, uint32_t capabilities) {
    bool has = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    if (has && !keyboard) {
        keyboard = wl_seat_get_keyboard(s);
        wl_keyboard_add_listener(keyboard, &KeyboardListener, nullptr);
    } else if (!has && keyboard) {
        wl_keyboard_release(keyboard);
        keyboard = nullptr;
        Say("no keyboard");
    }
}
void Name(void*, wl_seat*, const char*) {}
const wl_seat_listener SeatListener = {Capabilities, Name};

void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    // repeat_info and release came with version 4.
    if (seat || std::strcmp(interface, wl_seat_interface.name) != 0 || version < 4) return;
    seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 4));
    wl_seat_add_listener(seat, &SeatListener, nullptr);
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener RegistryListener = {Global, GlobalRemove};

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "tactimo_repeatinfo: no compositor to connect to\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &RegistryListener, nullptr);
    wl_display_roundtrip(display);
    if (!seat) {
        std::fprintf(stderr, "tactimo_repeatinfo: the compositor has no seat of version 4\n");
        return 1;
    }
    Say("seat");
    while (wl_display_dispatch(display) != -1) {}
    wl_display_disconnect(display);
    return 0;
}
