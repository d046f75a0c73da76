// The command line (see options.h). getopt_long, so options and their order
// are as in other GNU tools: "-C DIR", "-CDIR", "--directory DIR",
// "--directory=DIR", unambiguous prefixes of the long names. The directory
// goes to the front end's EnterDirectory and nowhere else.
#include "platform/host/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/frontend.h"
#include "platform/pc/typematic.h"

namespace host {

namespace {

// --help around its typematic table, with the front end's own words.
std::string HelpHead(const HelpWords& words) {
    return "usage: tactimo [-C DIR] [--apply]\n"
           "       tactimo --help | --version\n"
           "\n"
           "Tests and sets the keyboard's repeat delay and rate and the mouse's\n"
           "sensitivity, full screen in a " + words.Screen + " of 80x25 or more.\n"
           "\n"
           "The settings are kept as the names of two empty files in the current\n" +
           words.Folder + " (for example D1R10.KBS and H008V016.MSS): read at start-up,\n"
           "written again when you leave the main menu with Esc.\n"
           "\n"
           "  K    keyboard test screen: D steps the delay, R the rate, arrows move\n"
           "       the test cursor\n"
           "  M    mouse test screen (with a mouse): arrows step the sensitivity\n"
           "       (Up or Right from 255 gives 1, Down or Left from 0 gives 255),\n"
           "       a click or Esc returns\n"
           "  Esc  save the settings and leave\n"
           "\n" +
           words.Leaving + "\n";
}

std::string HelpTail(const HelpWords& words) {
    return "\n"
           "  -C DIR, --directory=DIR\n"
           "             use the control files in DIR instead of the current " + words.Folder + "\n" +
           words.Apply +
           "  --help     show this help and exit\n"
           "  --version  show the version and exit\n"
           "\n"
           "Exit status: 0 done; 1 more than one control file of a kind, a " + words.Folder + "\n"
           "that cannot be read (-C DIR or the current one),\n" +
           words.NoScreen + ", or for --apply a\n"
           "setting that could not be applied or reported, or another program that\n"
           "did not answer; 2 a usage error, a " + words.Folder + " that cannot be entered, or a\n"
           "control file that could not be searched for, deleted or created (the\n"
           "\"Error N occurred while ...\" report, where N is 53 the file is gone, 57\n"
           "the " + words.Folder + " could not be read, 67 the file cannot be created, 75 access\n"
           "denied, 76 the " + words.Folder + " is not there); 70 an internal error; 74 the\n"
           "full-screen program's closing lines, --help or --version could not be\n"
           "written; 75 left with Esc while the " + words.Screen + " was smaller than 80x25,\n"
           "nothing saved. " + words.More + "\n";
}

// The delays and the speed levels in real units, from the BIOS table the
// program sets the keyboard with: level L is rate code 30 - L.
std::string TypematicTable() {
    std::string table = "Delay (D):";
    for (int code = 0; code < 4; ++code)
        table += " " + std::to_string(code) + " " + std::to_string(pc::TypematicDelayMillis[code]) + " ms" +
                 (code < 3 ? "," : ".\n");
    table += "Speed level (R), repeats a second:\n";
    // Four columns, each level under the one before it.
    const int first = 2, last = 30, rows = 8;
    for (int row = 0; row < rows; ++row) {
        std::string line;
        for (int level = first + row; level <= last; level += rows) {
            std::string rate = pc::RepeatsPerSecond(uint8_t(30 - level));
            rate = rate.substr(0, rate.find(' '));   // the figure without its unit
            char cell[16];
            std::snprintf(cell, sizeof cell, "%5d %-5s", level, rate.c_str());
            line += cell;
        }
        table += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
    }
    return table;
}

// Values for the options that have no one-letter form.
enum : int { ApplyOption = 256, HelpOption, VersionOption, WatchOption };

const option LongOptions[] = {
    {"apply", no_argument, nullptr, ApplyOption},
    {"directory", required_argument, nullptr, 'C'},
    {"help", no_argument, nullptr, HelpOption},
    {"version", no_argument, nullptr, VersionOption},
    {"watch", no_argument, nullptr, WatchOption},
    {nullptr, 0, nullptr, 0},
};

int UsageError(const std::string& message) {
    std::fprintf(stderr, "tactimo: %s; try 'tactimo --help'\n", message.c_str());
    return UsageExitCode;
}

// The option the user wrote, for a message about it: a long one as typed
// (without its "=value"), a short one from getopt's optopt.
std::string OptionWritten(char** argv) {
    std::string written = optind > 0 ? argv[optind - 1] : "";
    if (written.compare(0, 2, "--") == 0) return written.substr(0, written.find('='));
    return std::string("-") + char(optopt);
}

}  // namespace

bool StandardOutputWritten(bool everyWriteTook) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout) && everyWriteTook) return true;
    std::fprintf(stderr, "tactimo: cannot write to standard output: %s\n", std::strerror(errno));
    return false;
}

std::string FolderName(const Options& options) {
    return options.Directory.empty() ? "the current directory" : "directory '" + options.Directory + "'";
}

int ParseOptions(int argc, char** argv, Options& options) {
    options = Options{};
    bool help = false, version = false;
    std::vector<std::string> directories;
    opterr = 0;   // the messages below, one line each
    optind = 0;   // a full restart of getopt's scan
    int found;
    while ((found = getopt_long(argc, argv, ":C:", LongOptions, nullptr)) != -1) {
        switch (found) {
        case ApplyOption: options.Apply = true; break;
        case HelpOption: help = true; break;
        case VersionOption: version = true; break;
        case WatchOption: options.Watch = true; break;
        case 'C': directories.push_back(optarg); break;
        default:
            // A value given to an option that takes none comes back as ':'
            // from some getopt_longs (MinGW's), as '?' from others.
            if (optopt >= ApplyOption) return UsageError("option '" + OptionWritten(argv) + "' takes no value");
            if (found == ':') return UsageError("option '" + OptionWritten(argv) + "' needs a directory");
            return UsageError("unknown option '" + OptionWritten(argv) + "'");
        }
    }
    if (optind < argc) return UsageError(std::string("unexpected argument '") + argv[optind] + "'");
    if (help) {
        const HelpWords& words = FrontEndHelp();
        std::fputs((HelpHead(words) + TypematicTable() + HelpTail(words)).c_str(), stdout);
        return StandardOutputWritten() ? 0 : OutputExitCode;
    }
    if (version) {
        std::puts("tactimo 1.0");
        return StandardOutputWritten() ? 0 : OutputExitCode;
    }
    if (options.Watch) {
        std::string unavailable = WatchUnavailable();
        if (!unavailable.empty()) return UsageError(unavailable);
        if (!options.Apply) return UsageError("option '--watch' goes with '--apply'");
    }
    // In order, each from the last, as make and git take several -C.
    for (const std::string& directory : directories) {
        options.Directory = directory[0] == '/' || options.Directory.empty() ? directory
                                                                              : options.Directory + "/" + directory;
        std::string error;
        if (!EnterDirectory(directory, error)) {
            std::fprintf(stderr, "tactimo: cannot enter directory '%s': %s\n", directory.c_str(), error.c_str());
            return UsageExitCode;
        }
    }
    return -1;
}

}  // namespace host
