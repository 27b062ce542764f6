// Error store, parsed-source registry and current source.
#include "utils/CErrorStore.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
char errorStore[ERROR_STORE_SIZE];
size_t errorStoreLength = 0;
std::vector<tInfoParsedSource> *parsedSources = nullptr;
// Text parsed without a file name reports this source name in its errors.
const char *const NO_SOURCE_NAME = "unknown";
int currentSourceIndex = -1;
}

void writeError(const char *source, int line, const char *format, ...) {
    va_list args;
    va_start(args, format);
    writeErrorV(source, line, format, args);
    va_end(args);
}

void writeErrorV(const char *source, int line, const char *format, va_list args) {
    char message[ERROR_STORE_SIZE] = {0};
    vsnprintf(message, sizeof message, format, args);

    char entry[ERROR_STORE_SIZE];
    int length = snprintf(entry, sizeof entry, "[%s:%i] %s\n", source != nullptr ? source : "unknown", line, message);
    size_t entryLength = length < 0 ? 0 : static_cast<size_t>(length);
    if (entryLength >= sizeof entry) entryLength = sizeof entry - 1;
    if (errorStoreLength + entryLength >= ERROR_STORE_SIZE) clearErrors();
    memcpy(errorStore + errorStoreLength, entry, entryLength);
    errorStoreLength += entryLength;
    errorStore[errorStoreLength] = 0;
}

void clearErrors() {
    memset(errorStore, 0, sizeof errorStore);
    errorStoreLength = 0;
}

const char *getErrorStoreText() { return errorStore; }

void bindParsedSources(std::vector<tInfoParsedSource> *files) { parsedSources = files; }

std::vector<tInfoParsedSource> *getParsedSources() { return parsedSources; }

const char *getParsedSourceName(int index) {
    if (parsedSources == nullptr || index < 0 || static_cast<size_t>(index) >= parsedSources->size()) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, true, "out of bounds");
        return "unknown";
    }
    return (*parsedSources)[static_cast<size_t>(index)].filename.c_str();
}

int registerSource(const char *filename) {
    if (parsedSources == nullptr) return -1;
    for (const tInfoParsedSource &source : *parsedSources) {
        if (source.filename == filename) {
            CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, true, "Filename \"%s\" already parsed", filename);
            return -1;
        }
    }
    parsedSources->push_back({filename});
    return static_cast<int>(parsedSources->size()) - 1;
}

void setCurrentSource(int index) { currentSourceIndex = index; }

int getCurrentSourceIndex() { return currentSourceIndex; }

const char *getCurrentSourceName() {
    if (currentSourceIndex < 0) return NO_SOURCE_NAME;
    return getParsedSourceName(currentSourceIndex);
}
