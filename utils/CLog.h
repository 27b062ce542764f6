// Diagnostics on standard error, so that standard output stays the script's
// own: internal checks and registration errors. An error also becomes an
// entry of the current engine's error store (CErrorStore.h), so that a host
// reads why a call failed; warnings stay on standard error only.
#pragma once

#include "utils/VorlaExport.h"

#if defined(__GNUC__)
#define VORLA_PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define VORLA_PRINTF_LIKE(fmt, args)
#endif

class CLog {
public:
    enum { LEVEL_ERROR = 0, LEVEL_WARNING = 1 };

    // Prints one message, a whole line, formatted into a 4096-byte buffer
    // (longer messages are cut); an error is also stored, as "[host] message"
    // (no script line caused it). `file` and `line` name the reporting place
    // in the engine; they are neither printed nor stored.
    VORLA_API static void print(const char *file, int line, int level, const char *format, ...)
        VORLA_PRINTF_LIKE(4, 5);
    // The host's wish for coloured messages; they are coloured only while
    // standard error is a terminal, as escapes would garble a file or a pipe.
    VORLA_API static void setUseAnsiEscape(bool use);
    // Whether errors are also printed (on by default). A host that prints
    // the error store after a failure turns it off, so that the store's
    // entries are not printed twice; warnings are printed either way.
    VORLA_API static void setEchoErrors(bool echo);

private:
    static bool useAnsiEscape;
    static bool echoErrors;
};
