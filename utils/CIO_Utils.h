// Whole-file reading for script sources.
#pragma once

#include <string>

class CIO_Utils {
public:
    // A new NUL-terminated buffer with the file's bytes (free it with free()),
    // and *length = file size + 1; null after a log message on failure.
    static char *loadFile(const std::string &path, int *length);
    // Size in bytes, or -1 when the file cannot be opened.
    static int fileSize(const std::string &path);
};
