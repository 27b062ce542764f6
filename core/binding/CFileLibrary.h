// The class "File", which a host registers only when its scripts should
// reach files: File.read(path), File.write(path, text),
// File.append(path, text) and File.exists(path).
//
//   vorla->registerFileLibrary();              // any path, as the process sees it
//   vorla->registerFileLibrary("games/maze");  // paths inside that folder only
//
// With a root folder every path is taken relative to it, and absolute paths
// and paths with a ".." part are refused, so that a script cannot reach a
// file outside the folder by its name (a link inside the folder still leads
// where it leads).
#pragma once

#include "utils/VorlaExport.h"

class CEngine;

// Registers File on `engine` with the root folder `root` (null: none; ""
// stands for the working directory, with the rule). A second call only
// changes the root. False, with the reason in the error store, when the
// class cannot be registered.
VORLA_API bool registerFileLibrary(CEngine *engine, const char *root);
// The same on the running engine (the default one unless a facade call made
// another current), as the free registration templates do.
VORLA_API bool registerFileLibrary(const char *root = nullptr);
