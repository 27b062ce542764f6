// The command line of `engine`: its options, their checks and the usage text.
#pragma once

#include <cstdio>

struct tHostOptions {
    const char *script = nullptr;
    // The window's whole scaling factor; 0 picks the largest that fits.
    int scale = 0;
    // Reload when the script or a file it imports is saved.
    bool watch = true;
    // The time init, update and unload may each take; 0 for no limit.
    unsigned budgetMs = 1000;
    bool verbose = false;
};

enum tOptionsResult {
    OPTIONS_RUN,
    OPTIONS_USAGE, // --help, or no arguments at all
    OPTIONS_REFUSED,
};

// Reads the arguments after the program's name. A refusal is explained on
// standard error; the script file must be one that can be read.
tOptionsResult parseHostOptions(int argc, char *argv[], tHostOptions *options);

void printUsage(FILE *out);
