// CStringUtils: source ranges, literal recognition and conversion.
#include "utils/CStringUtils.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

#include "utils/CLog.h"

// One buffer per thread: a result of copyRange stays valid until the same thread calls it again.
thread_local char CStringUtils::copyBuffer[COPY_BUFFER_SIZE];

char *CStringUtils::copyRange(const char *start, const char *end) {
    if (start == nullptr || end == nullptr) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "NULL entry (%p %p)", static_cast<const void *>(start),
                    static_cast<const void *>(end));
        return nullptr;
    }
    size_t n = static_cast<size_t>(end - start);
    // The longest range that fits is 4095 characters, as one byte is kept for the terminator. A
    // reversed range is tested by its pointers, because its length has already wrapped to a huge
    // unsigned number.
    if (end < start || n >= static_cast<size_t>(COPY_BUFFER_SIZE)) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "array out of bounds (Max:%i Min:%i Current:%i)",
                    COPY_BUFFER_SIZE, 0, static_cast<int>(n));
        return nullptr;
    }
    if (n == 0) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "Nothing to copy");
        return nullptr;
    }
    // The zero fill supplies the terminator, as memcpy copies only the characters of the range.
    memset(copyBuffer, 0, sizeof copyBuffer);
    memcpy(copyBuffer, start, n);
    return copyBuffer;
}

namespace {
// A space ends a number as the terminator does, so "12 abc" classifies as decimal.
bool endsNumber(char c) { return c == ' ' || c == 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) {
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values,
    // which it does not accept.
    char lower = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return isDigit(c) || (lower >= 'a' && lower <= 'f');
}
}

// Walks the text once from the left, and the first character that fits no form decides. "0x1F" is
// hexadecimal, "12" decimal, "1.5" and "2e-3" are floats, and "12b" is none of them. A minus sign
// rules out the hexadecimal branch, so "-0x1F" stops at the x and gives NUMBER_NONE.
int CStringUtils::classifyNumber(const std::string &text) {
    const char *p = text.c_str();
    if (*p == '-') {
        p++;
    } else if (p[0] == '0' && tolower(static_cast<unsigned char>(p[1])) == 'x') {
        p += 2;
        const char *digits = p;
        while (isHexDigit(*p)) p++;
        // At least one digit must follow the prefix, so "0x" alone is no number.
        return (p > digits && endsNumber(*p)) ? NUMBER_HEXADECIMAL : NUMBER_NONE;
    }
    while (isDigit(*p)) p++;
    if (*p == '.') {
        p++;
        while (isDigit(*p)) p++;
        // Digits after the point are optional: "1." is a float. If the number does not end here,
        // an exponent may still follow, as in "1.5e3".
        if (endsNumber(*p)) return NUMBER_FLOAT;
    }
    if (*p == 'e') {
        p++;
        if (*p == '+' || *p == '-') p++;
        while (isDigit(*p)) p++;
        return endsNumber(*p) ? NUMBER_FLOAT : NUMBER_NONE;
    }
    return endsNumber(*p) ? NUMBER_DECIMAL : NUMBER_NONE;
}

bool CStringUtils::isBinaryNumber(const std::string &text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == '0' || text[i] == '1')) i++;
    // At least one binary digit must come before the suffix, so "b" alone is refused.
    return i > 0 && i < text.size() && (text[i] == 'b' || text[i] == 'B');
}

