// The import statement: finding the imported file relative to the importing
// one, reading it once per program, and parsing its statements where the
// import stands, with its own name and lines in every node and error.
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/CEngine.h"
#include "core/model/CASTNode.h"
#include "core/parser/CLexer.h"
#include "core/parser/CParser.h"
#include "utils/CErrorStore.h"

namespace fs = std::filesystem;

namespace {

const char IMPORT_WORD[] = "import";
const size_t IMPORT_WORD_LENGTH = sizeof IMPORT_WORD - 1;

// The whole file in *text; false with the reason, worded to follow
// "Cannot import "path": ", in *reason.
bool readImportedFile(const fs::path &path, std::string *text, std::string *reason) {
    std::error_code failure;
    fs::file_status status = fs::status(path, failure);
    if (!fs::exists(status)) {
        *reason = "no such file";
        return false;
    }
    if (fs::is_directory(status)) {
        *reason = "is a directory";
        return false;
    }
    if (!fs::is_regular_file(status)) {
        *reason = "not a regular file";
        return false;
    }
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *reason = strerror(errno);
        // The reason reads as the rest of the sentence.
        if (!reason->empty()) (*reason)[0] = static_cast<char>(tolower(static_cast<unsigned char>((*reason)[0])));
        return false;
    }
    char buffer[4096];
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, read);
    bool failed = ferror(file) != 0;
    fclose(file);
    if (failed) *reason = "cannot be read";
    return !failed;
}

// Where the importing source's relative paths start: its folder, or the
// working directory for text without a file name.
fs::path importingFolder(const CErrorStore &errors) {
    if (errors.currentSource() < 0) return fs::path();
    return fs::path(errors.currentSourceName()).parent_path();
}

}  // namespace

bool CParser::startsImport(const char *p) {
    if (strncmp(p, IMPORT_WORD, IMPORT_WORD_LENGTH) != 0) return false;
    int scratch = 0;
    return *CLexer::skipBlanks(p + IMPORT_WORD_LENGTH, &scratch) == '"';
}

// import := "import" '"' path '"' ";"   (at the top level of a file only)
const char *CParser::parse_import(const char *p, int *line, bool topLevel, CScope *scope, CASTNode *body) {
    const int importLine = *line;
    if (!topLevel) return fail(importLine, "\"import\" is allowed only at the top level of a file");
    const char *open = CLexer::skipBlanks(p + IMPORT_WORD_LENGTH, line);
    const char *close = CLexer::scanToken(engine->errors, open, *line);
    if (close == nullptr) return nullptr;
    const std::string written(open + 1, close - 1);
    p = CLexer::skipBlanks(close, line);
    if (*p != ';') return fail(importLine, "Expected ';' after import \"%s\"", written.c_str());
    p++;
    if (written.empty()) return fail(importLine, "Cannot import \"\": no such file");

    // The name errors inside give the file: the importing file's folder and
    // the path, as the working directory sees it.
    const fs::path path = (importingFolder(engine->errors) / written).lexically_normal();
    std::error_code failure;
    const std::string canonical = fs::canonical(path, failure).string();
    // Once per program: a file parsed before, by any spelling of its path,
    // and a file whose import is under way (a cycle) are not read again.
    if (engine->errors.isSourceParsed(path.string(), canonical)) return p;

    std::string text;
    std::string reason;
    if (!readImportedFile(path, &text, &reason)) {
        return fail(importLine, "Cannot import \"%s\": %s", written.c_str(), reason.c_str());
    }
    CNestingGuard guard(*this);
    if (!checkNesting(importLine)) return nullptr;
    const int importing = engine->errors.currentSource();
    const int imported = engine->errors.registerSource(path.string().c_str(), canonical);
    if (imported == -1) return nullptr;
    engine->errors.setCurrentSource(imported);
    const size_t start = CLexer::byteOrderMarkLength(text.data(), text.size());
    int importedLine = 1;
    bool error = false;
    const char *end = nullptr;
    if (CLexer::checkSource(engine->errors, text.data() + start, text.size() - start)) {
        end = parse_statements(text.c_str() + start, &importedLine, scope, &error, &body, false, true);
        // A "}" that closes nothing.
        if (end != nullptr && *end != '\0') {
            CLexer::reportUnexpected(engine->errors, end, importedLine);
            end = nullptr;
        }
    }
    engine->errors.setCurrentSource(importing);
    return end != nullptr ? p : nullptr;
}
