// Parsing and checking `engine`'s command line.
#include "engine/HostOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Turns the command line into a tHostOptions and decides whether the program runs, prints its
// usage or refuses. parseHostOptions walks the arguments once, setting plain flags itself and
// looking up options with a number in a table that holds their limits and how to store them. The
// script file is tested last, after every argument has been accepted. Options read before a
// refusal stay stored, so the result has to be checked before the options are used.
constexpr int MAX_SCALE = 16;
// A day: beyond it a budget is no limit in practice.
constexpr long MAX_BUDGET_MS = 86400000;

// A whole number from `low` to `high` in *value; false for anything else
// (signs, spaces, fractions and trailing text included).
bool readNumber(const char *text, long low, long high, long *value) {
    // strtol would skip leading spaces and accept a sign, so the first character has to be a
    // digit; this turns away an empty text too.
    if (*text < '0' || *text > '9') {
        return false;
    }
    char *end = nullptr;
    // strtol reports overflow through errno and does not clear it on success, so an old error has
    // to be wiped first.
    errno = 0;
    long number = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || number < low || number > high) {
        return false;
    }
    *value = number;
    return true;
}

// The script must be a file the program can read: checked before any
// window opens, so that a mistyped name is a message, not a black window.
bool checkScript(const char *path) {
    struct stat status;
    const char *reason = nullptr;
    if (stat(path, &status) != 0) {
        reason = errno == ENOENT ? "no such file" : std::strerror(errno);
    } else if (S_ISDIR(status.st_mode)) {
        // fopen in read mode can succeed on a directory, so that case is caught before trying it.
        reason = "is a directory";
    } else {
        FILE *file = std::fopen(path, "rb");
        if (file == nullptr) {
            reason = std::strerror(errno);
        } else {
            std::fclose(file);
        }
    }
    if (reason != nullptr) {
        std::fprintf(stderr, "engine: cannot open \"%s\": %s\n", path, reason);
        return false;
    }
    return true;
}

// An option that takes a number. store runs only after the value has passed the low and high
// check, and the limits in the table fit the narrower types its casts produce.
struct tValueOption {
    const char *name;
    long low;
    long high;
    const char *unit;
    void (*store)(tHostOptions *options, long value);
};

const tValueOption VALUE_OPTIONS[] = {
    {"--scale", 1, MAX_SCALE, "a whole factor",
     [](tHostOptions *options, long value) { options->scale = static_cast<int>(value); }},
    {"--budget", 0, MAX_BUDGET_MS, "milliseconds",
     [](tHostOptions *options, long value) { options->budgetMs = static_cast<unsigned>(value); }},
};

const tValueOption *findValueOption(const std::string &name) {
    for (const tValueOption &option : VALUE_OPTIONS) {
        if (name == option.name) {
            return &option;
        }
    }
    return nullptr;
}

} // namespace

void printUsage(FILE *out) {
    std::fprintf(out, "Usage: engine [OPTIONS] SCRIPT\n"
                      "\n"
                      "Runs the game SCRIPT (a .vrl file) in a window.\n"
                      "\n"
                      "Options:\n"
                      "  --scale N     show the 320 by 200 canvas N times as large (1 to %d;\n"
                      "                default: the largest that fits two thirds of the desktop)\n"
                      "  --no-watch    do not reload when the script or a file it imports is saved\n"
                      "  --budget MS   interrupt init, update or unload after MS milliseconds\n"
                      "                (default 1000; 0: never)\n"
                      "  --verbose     report loaded images, fonts and sounds\n"
                      "  --help        print this text\n"
                      "\n"
                      "Keys: F5 reload, F9 full screen, F12 screenshot, Escape quit.\n",
                 MAX_SCALE);
}

tOptionsResult parseHostOptions(int argc, char *argv[], tHostOptions *options) {
    if (argc < 2) {
        return OPTIONS_USAGE;
    }
    bool optionsEnd = false;
    for (int i = 1; i < argc; i++) {
        const std::string argument = argv[i];
        // A lone - and an empty argument count as script names. After -- everything does, which
        // lets a script called -demo.vrl be named.
        if (optionsEnd || argument.size() < 2 || argument[0] != '-') {
            if (options->script != nullptr) {
                std::fprintf(stderr, "engine: one script at a time (\"%s\" is one too many)\n", argv[i]);
                return OPTIONS_REFUSED;
            }
            // Points into argv instead of copying, so there is nothing to free.
            options->script = argv[i];
            continue;
        }
        if (argument == "--") {
            optionsEnd = true;
        } else if (argument == "--help" || argument == "-h") {
            return OPTIONS_USAGE;
        } else if (argument == "--no-watch") {
            options->watch = false;
        } else if (argument == "--verbose") {
            options->verbose = true;
        } else {
            // --name VALUE or --name=VALUE
            const size_t equals = argument.find('=');
            // Without an equals sign, substr gets npos and returns the whole argument; for
            // --scale=3 the sign is at 7 and the name is --scale. A flag with a value, such as
            // --verbose=1, also gets here and is refused as unknown, since the table lacks it.
            const tValueOption *option = findValueOption(argument.substr(0, equals));
            if (option == nullptr) {
                std::fprintf(stderr, "engine: unknown option \"%s\" (engine --help lists the options)\n", argv[i]);
                return OPTIONS_REFUSED;
            }
            const char *value = nullptr;
            if (equals != std::string::npos) {
                value = argv[i] + equals + 1;
            } else if (i + 1 < argc) {
                // Advancing i uses up the value, so the loop does not take it for the script. The
                // next argument is taken whatever it looks like: --scale --verbose is refused
                // because --verbose is not a number.
                value = argv[++i];
            } else {
                std::fprintf(stderr, "engine: %s needs a value (%s)\n", option->name, option->unit);
                return OPTIONS_REFUSED;
            }
            long number = 0;
            if (!readNumber(value, option->low, option->high, &number)) {
                std::fprintf(stderr, "engine: %s takes %s from %ld to %ld, not \"%s\"\n", option->name, option->unit,
                             option->low, option->high, value);
                return OPTIONS_REFUSED;
            }
            option->store(options, number);
        }
    }
    if (options->script == nullptr) {
        std::fprintf(stderr, "engine: no script given (engine --help shows how to start one)\n");
        return OPTIONS_REFUSED;
    }
    return checkScript(options->script) ? OPTIONS_RUN : OPTIONS_REFUSED;
}
