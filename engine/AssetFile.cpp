// Asset lookup in the working and the script's folder, and load messages.
#include "engine/AssetFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Either empty or a folder ending in "/", so findAsset can put it straight in front of a name.
std::string scriptFolder;

bool isFile(const std::string &path) {
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file counts as a file, while a folder
    // does not.
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// strerror's text in the lower case of the rest of the message.
std::string systemReason(int error) {
    std::string reason = std::strerror(error);
    if (!reason.empty()) {
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    }
    return reason;
}

} // namespace

void setScriptFolder(const std::string &folder) { scriptFolder = folder.empty() ? "" : folder + "/"; }

std::string findAsset(const char *file) {
    std::string path = file;
    // The file check comes last, after the cheap tests; when both folders hold the name, the
    // working folder's file wins.
    if (path.empty() || path[0] == '/' || scriptFolder.empty() || isFile(path)) {
        return path;
    }
    std::string besideScript = scriptFolder + path;
    return isFile(besideScript) ? besideScript : path;
}

SDL_RWops *openAsset(const char *file) {
    std::string path = findAsset(file);
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        reportLoadError(file, errno == ENOENT ? "no such file" : systemReason(errno));
        return nullptr;
    }
    // On POSIX systems fopen can open a folder for reading and fail only at the first read, so the
    // kind is checked beforehand.
    if (!S_ISREG(status.st_mode)) {
        reportLoadError(file, "not a file");
        return nullptr;
    }
    FILE *stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        reportLoadError(file, systemReason(errno));
        return nullptr;
    }
    // SDL_TRUE hands the stream over: closing the SDL_RWops closes the file too.
    return SDL_RWFromFP(stream, SDL_TRUE);
}

void reportLoadError(const char *file, const std::string &reason) {
    std::fprintf(stderr, "Cannot load \"%s\": %s\n", file, reason.c_str());
}
