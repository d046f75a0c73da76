// The keyboard repeat in the desktop's own settings (see desktop.h).
//
// GIO: loaded once at run time (runtime.h) and never unloaded (GLib does not
// expect to be). Its log goes nowhere: a dropped write is found by reading
// the value back, not by reading GLib's text. Everything GLib does beyond
// loading runs in an errand (errand.h): the settings, dconf and the session
// bus are each given a bounded time to answer, GLib's threads live and die
// in the errand's child, and this process never has one.
//
// Plasma: kwriteconfig is run directly (no shell), one key per run, as an
// errand, its output thrown away; the user's file is never written by hand.
// The change signal carries the key names as byte arrays without a trailing
// NUL, as Plasma's own settings send them.
//
//   LoadGio                         the library
//   SessionBus, BackendKeeps        the session bus; whether GSettings' writes are kept
//   ColonList, FindOnPath           PATH and XDG_CURRENT_DESKTOP; Plasma's writer
//   ConfigChanged                   Plasma's change signal
//   DesktopNamed                    the desktop's name
//   GnomeRepeat                     schema lookup, one change, read back
//   KdeRepeat, KdeRepeatRate        the three keys, the signal; Plasma's units
#include "platform/terminal/desktop.h"

#include "platform/terminal/errand.h"
#include "platform/terminal/runtime.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace terminal {

// GLib's types, as far as these calls need them: everything is handled by
// pointer except the few integers and enumerations below.
struct GioSchemaSource;
struct GioSchema;
struct GioBackend;
struct GioVariant;
struct GioError;
struct GioLogField;
using GioType = unsigned long;          // GType (gsize)
using GioLogWriter = int (*)(int level, const GioLogField* fields, size_t count, void* data);
constexpr int GioLogWriterHandled = 1;  // G_LOG_WRITER_HANDLED
constexpr int GioBusTypeSession = 2;    // G_BUS_TYPE_SESSION

struct GioCalls {
    // GLib and GObject (reached through libgio's own dependencies)
    void (*LogSetWriterFunc)(GioLogWriter, void*, void (*)(void*));
    void (*ErrorFree)(GioError*);
    void (*ObjectUnref)(void*);
    const char* (*TypeNameFromInstance)(void*);
    // GSettings
    GioSchemaSource* (*SchemaSourceGetDefault)();
    GioSchema* (*SchemaSourceLookup)(GioSchemaSource*, const char* id, int recursive);
    int (*SchemaHasKey)(GioSchema*, const char* key);
    void (*SchemaUnref)(GioSchema*);
    GioSettings* (*SettingsNewFull)(GioSchema*, GioBackend*, const char* path);
    GioBackend* (*SettingsBackendGetDefault)();
    void (*SettingsDelay)(GioSettings*);
    void (*SettingsApply)(GioSettings*);
    void (*SettingsSync)();
    int (*SettingsSetUint)(GioSettings*, const char* key, unsigned value);
    int (*SettingsSetBoolean)(GioSettings*, const char* key, int value);
    unsigned (*SettingsGetUint)(GioSettings*, const char* key);
    int (*SettingsGetBoolean)(GioSettings*, const char* key);
    // GVariant and GDBus
    GioVariant* (*VariantNewString)(const char*);
    GioVariant* (*VariantNewFixedArray)(const char* elementType, const void* elements, size_t count, size_t size);
    GioVariant* (*VariantNewArray)(const char* childType, GioVariant* const* children, size_t count);
    GioVariant* (*VariantNewDictEntry)(GioVariant* key, GioVariant* value);
    GioVariant* (*VariantNewTuple)(GioVariant* const* children, size_t count);
    GioBus* (*BusGetSync)(int busType, void* cancellable, GioError** error);
    void (*ConnectionSetExitOnClose)(GioBus*, int exitOnClose);
    int (*ConnectionEmitSignal)(GioBus*, const char* destination, const char* path, const char* interface,
                                const char* name, GioVariant* parameters, GioError** error);
    int (*ConnectionFlushSync)(GioBus*, void* cancellable, GioError** error);
};

