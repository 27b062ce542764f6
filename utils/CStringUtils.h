// Text helpers of the front end: ranges of source text, number and boolean
// literals, and small string utilities.
#pragma once

#include <string>
#include <vector>

#include "utils/VorlaExport.h"

class CStringUtils {
public:
    enum { NUMBER_NONE = 0, NUMBER_HEXADECIMAL = 1, NUMBER_DECIMAL = 2, NUMBER_FLOAT = 3 };
    static constexpr int COPY_BUFFER_SIZE = 4096;

    // The characters in [start, end), NUL-terminated, in a shared buffer that
    // the next call overwrites; null (after a log message) when the range is
    // empty, reversed or does not fit.
    static char *copyRange(const char *start, const char *end);
    static int classifyNumber(const std::string &text);
    static bool isBinaryNumber(const std::string &text);
    // True with *value set when the text is one; false, *value untouched,
    // when it is not.
    static bool toInteger(const std::string &text, int *value);
    // False for an integer literal whose value needs more than 32 bits; true
    // for any other text.
    static bool integerFits32Bits(const std::string &text);
    static bool toFloat(const std::string &text, float *value);
    // "true" or "false" in any case.
    static bool toBoolean(const std::string &text, bool *value);
    static std::string toLowerCase(const std::string &text);
    static std::string intToString(int value);
    static std::vector<std::string> split(const std::string &text, char delimiter);

private:
    static thread_local char copyBuffer[COPY_BUFFER_SIZE];
};

// The readable C++ name of a compiler type name (typeid(T).name(), by which
// the binding names native types): "char const*" for "PKc", "std::string*"
// for the standard text class. Every message that names a native type
// writes it through this. A text that is no type name comes back as it is.
VORLA_API std::string demangle(const std::string &name);
