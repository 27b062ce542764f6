// CIO_Utils: reads script files whole.
#include "utils/CIO_Utils.h"

#include <cstdio>
#include <cstdlib>

#include "utils/CLog.h"

// Opens a stream of its own, so loadFile()'s stream stays at the start. A failed ftell() also
// gives -1.
int CIO_Utils::fileSize(const std::string &path) {
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) return -1;
    fseek(file, 0, SEEK_SET);
    long start = ftell(file);
    fseek(file, 0, SEEK_END);
    long end = ftell(file);
    fclose(file);
    if (start < 0 || end < start) return -1;
    return static_cast<int>(end - start);
}

char *CIO_Utils::loadFile(const std::string &path, int *length) {
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "I can't open file \"%s\"", path.c_str());
        return nullptr;
    }
    int size = fileSize(path);
    if (size == -1) {
        fclose(file);
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "I can't read file \"%s\"", path.c_str());
        return nullptr;
    }
    // The extra zeroed byte is the terminator, so an empty file gives an empty string and not
    // null. A file of 10 bytes reports a length of 11.
    char *buffer = static_cast<char *>(calloc(static_cast<size_t>(size) + 1, 1));
    if (buffer == nullptr) {
        fclose(file);
        return nullptr;
    }
    if (length != nullptr) *length = size + 1;
    size_t read = fread(buffer, 1, static_cast<size_t>(size), file);
    fclose(file);
    // A short read, as when the file shrinks after being measured, discards the buffer. The length
    // is already set by then, so callers must go by the returned pointer.
    if (read != static_cast<size_t>(size)) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "number elements doesn't match with length file (%s)",
                    path.c_str());
        free(buffer);
        return nullptr;
    }
    return buffer;
}
