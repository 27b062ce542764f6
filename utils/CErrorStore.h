// The error store, where every stage reports script errors as entries
// "[source:line] message\n", and the registry of parsed source names with the
// source now being parsed. Process-wide state that exists before the facade.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "utils/CLog.h"

struct tInfoParsedSource {
    std::string filename;
};

constexpr int ERROR_STORE_SIZE = 4096;

// Appends one entry. When it does not fit, the older entries are dropped first;
// an entry longer than the store is cut.
void writeError(const char *source, int line, const char *format, ...) VORLA_PRINTF_LIKE(3, 4);
void writeErrorV(const char *source, int line, const char *format, va_list args) VORLA_PRINTF_LIKE(3, 0);
void clearErrors();
const char *getErrorStoreText();

// The parsed-source registry belongs to the current registry state; the store
// only points at it.
void bindParsedSources(std::vector<tInfoParsedSource> *files);
std::vector<tInfoParsedSource> *getParsedSources();
const char *getParsedSourceName(int index);
// Index of the new entry, or -1 when a source of that name is registered.
int registerSource(const char *filename);

// -1 clears the current source (its name becomes "unknown").
void setCurrentSource(int index);
int getCurrentSourceIndex();
const char *getCurrentSourceName();
