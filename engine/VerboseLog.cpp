// The switch behind `--verbose` and the one function that honours it.
#include "engine/VerboseLog.h"

#include <cstdarg>
#include <cstdio>

namespace {
bool verbose = false;
}

void setVerboseLog(bool on) { verbose = on; }

void logVerbose(const char *format, ...) {
    if (!verbose) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
}
