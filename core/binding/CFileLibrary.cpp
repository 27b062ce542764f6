// The class "File": whole-file reads, writes and appends of texts, and
// whether a path exists, for the engines whose host registered it. Every
// failure is a call error naming the path as the script gave it and the
// system's reason.
#include "core/binding/CFileLibrary.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/binding/BuiltinRegistration.h"
#include "core/model/CScriptClass.h"

namespace {

// The class the static members hang on.
class CFile {};

// What a member does to a file, for its messages: "Cannot read \"path\": ...".
const char *const READ = "read";
const char *const WRITE = "write";
const char *const CHECK = "check";

bool fail(CVirtualMachine *vm, const char *verb, const char *path, const char *reason) {
    std::string message = std::string("Cannot ") + verb + " \"" + path + "\": " + reason;
    vm->setNativeError(message.c_str());
    return false;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Whether one of the path's parts, between separators, is "..".
bool climbsOut(const char *path) {
    for (const char *part = path; *part != '\0';) {
        const char *end = part;
        while (*end != '\0' && !isSeparator(*end)) end++;
        if (end - part == 2 && part[0] == '.' && part[1] == '.') return true;
        part = *end != '\0' ? end + 1 : end;
    }
    return false;
}

// The path the system is given: the script's own without a root, else the
// root's, once the rule allows it. False after the error.
bool resolvePath(CEngine *engine, const char *verb, const char *path, std::string &resolved) {
    if (!engine->fileRoot.has_value()) {
        resolved = path;
        return true;
    }
    if (isSeparator(path[0])) return fail(engine->vm, verb, path, "absolute paths are not allowed");
    if (climbsOut(path)) return fail(engine->vm, verb, path, "\"..\" is not allowed in paths");
    const std::string &root = *engine->fileRoot;
    resolved = root.empty() ? std::string(path) : root + "/" + path;
    return true;
}

tStackElement *fileRead(const char *path) {
    CEngine *engine = CEngine::current();
    std::string resolved;
    if (!resolvePath(engine, READ, path, resolved)) return nullptr;
    FILE *file = std::fopen(resolved.c_str(), "rb");
    if (file == nullptr) {
        fail(engine->vm, READ, path, std::strerror(errno));
        return nullptr;
    }
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
        // Past the longest text the result is refused anyway.
        if (text.size() > engine->vm->getMaxStringLength()) break;
    }
    const int readError = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (readError != 0) {
        fail(engine->vm, READ, path, std::strerror(readError));
        return nullptr;
    }
    // Texts end at a NUL byte: the file would come back cut short.
    if (text.find('\0') != std::string::npos) {
        fail(engine->vm, READ, path, "the file holds a NUL byte");
        return nullptr;
    }
    return engine->vm->textResult(text);
}

// Writes the text into a file opened with `mode` ("wb" or "ab").
bool writeText(const char *path, const char *text, const char *mode) {
    CEngine *engine = CEngine::current();
    std::string resolved;
    if (!resolvePath(engine, WRITE, path, resolved)) return false;
    FILE *file = std::fopen(resolved.c_str(), mode);
    if (file == nullptr) return fail(engine->vm, WRITE, path, std::strerror(errno));
    const size_t length = std::strlen(text);
    bool ok = std::fwrite(text, 1, length, file) == length;
    int error = ok ? 0 : errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    return ok || fail(engine->vm, WRITE, path, std::strerror(error));
}

bool fileWrite(const char *path, const char *text) { return writeText(path, text, "wb"); }
bool fileAppend(const char *path, const char *text) { return writeText(path, text, "ab"); }

bool fileExists(const char *path) {
    CEngine *engine = CEngine::current();
    std::string resolved;
    if (!resolvePath(engine, CHECK, path, resolved)) return false;
    struct stat info;
    return stat(resolved.c_str(), &info) == 0;
}

}  // namespace

bool registerFileLibrary(CEngine *engine, const char *root) {
    if (CScriptClass::getScriptClassByNativeType(engine, typeid(CFile *).name(), false) == nullptr) {
        if (!registerNativeClass<CFile>(engine, "File")) return false;
        // A script's own class "File" hides this one.
        CScriptClass::getScriptClassByName(engine, "File")->symbol.properties |= SYMBOL_PROPERTY_BUILTIN;
        if (!registerNativeStaticMemberFunction<CFile>(engine, fileRead, "read") ||
            !registerNativeStaticMemberFunction<CFile>(engine, fileWrite, "write") ||
            !registerNativeStaticMemberFunction<CFile>(engine, fileAppend, "append") ||
            !registerNativeStaticMemberFunction<CFile>(engine, fileExists, "exists"))
            return false;
    }
    engine->fileRoot.reset();
    if (root != nullptr) engine->fileRoot = root;
    return true;
}

bool registerFileLibrary(const char *root) {
    CEngine *engine = registrationEngine();
    return engine != nullptr && registerFileLibrary(engine, root);
}