namespace {

const char GnomeKeyboardSchema[] = "org.gnome.desktop.peripherals.keyboard";
// Who an errand waits on, as the report names them.
const char GnomeName[] = "GNOME settings", SessionBusName[] = "the session bus", DconfName[] = "dconf";

int DiscardLog(int, const GioLogField*, size_t, void*) { return GioLogWriterHandled; }

// The library's calls, or nullptr when it or one of them is missing.
const GioCalls* FindGio() {
    static GioCalls g;
    Libraries libraries{"libgio-2.0.so.0"};
    libraries.Find(0, "g_log_set_writer_func", g.LogSetWriterFunc);
    libraries.Find(0, "g_error_free", g.ErrorFree);
    libraries.Find(0, "g_object_unref", g.ObjectUnref);
    libraries.Find(0, "g_type_name_from_instance", g.TypeNameFromInstance);
    libraries.Find(0, "g_settings_schema_source_get_default", g.SchemaSourceGetDefault);
    libraries.Find(0, "g_settings_schema_source_lookup", g.SchemaSourceLookup);
    libraries.Find(0, "g_settings_schema_has_key", g.SchemaHasKey);
    libraries.Find(0, "g_settings_schema_unref", g.SchemaUnref);
    libraries.Find(0, "g_settings_new_full", g.SettingsNewFull);
    libraries.Find(0, "g_settings_backend_get_default", g.SettingsBackendGetDefault);
    libraries.Find(0, "g_settings_delay", g.SettingsDelay);
    libraries.Find(0, "g_settings_apply", g.SettingsApply);
    libraries.Find(0, "g_settings_sync", g.SettingsSync);
    libraries.Find(0, "g_settings_set_uint", g.SettingsSetUint);
    libraries.Find(0, "g_settings_set_boolean", g.SettingsSetBoolean);
    libraries.Find(0, "g_settings_get_uint", g.SettingsGetUint);
    libraries.Find(0, "g_settings_get_boolean", g.SettingsGetBoolean);
    libraries.Find(0, "g_variant_new_string", g.VariantNewString);
    libraries.Find(0, "g_variant_new_fixed_array", g.VariantNewFixedArray);
    libraries.Find(0, "g_variant_new_array", g.VariantNewArray);
    libraries.Find(0, "g_variant_new_dict_entry", g.VariantNewDictEntry);
    libraries.Find(0, "g_variant_new_tuple", g.VariantNewTuple);
    libraries.Find(0, "g_bus_get_sync", g.BusGetSync);
    libraries.Find(0, "g_dbus_connection_set_exit_on_close", g.ConnectionSetExitOnClose);
    libraries.Find(0, "g_dbus_connection_emit_signal", g.ConnectionEmitSignal);
    libraries.Find(0, "g_dbus_connection_flush_sync", g.ConnectionFlushSync);
    if (!libraries.Keep()) return nullptr;
    // Before anything else GLib does, so not even its first message shows.
    g.LogSetWriterFunc(DiscardLog, nullptr, nullptr);
    return &g;
}

// The library, loaded once for the run.
const GioCalls* LoadGio() {
    static const GioCalls* loaded = FindGio();
    return loaded;
}

// Drops an error GLib reported; true when there was none.
bool NoError(const GioCalls& gio, GioError* error) {
    if (!error) return true;
    gio.ErrorFree(error);
    return false;
}

// The shared session bus connection, or nullptr when none answers; in an
// errand, which waits on the bus meanwhile. A bus that goes away later must
// not end the errand, as GIO's shared connection would by default.
GioBus* SessionBus(const GioCalls& gio, Errand& errand) {
    errand.Waiting(SessionBusName);
    GioError* error = nullptr;
    GioBus* bus = gio.BusGetSync(GioBusTypeSession, nullptr, &error);
    if (!NoError(gio, error) || !bus) return nullptr;
    gio.ConnectionSetExitOnClose(bus, 0);
    return bus;
}

// Whether a write through GLib's default settings backend is kept, and kept
// where someone else reads it. The memory backend (no dconf installed)
// forgets at exit; the keyfile backend writes its file directly; dconf, and
// any other, reach their store over the session bus.
bool BackendKeeps(const GioCalls& gio, Errand& errand) {
    GioBackend* backend = gio.SettingsBackendGetDefault();
    if (!backend) return false;
    const char* name = gio.TypeNameFromInstance(backend);
    std::string type = name ? name : "";
    gio.ObjectUnref(backend);
    if (type == "GMemorySettingsBackend" || type == "GNullSettingsBackend") return false;
    if (type == "GKeyfileSettingsBackend") return true;
    return SessionBus(gio, errand) != nullptr;
}

// The entries of a colon-separated list (PATH, XDG_CURRENT_DESKTOP), empty
// ones included.
std::vector<std::string> ColonList(const char* list) {
    std::vector<std::string> entries;
    if (!list) return entries;
    std::string rest = list;
    for (size_t colon; (colon = rest.find(':')) != std::string::npos; rest.erase(0, colon + 1))
        entries.push_back(rest.substr(0, colon));
    entries.push_back(rest);
    return entries;
}

// The first executable of that name in an absolute PATH directory, or "".
// Relative entries are skipped: the program runs in whatever directory keeps
// the user's control files, and nothing found there is run.
std::string FindOnPath(const char* name) {
    for (const std::string& dir : ColonList(std::getenv("PATH"))) {
        if (dir.empty() || dir[0] != '/') continue;
        std::string candidate = dir + "/" + name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

// ConfigChanged(a{saay}) on /kcminputrc: group "Keyboard", its changed keys.
bool ConfigChanged(const GioCalls& gio, GioBus* bus, const std::vector<std::string>& keys) {
    std::vector<GioVariant*> names;
    for (const std::string& key : keys) names.push_back(gio.VariantNewFixedArray("y", key.data(), key.size(), 1));
    GioVariant* entry = gio.VariantNewDictEntry(gio.VariantNewString("Keyboard"),
                                                gio.VariantNewArray("ay", names.data(), names.size()));
    GioVariant* groups = gio.VariantNewArray("{saay}", &entry, 1);
    GioVariant* parameters = gio.VariantNewTuple(&groups, 1);
    GioError* error = nullptr;
    gio.ConnectionEmitSignal(bus, nullptr, "/kcminputrc", "org.kde.kconfig.notify", "ConfigChanged",
                             parameters, &error);
    if (!NoError(gio, error)) return false;
    // Sent before the program can end.
    gio.ConnectionFlushSync(bus, nullptr, &error);
    return NoError(gio, error);
}

}  // namespace

Desktop DesktopNamed(const char* current) {
    for (const std::string& name : ColonList(current)) {
        if (name == "GNOME") return Desktop::Gnome;
        if (name == "KDE") return Desktop::Kde;
    }
    return Desktop::Other;
}

namespace {

// In an errand: GNOME's keyboard settings, or nullptr when the schema or one
// of its keys is not installed, or (`kept`) the backend would not keep a
// write.
GioSettings* KeyboardSettings(const GioCalls& gio, Errand& errand, bool kept) {
    // Creating settings for a schema that is not installed ends the process
    // inside GLib, so the schema is looked up first.
    GioSchemaSource* source = gio.SchemaSourceGetDefault();
    if (!source) return nullptr;
    GioSchema* schema = gio.SchemaSourceLookup(source, GnomeKeyboardSchema, 1);
    if (!schema) return nullptr;
    bool complete = gio.SchemaHasKey(schema, "delay") && gio.SchemaHasKey(schema, "repeat-interval") &&
                    gio.SchemaHasKey(schema, "repeat");
    GioSettings* settings = nullptr;
    if (complete && (!kept || BackendKeeps(gio, errand))) settings = gio.SettingsNewFull(schema, nullptr, nullptr);
    gio.SchemaUnref(schema);
    return settings;
}

// The writes go to dconf (over the session bus), which may not answer.
bool ThroughDconf(const GioCalls& gio) {
    GioBackend* backend = gio.SettingsBackendGetDefault();
    if (!backend) return false;
    const char* name = gio.TypeNameFromInstance(backend);
    bool dconf = name && std::string(name) == "DConfSettingsBackend";
    gio.ObjectUnref(backend);
    return dconf;
}

}  // namespace

std::unique_ptr<GnomeRepeat> GnomeRepeat::Open() {
    const GioCalls* gio = LoadGio();
    if (!gio) return nullptr;
    Outcome found = RunErrand(GnomeName, [gio](Errand& errand) { return KeyboardSettings(*gio, errand, true) ? 0 : 1; });
    if (found.How != Outcome::Done || found.Code != 0) return nullptr;
    return std::unique_ptr<GnomeRepeat>(new GnomeRepeat(gio));
}

GnomeRepeat::~GnomeRepeat() = default;

bool GnomeRepeat::Write(unsigned delayMillis, unsigned intervalMillis) {
    // The errand is GNOME's settings' until its child turns to dconf, so a
    // dconf that stopped answering is only known by its own name.
    if (GivenUp(DconfName)) return false;
    const GioCalls& gio = *gio_;
    Outcome written = RunErrand(GnomeName, [&](Errand& errand) {
        GioSettings* settings = KeyboardSettings(gio, errand, false);
        if (!settings) return 1;
        if (ThroughDconf(gio)) errand.Waiting(DconfName);
        // One change for the three keys, so the desktop applies them together.
        gio.SettingsDelay(settings);
        gio.SettingsSetUint(settings, "delay", delayMillis);
        gio.SettingsSetUint(settings, "repeat-interval", intervalMillis);
        gio.SettingsSetBoolean(settings, "repeat", 1);
        gio.SettingsApply(settings);
        gio.SettingsSync();
        // A write the backend could not deliver is dropped without a word;
        // what reads back is what the desktop has.
        bool kept = gio.SettingsGetUint(settings, "delay") == delayMillis &&
                    gio.SettingsGetUint(settings, "repeat-interval") == intervalMillis &&
                    gio.SettingsGetBoolean(settings, "repeat");
        return kept ? 0 : 1;
    });
    return written.How == Outcome::Done && written.Code == 0;
}

std::unique_ptr<KdeRepeat> KdeRepeat::Open() {
    std::string writer = FindOnPath("kwriteconfig6");
    if (writer.empty()) writer = FindOnPath("kwriteconfig5");
    if (writer.empty()) return nullptr;
    const GioCalls* gio = LoadGio();
    bool bus = false;
    if (gio) {
        Outcome joined = RunErrand(SessionBusName, [gio](Errand& errand) { return SessionBus(*gio, errand) ? 0 : 1; });
        bus = joined.How == Outcome::Done && joined.Code == 0;
    }
    return std::unique_ptr<KdeRepeat>(new KdeRepeat(writer, gio, bus));
}

KdeRepeat::~KdeRepeat() = default;

bool KdeRepeat::Write(unsigned delayMillis, const std::string& repeatRate) {
    const std::pair<const char*, std::string> entries[] = {
        {"RepeatDelay", std::to_string(delayMillis)},
        {"RepeatRate", repeatRate},
        {"KeyRepeat", "repeat"},
    };
    // Named by its own name ("kwriteconfig5") when it does not return.
    const std::string name = writer_.substr(writer_.rfind('/') + 1);
    std::vector<std::string> written;
    bool ok = true;
    for (const auto& entry : entries) {
        Outcome run = RunBounded(name, writer_, {"--file", "kcminputrc", "--group", "Keyboard", "--key", entry.first, entry.second});
        if (run.How == Outcome::Done && run.Code == 0)
            written.push_back(entry.first);
        else
            ok = false;
    }
    if (written.empty() || !bus_) return ok;
    Outcome sent = RunErrand(SessionBusName, [&](Errand& errand) {
        GioBus* bus = SessionBus(*gio_, errand);
        return bus && ConfigChanged(*gio_, bus, written) ? 0 : 1;
    });
    return sent.How == Outcome::Done && sent.Code == 0 && ok;
}

std::string KdeRepeatRate(uint32_t periodMicros) {
    if (periodMicros == 0) return "0";
    uint32_t centi = (100000000u + periodMicros / 2) / periodMicros;
    std::string text = std::to_string(centi / 100);
    unsigned fraction = centi % 100;
    if (fraction != 0) {
        text += '.';
        text += char('0' + fraction / 10);
        if (fraction % 10 != 0) text += char('0' + fraction % 10);
    }
    return text;
}

}  // namespace terminal