// The low 32 bits of an integer literal and whether its value fits 32 bits,
// as a signed or an unsigned number; false for text that is no integer
// literal.
static bool integerLiteral(const std::string &text, uint32_t *bits, bool *fits) {
    int base = 10;
    std::string digits = text;
    switch (CStringUtils::classifyNumber(text)) {
    case CStringUtils::NUMBER_DECIMAL: break;
    case CStringUtils::NUMBER_HEXADECIMAL: base = 16; break;
    case CStringUtils::NUMBER_FLOAT: return false;
    default:
        // Binary literals arrive here because their suffix makes classifyNumber answer
        // NUMBER_NONE.
        if (!CStringUtils::isBinaryNumber(text)) return false;
        base = 2;
        // Without its suffix "101b" becomes "101", which base 2 reads as 5.
        digits = text.substr(0, text.size() - 1);
        break;
    }
    // The conversions set errno on overflow but do not clear it on success, so an old ERANGE would
    // make a good literal look too large.
    errno = 0;
    // The sign chooses the range: a negative literal may go down to -2147483648, any other up to
    // 4294967295. Keeping the low 32 bits turns -1 into 0xFFFFFFFF, which toInteger reads back as
    // -1.
    if (digits[0] == '-') {
        long long value = strtoll(digits.c_str(), nullptr, base);
        *fits = errno != ERANGE && value >= INT32_MIN;
        *bits = static_cast<uint32_t>(value);
    } else {
        unsigned long long value = strtoull(digits.c_str(), nullptr, base);
        *fits = errno != ERANGE && value <= UINT32_MAX;
        *bits = static_cast<uint32_t>(value);
    }
    return true;
}

bool CStringUtils::toInteger(const std::string &text, int *value) {
    uint32_t bits = 0;
    bool fits = false;
    // The range verdict is ignored here: "4294967296" succeeds with the value 0. A caller that
    // must reject such a literal asks integerFits32Bits.
    if (!integerLiteral(text, &bits, &fits)) return false;
    // 2147483648 to 4294967295 wrap around to the negative integers.
    *value = static_cast<int32_t>(bits);
    return true;
}

bool CStringUtils::integerFits32Bits(const std::string &text) {
    uint32_t bits = 0;
    bool fits = true;
    return !integerLiteral(text, &bits, &fits) || fits;
}

bool CStringUtils::toFloat(const std::string &text, float *value) {
    char *end = nullptr;
    float number = strtof(text.c_str(), &end);
    // The first test catches text with no number at the start, the second anything left after it,
    // as in "1.5x".
    if (end == text.c_str() || *end != 0) return false;
    *value = number;
    return true;
}

namespace {
// `word` is lower case.
bool equalsIgnoringCase(const std::string &text, const char *word) {
    size_t i = 0;
    for (; i < text.size() && word[i] != '\0'; i++) {
        if (tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
    }
    // Both must end together, so neither "tru" nor "truex" matches "true".
    return i == text.size() && word[i] == '\0';
}
}  // namespace

bool CStringUtils::toBoolean(const std::string &text, bool *value) {
    if (equalsIgnoringCase(text, "true")) {
        *value = true;
    } else if (equalsIgnoringCase(text, "false")) {
        *value = false;
    } else {
        return false;
    }
    return true;
}

std::string CStringUtils::toLowerCase(const std::string &text) {
    std::string result = text;
    for (char &c : result) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return result;
}

std::string CStringUtils::intToString(int value) { return std::to_string(value); }

// Empty pieces between delimiters are kept, but a delimiter at the end adds none: "a,,b" gives
// three pieces, "a,b," gives two, and empty text gives an empty list.
std::vector<std::string> CStringUtils::split(const std::string &text, char delimiter) {
    std::vector<std::string> pieces;
    std::istringstream stream(text);
    std::string piece;
    while (std::getline(stream, piece, delimiter)) pieces.push_back(piece);
    return pieces;
}

std::string demangle(const std::string &name) {
#if defined(__GNUG__)
    int status = 0;
    // The ABI function returns memory from malloc, so the pointer is given free as its deleter.
    std::unique_ptr<char, void (*)(void *)> readable(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                     std::free);
    if (status != 0 || readable == nullptr) return name;
    std::string text = readable.get();
    // The standard text class spelled out, as the ABI names it, says
    // nothing more to a reader than its usual name.
    static const std::string fullStringName[] = {
        "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >",
        "std::basic_string<char, std::char_traits<char>, std::allocator<char> >"};
    // Each search resumes where the last replacement began. This ends because the short name does
    // not contain the long one.
    for (const std::string &full : fullStringName)
        for (size_t at = text.find(full); at != std::string::npos; at = text.find(full, at))
            text.replace(at, full.size(), "std::string");
    return text;
#else
    // Other compilers' type names are readable as they are.
    return name;
#endif
}
