// CLog: diagnostics on standard error, coloured on a terminal when the host
// asks, and errors into the error store.
#include "utils/CLog.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "utils/CErrorStore.h"

bool CLog::useAnsiEscape = false;
bool CLog::echoErrors = true;

namespace {
constexpr int LOG_BUFFER_SIZE = 4096;
// Bold cyan on red for errors, on yellow for warnings, by level.
const char *const LEVEL_COLOURS[] = {"\033[1;36;41m", "\033[1;36;43m"};
// Ends every coloured message, so that the terminal is left as it was.
const char *const COLOUR_RESET = "\033[0m";
}

void CLog::print(const char *, int, int level, const char *format, ...) {
    char text[LOG_BUFFER_SIZE] = {0};
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);

    if (level == LEVEL_ERROR) writeError(HOST_SOURCE, 0, "%s", text);
    if (level == LEVEL_ERROR && !echoErrors) return;
    const bool colour = useAnsiEscape && isatty(fileno(stderr));
    // One write per message, so that messages of two threads do not interleave.
    fprintf(stderr, "%s%s%s\n", colour ? LEVEL_COLOURS[level] : "", text, colour ? COLOUR_RESET : "");
    fflush(stderr);
}

void CLog::setEchoErrors(bool echo) { echoErrors = echo; }

void CLog::setUseAnsiEscape(bool use) { useAnsiEscape = use; }
