// The error store, where every stage reports script errors, and the log its
// errors (utils/CLog.h), as entries "[source:line] message\n", and the
// registry of parsed source names with the source now being parsed. Each
// engine has one store; the free functions act on the store of the engine
// current on the calling thread (core/CEngine).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "utils/CLog.h"
#include "utils/VorlaExport.h"

struct tInfoParsedSource {
    std::string filename;
    // The file's canonical path when the text was read from a file (a file
    // evaluated or imported), empty otherwise: an import of a file already
    // parsed by another spelling of its path finds it by this.
    std::string canonicalPath = std::string();
};

constexpr int ERROR_STORE_SIZE = 4096;
// The source name of text parsed without a file name, and of errors that
// belong to no node.
constexpr const char *UNNAMED_SOURCE = "unknown";
// The source name of errors in a host's call that no script line caused.
constexpr const char *HOST_SOURCE = "host";

// The parts of the last entry written, so that a caught error can be read
// back and taken out again.
struct tErrorEntry {
    // Entries written so far, this one included (0: none yet).
    uint64_t serial = 0;
    // Where the entry begins in the store's text (past the text once the
    // store was cleared since).
    size_t start = 0;
    std::string source;
    int line = -1;
    std::string message;
};

class CErrorStore {
public:
    // Appends one entry, "[source] message" when `line` is not a line (below
    // 1). When it does not fit, the older entries are dropped
    // first; an entry longer than the store is cut.
    void write(const char *source, int line, const char *format, ...) VORLA_PRINTF_LIKE(4, 5);
    void writeV(const char *source, int line, const char *format, va_list args) VORLA_PRINTF_LIKE(4, 0);
    // An entry at `line` of the source being parsed.
    void writeAtLine(int line, const char *format, ...) VORLA_PRINTF_LIKE(3, 4);
    // Exported: CVorla's registration templates, compiled into the host, clear it.
    VORLA_API void clear();
    const char *text() const { return store; }
    const tErrorEntry &lastEntry() const { return last; }
    // Drops the entries from text position `start` on (nothing when the
    // store holds less).
    void truncate(size_t start);

    // The parsed-source registry belongs to the current registry state; the
    // store only points at it.
    void bindParsedSources(std::vector<tInfoParsedSource> *files) { parsedSources = files; }
    std::vector<tInfoParsedSource> *getParsedSources() const { return parsedSources; }
    const char *parsedSourceName(int index) const;
    // Index of the new entry, or -1 when a source of that name is registered.
    int registerSource(const char *filename, const std::string &canonicalPath = std::string());
    // Whether a source of that name, or read from the file at that canonical
    // path, is registered.
    bool isSourceParsed(const std::string &filename, const std::string &canonicalPath) const;
    size_t sourceCount() const { return parsedSources != nullptr ? parsedSources->size() : 0; }
    // Drops the sources registered after the first `count`.
    void dropSourcesAfter(size_t count);

    // -1 clears the current source (its name becomes "unknown").
    void setCurrentSource(int index) { currentSourceIndex = index; }
    int currentSource() const { return currentSourceIndex; }
    const char *currentSourceName() const;

private:
    char store[ERROR_STORE_SIZE] = {0};
    size_t length = 0;
    tErrorEntry last;
    std::vector<tInfoParsedSource> *parsedSources = nullptr;
    int currentSourceIndex = -1;
};

// The store of the current engine (see core/CEngine.h); entries written
// while no engine exists go to a store of the calling thread's own.
CErrorStore &currentErrorStore();

void writeError(const char *source, int line, const char *format, ...) VORLA_PRINTF_LIKE(3, 4);
void clearErrors();
const char *getErrorStoreText();
void bindParsedSources(std::vector<tInfoParsedSource> *files);
std::vector<tInfoParsedSource> *getParsedSources();
const char *getParsedSourceName(int index);
int registerSource(const char *filename);
void setCurrentSource(int index);
const char *getCurrentSourceName();
