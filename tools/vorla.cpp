// The command-line runner: runs, checks or lists a script file, or runs the
// text given with -e. Every failure prints the error store on standard error
// and ends with exit status 1.
#include <cstdio>
#include <cstring>
#include <string>

#include "CVorla.h"
#include "core/vm/CVirtualMachine.h"
#include "utils/CLog.h"

namespace {

const char *const USAGE =
    "usage: vorla FILE            run a script file\n"
    "       vorla -e TEXT         run the script text TEXT\n"
    "       vorla --check FILE    parse FILE and report syntax errors\n"
    "       vorla --compile FILE  parse and compile FILE without running it\n"
    "       vorla --listing FILE  compile FILE and print its instructions\n"
    "       vorla --help          show this help\n"
    "A first option --no-fast-forms runs any of these without the run form's\n"
    "fast forms (a testing aid: the results are the same, only slower).\n";

enum class Mode { RUN, EVAL, CHECK, COMPILE, LISTING, HELP };

struct Command {
    Mode mode;
    const char *option;
    bool needsArgument;
};

const Command COMMANDS[] = {
    {Mode::EVAL, "-e", true},
    {Mode::CHECK, "--check", true},
    {Mode::COMPILE, "--compile", true},
    {Mode::LISTING, "--listing", true},
    {Mode::HELP, "--help", false},
    {Mode::HELP, "-h", false},
};

int fail() {
    fputs(CVorla::getErrorMsg(), stderr);
    return 1;
}

int runMode(Mode mode, const char *argument, bool fastForms) {
    // A failure prints the error store, which holds every error the log reports.
    CLog::setEchoErrors(false);
    CVorla *vorla = CVorla::getInstance();
    vorla->getVirtualMachine()->setFastForms(fastForms);
    bool ok = false;
    switch (mode) {
    case Mode::RUN: ok = vorla->eval_file(argument, true); break;
    case Mode::EVAL: ok = vorla->eval(argument, true, nullptr); break;
    case Mode::CHECK: ok = vorla->parse_file(argument); break;
    case Mode::COMPILE: ok = vorla->eval_file(argument, false); break;
    case Mode::LISTING:
        ok = vorla->eval_file(argument, false);
        if (ok) vorla->printGeneratedCodeAllClasses();
        break;
    case Mode::HELP: break;
    }
    int status = ok ? 0 : fail();
    fflush(stdout);
    CVorla::destroy();
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    const bool fastForms = !(argc >= 2 && strcmp(argv[1], "--no-fast-forms") == 0);
    if (!fastForms) {
        argv++;
        argc--;
    }
    if (argc < 2) {
        fputs(USAGE, stderr);
        return 1;
    }
    const char *first = argv[1];
    for (const Command &command : COMMANDS) {
        if (strcmp(first, command.option) != 0) continue;
        if (command.mode == Mode::HELP) {
            fputs(USAGE, stdout);
            return 0;
        }
        if (argc != 3) {
            fprintf(stderr, "vorla: %s needs one argument\n%s", command.option, USAGE);
            return 1;
        }
        return runMode(command.mode, argv[2], fastForms);
    }
    if (first[0] == '-' || argc != 2) {
        fprintf(stderr, "vorla: unknown option or extra arguments\n%s", USAGE);
        return 1;
    }
    return runMode(Mode::RUN, first, fastForms);
}
