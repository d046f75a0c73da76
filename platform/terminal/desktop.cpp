// The keyboard repeat in the desktop's own settings (see desktop.h).
//
// GIO: loaded once at run time (runtime.h) and never unloaded (GLib does not expect to
// be). Its log goes nowhere: a warning while the program owns the screen
// would land in the middle of it, and a dropped write is found by reading
// the value back, not by reading GLib's text. GLib starts threads of its own
// (the bus worker, dconf's writer); they are started with every signal
// blocked, so the terminal's signals always reach the thread that waits for
// keys.
//
// Plasma: kwriteconfig is run directly (no shell), one key per run, its
// output thrown away; the user's file is never written by hand. The change
// signal carries the key names as byte arrays without a trailing NUL, as
// Plasma's own settings send them.
//
//   SignalsHeld, LoadGio            the guard around every call into GLib, the library
//   SessionBus, BackendKeeps        the session bus; whether GSettings' writes are kept
//   ColonList, FindOnPath           PATH and XDG_CURRENT_DESKTOP; Plasma's writer
//   RunQuietly, ConfigChanged       running the writer; Plasma's change signal
//   DesktopNamed                    the desktop's name
//   GnomeRepeat                     schema lookup, one change, read back
//   KdeRepeat, KdeRepeatRate        the three keys, the signal; Plasma's units
#include "platform/terminal/desktop.h"

#include "platform/terminal/runtime.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
    int (*MainContextIteration)(void* context, int mayBlock);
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

int DiscardLog(int, const GioLogField*, size_t, void*) { return GioLogWriterHandled; }

// Every signal blocked while GLib runs, so any thread it starts meanwhile
// inherits a mask that keeps it from ever taking one.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &saved_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_;
};

// The library's calls, or nullptr when it or one of them is missing.
const GioCalls* FindGio() {
    static GioCalls g;
    Libraries libraries{"libgio-2.0.so.0"};
    libraries.Find(0, "g_log_set_writer_func", g.LogSetWriterFunc);
    libraries.Find(0, "g_error_free", g.ErrorFree);
    libraries.Find(0, "g_main_context_iteration", g.MainContextIteration);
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

// Runs what GLib has queued for the main context (change notifications
// nobody here listens to), so it does not pile up over a long run.
void Drain(const GioCalls& gio) {
    while (gio.MainContextIteration(nullptr, 0)) {}
}

// The shared session bus connection, or nullptr when none answers. A bus
// that goes away later must not end the program, as GIO's shared connection
// would by default.
GioBus* SessionBus(const GioCalls& gio) {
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
bool BackendKeeps(const GioCalls& gio) {
    GioBackend* backend = gio.SettingsBackendGetDefault();
    if (!backend) return false;
    const char* name = gio.TypeNameFromInstance(backend);
    std::string type = name ? name : "";
    gio.ObjectUnref(backend);
    if (type == "GMemorySettingsBackend" || type == "GNullSettingsBackend") return false;
    if (type == "GKeyfileSettingsBackend") return true;
    // Held for the run: the check and the writes share one connection.
    static GioBus* bus = SessionBus(gio);
    return bus != nullptr;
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

// Runs `program` with `arguments` (no shell), standard input, output and
// error on /dev/null; true when it ran and exited with 0.
bool RunQuietly(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return false;
    sigset_t none;
    sigemptyset(&none);
    pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec: GLib's
        // threads may hold locks the child would never see released.
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(null);
    if (pid < 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

std::unique_ptr<GnomeRepeat> GnomeRepeat::Open() {
    SignalsHeld held;
    const GioCalls* gio = LoadGio();
    if (!gio) return nullptr;
    // Creating settings for a schema that is not installed ends the process
    // inside GLib, so the schema is looked up first.
    GioSchemaSource* source = gio->SchemaSourceGetDefault();
    if (!source) return nullptr;
    GioSchema* schema = gio->SchemaSourceLookup(source, GnomeKeyboardSchema, 1);
    if (!schema) return nullptr;
    bool complete = gio->SchemaHasKey(schema, "delay") && gio->SchemaHasKey(schema, "repeat-interval") &&
                    gio->SchemaHasKey(schema, "repeat");
    GioSettings* settings = nullptr;
    if (complete && BackendKeeps(*gio)) settings = gio->SettingsNewFull(schema, nullptr, nullptr);
    gio->SchemaUnref(schema);
    if (!settings) return nullptr;
    Drain(*gio);
    return std::unique_ptr<GnomeRepeat>(new GnomeRepeat(gio, settings));
}

GnomeRepeat::~GnomeRepeat() {
    SignalsHeld held;
    gio_->ObjectUnref(settings_);
}

bool GnomeRepeat::Write(unsigned delayMillis, unsigned intervalMillis) {
    SignalsHeld held;
    const GioCalls& gio = *gio_;
    // One change for the three keys, so the desktop applies them together.
    gio.SettingsDelay(settings_);
    gio.SettingsSetUint(settings_, "delay", delayMillis);
    gio.SettingsSetUint(settings_, "repeat-interval", intervalMillis);
    gio.SettingsSetBoolean(settings_, "repeat", 1);
    gio.SettingsApply(settings_);
    gio.SettingsSync();
    Drain(gio);
    // A write the backend could not deliver is dropped without a word; what
    // reads back is what the desktop has.
    return gio.SettingsGetUint(settings_, "delay") == delayMillis &&
           gio.SettingsGetUint(settings_, "repeat-interval") == intervalMillis &&
           gio.SettingsGetBoolean(settings_, "repeat");
}

std::unique_ptr<KdeRepeat> KdeRepeat::Open() {
    std::string writer = FindOnPath("kwriteconfig6");
    if (writer.empty()) writer = FindOnPath("kwriteconfig5");
    if (writer.empty()) return nullptr;
    SignalsHeld held;
    const GioCalls* gio = LoadGio();
    GioBus* bus = gio ? SessionBus(*gio) : nullptr;
    return std::unique_ptr<KdeRepeat>(new KdeRepeat(writer, gio, bus));
}

KdeRepeat::~KdeRepeat() {
    if (!bus_) return;
    SignalsHeld held;
    gio_->ObjectUnref(bus_);
}

bool KdeRepeat::Write(unsigned delayMillis, const std::string& repeatRate) {
    const std::pair<const char*, std::string> entries[] = {
        {"RepeatDelay", std::to_string(delayMillis)},
        {"RepeatRate", repeatRate},
        {"KeyRepeat", "repeat"},
    };
    std::vector<std::string> written;
    bool ok = true;
    for (const auto& entry : entries) {
        if (RunQuietly(writer_, {"--file", "kcminputrc", "--group", "Keyboard", "--key", entry.first, entry.second}))
            written.push_back(entry.first);
        else
            ok = false;
    }
    if (written.empty() || !bus_) return ok;
    SignalsHeld held;
    return ConfigChanged(*gio_, bus_, written) && ok;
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
