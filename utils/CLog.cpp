// CLog: optionally coloured diagnostics on standard output.
#include "utils/CLog.h"

#include <cstdarg>
#include <cstdio>

bool CLog::useAnsiEscape = false;

namespace {
constexpr int LOG_BUFFER_SIZE = 4096;
constexpr char ESCAPE = 27;
}

void CLog::print(const char *, int, int level, bool newline, const char *format, ...) {
    char text[LOG_BUFFER_SIZE] = {0};
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);

    if (useAnsiEscape) {
        // Bold cyan on red for errors, on yellow for warnings.
        if (level == LEVEL_ERROR) printf("%c[%d;%d;%dm", ESCAPE, 1, 36, 41);
        else if (level == LEVEL_WARNING) printf("%c[%d;%d;%dm", ESCAPE, 1, 36, 43);
    }
    fputs(text, stdout);
    if (useAnsiEscape) printf("%c[%d;%d;%dm", ESCAPE, 1, 32, 40);
    if (newline) putchar('\n');
    fflush(stdout);
}

void CLog::setUseAnsiEscape(bool use) { useAnsiEscape = use; }
