// Error store, parsed-source registry and current source.
#include "utils/CErrorStore.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void CErrorStore::write(const char *source, int line, const char *format, ...) {
    va_list args;
    va_start(args, format);
    writeV(source, line, format, args);
    va_end(args);
}

// Both texts are built in local buffers before the store is touched, so arguments that point into
// the store's own text are still read intact even if clear() runs below.
void CErrorStore::writeV(const char *source, int line, const char *format, va_list args) {
    char message[ERROR_STORE_SIZE] = {0};
    vsnprintf(message, sizeof message, format, args);

    char entry[ERROR_STORE_SIZE];
    if (source == nullptr) source = UNNAMED_SOURCE;
    // An error that belongs to no line of a script (one of the host's calls)
    // names its source alone.
    int written = line > 0 ? snprintf(entry, sizeof entry, "[%s:%i] %s\n", source, line, message)
                           : snprintf(entry, sizeof entry, "[%s] %s\n", source, message);
    // snprintf returns the length the full entry would have had, so a cut entry is clamped to the
    // 4095 characters really in the buffer; a cut entry loses its closing newline.
    size_t entryLength = written < 0 ? 0 : static_cast<size_t>(written);
    if (entryLength >= sizeof entry) entryLength = sizeof entry - 1;
    // The comparison keeps one byte for the terminator: at length 4000 an entry of 95 still fits,
    // one of 96 empties the store first.
    if (length + entryLength >= ERROR_STORE_SIZE) clear();
    // The serial keeps counting across clear(), so a changed value shows that a new entry was
    // written. The start must be taken after the possible clear() and before length grows.
    last.serial++;
    last.start = length;
    last.source = source;
    last.line = line;
    last.message = message;
    memcpy(store + length, entry, entryLength);
    length += entryLength;
    store[length] = 0;
}

// Only the text is shortened; the last entry's parts and serial stay as they were.
void CErrorStore::truncate(size_t start) {
    if (start >= length) return;
    length = start;
    store[length] = 0;
}

void CErrorStore::writeAtLine(int line, const char *format, ...) {
    va_list args;
    va_start(args, format);
    writeV(currentSourceName(), line, format, args);
    va_end(args);
}

// Cheap, as every host operation starts with it: entries are written after
// `length` and keep the text terminated.
void CErrorStore::clear() {
    // The last entry's parts are left alone and stay readable after the text is gone.
    store[0] = 0;
    length = 0;
}

const char *CErrorStore::parsedSourceName(int index) const {
    if (parsedSources == nullptr || index < 0 || static_cast<size_t>(index) >= parsedSources->size()) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "out of bounds");
        return UNNAMED_SOURCE;
    }
    // The pointer belongs to the registry's string, so it holds only until that entry is dropped
    // or the vector reallocates.
    return (*parsedSources)[static_cast<size_t>(index)].filename.c_str();
}

// Only the name is compared here; two spellings of one path would both be added unless
// isSourceParsed() is asked first. Also gives -1 when no registry is bound.
int CErrorStore::registerSource(const char *filename, const std::string &canonicalPath) {
    if (parsedSources == nullptr) return -1;
    for (const tInfoParsedSource &source : *parsedSources) {
        if (source.filename == filename) {
            CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "Filename \"%s\" already parsed", filename);
            return -1;
        }
    }
    parsedSources->push_back({filename, canonicalPath});
    return static_cast<int>(parsedSources->size()) - 1;
}

bool CErrorStore::isSourceParsed(const std::string &filename, const std::string &canonicalPath) const {
    if (parsedSources == nullptr) return false;
    for (const tInfoParsedSource &source : *parsedSources) {
        // Sources without a file all have an empty canonical path, so without the emptiness test
        // they would match each other.
        if (source.filename == filename || (!canonicalPath.empty() && source.canonicalPath == canonicalPath))
            return true;
    }
    return false;
}

void CErrorStore::dropSourcesAfter(size_t count) {
    if (parsedSources != nullptr && parsedSources->size() > count) parsedSources->resize(count);
}

const char *CErrorStore::currentSourceName() const {
    // Tested here because parsedSourceName() would log a negative index as an error.
    if (currentSourceIndex < 0) return UNNAMED_SOURCE;
    return parsedSourceName(currentSourceIndex);
}

void writeError(const char *source, int line, const char *format, ...) {
    va_list args;
    va_start(args, format);
    currentErrorStore().writeV(source, line, format, args);
    va_end(args);
}

void clearErrors() { currentErrorStore().clear(); }

const char *getErrorStoreText() { return currentErrorStore().text(); }

void bindParsedSources(std::vector<tInfoParsedSource> *files) { currentErrorStore().bindParsedSources(files); }

std::vector<tInfoParsedSource> *getParsedSources() { return currentErrorStore().getParsedSources(); }

const char *getParsedSourceName(int index) { return currentErrorStore().parsedSourceName(index); }

int registerSource(const char *filename) { return currentErrorStore().registerSource(filename); }

void setCurrentSource(int index) { currentErrorStore().setCurrentSource(index); }

const char *getCurrentSourceName() { return currentErrorStore().currentSourceName(); }
