// Where a script's asset files are found, and the one form of a failed load's
// message. A relative path is looked up in the working folder, then in the
// folder of the running script, so a game runs from any folder.
#pragma once

#include <SDL.h>

#include <string>

// The folder relative asset paths fall back to: the script's (empty for the
// working folder).
void setScriptFolder(const std::string &folder);

// The path an asset name leads to: the name itself when it is absolute or
// names a file from the working folder, else the file in the script's folder
// when there is one, else the name itself.
std::string findAsset(const char *file);

// Opens an asset for reading; null, with the reason reported, when it is
// missing or no file.
SDL_RWops *openAsset(const char *file);

// Writes `Cannot load "file": reason` on standard error.
void reportLoadError(const char *file, const std::string &reason);
