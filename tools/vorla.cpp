// The command-line runner: runs a script file, the text given with -e or the
// script read from standard input, checks, compiles or lists a file, or holds
// an interactive session. Standard output holds only what the script prints
// (and, in a session, the values of expression entries); every message of
// the runner goes to standard error. Every failure of a run ends with exit
// status 1.
#include <dlfcn.h>
#include <editline/readline.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "CVorla.h"
#include "core/vm/CVirtualMachine.h"
#include "utils/CLog.h"

namespace {

const char *const USAGE =
    "usage: vorla FILE [ARG...]      run a script file; args() gives the ARGs\n"
    "       vorla - [ARG...]         run the script read from standard input\n"
    "       vorla -e TEXT [ARG...]   run the script text TEXT\n"
    "       vorla -i [ARG...]        start an interactive session\n"
    "       vorla                    a session on a terminal, else as vorla -\n"
    "       vorla --check FILE       parse FILE and report syntax errors\n"
    "       vorla --compile FILE     parse and compile FILE without running it\n"
    "       vorla --listing FILE     compile FILE and print its instructions\n"
    "       vorla --version          show the version\n"
    "       vorla --help             show this help\n"
    "Options, written before any of these:\n"
    "       --timeout SECONDS        interrupt each run after SECONDS (a decimal number)\n"
    "       --no-fast-forms          run without the run form's fast forms (a testing\n"
    "                                aid: the results are the same, only slower)\n";

// Source names of texts that have no file.
const char *const EVAL_SOURCE = "-e";
const char *const STDIN_SOURCE = "stdin";

enum class Mode { RUN, STDIN, EVAL, SESSION, CHECK, COMPILE, LISTING, HELP, VERSION };

struct Command {
    Mode mode;
    const char *option;
    // Needs one argument of its own (TEXT or FILE).
    bool needsArgument;
    // Arguments after it go to the script as args().
    bool passesArguments;
};

const Command COMMANDS[] = {
    {Mode::EVAL, "-e", true, true},
    {Mode::SESSION, "-i", false, true},
    {Mode::STDIN, "-", false, true},
    {Mode::CHECK, "--check", true, false},
    {Mode::COMPILE, "--compile", true, false},
    {Mode::LISTING, "--listing", true, false},
    {Mode::VERSION, "--version", false, false},
    {Mode::HELP, "--help", false, false},
    {Mode::HELP, "-h", false, false},
};

struct Options {
    bool fastForms = true;
    unsigned timeLimitMs = 0;
};

int fail(CVorla *vorla) {
    fputs(vorla->errorMessage(), stderr);
    return 1;
}

// ---------------------------------------------------------------- session

// Whether an entry goes on at the next line: a bracket or a block comment
// it opened is not closed yet. `inLineComment`: the text ends inside a line
// comment (what is added to it must start on a line of its own).
bool entryOpen(const std::string &text, bool *inLineComment) {
    int depth = 0;
    bool blockComment = false;
    *inLineComment = false;
    for (size_t i = 0; i < text.size(); i++) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (blockComment) {
            if (c == '*' && next == '/') {
                blockComment = false;
                i++;
            }
        } else if (*inLineComment) {
            if (c == '\n') *inLineComment = false;
        } else if (c == '/' && (next == '*' || next == '/')) {
            (next == '*' ? blockComment : *inLineComment) = true;
            i++;
        } else if (c == '"') {
            // A text ends at its quote or at the line end, as the lexer reads it.
            while (i + 1 < text.size() && text[i + 1] != '"' && text[i + 1] != '\n') i++;
            i++;
        } else if (c == '(' || c == '[' || c == '{') {
            depth++;
        } else if (c == ')' || c == ']' || c == '}') {
            depth--;
        }
    }
    return depth > 0 || blockComment;
}

volatile sig_atomic_t interruptRequested = 0;

void requestInterrupt(int) { interruptRequested = 1; }

// Runs one entry. Ctrl-C interrupts it (the session goes on); the value of
// an expression entry is printed unless undefined (a call of a function
// that gives nothing, such as print).
void runEntry(CVorla *vorla, std::string text, bool inLineComment) {
    // The last ";" may be left out: a ";" more is an empty statement.
    size_t last = text.find_last_not_of(" \t\r\n");
    if (last != std::string::npos && text[last] != ';') text += inLineComment ? "\n;" : ";";
    interruptRequested = 0;
    struct sigaction interrupt = {}, before = {};
    interrupt.sa_handler = requestInterrupt;
    sigaction(SIGINT, &interrupt, &before);
    const tStackElement *value = nullptr;
    const bool ok = vorla->evalEntry(text, STDIN_SOURCE, &value);
    sigaction(SIGINT, &before, nullptr);
    if (!ok) {
        fail(vorla);
        return;
    }
    if (value == nullptr || (stackElementType(*value) & STK_TYPE_UNDEFINED)) return;
    // The text "" + value gives; a class's toString() runs, and may fail.
    const std::optional<std::string> shown = vorla->valueText(*value);
    if (!shown) {
        fail(vorla);
        return;
    }
    fputs((*shown + "\n").c_str(), stdout);
    fflush(stdout);
}

std::string historyPath() {
    const char *home = getenv("HOME");
    return home != nullptr && *home != '\0' ? std::string(home) + "/.vorla_history" : std::string();
}

// The line editor of a session. The runner loads libedit (and the libraries
// it needs) only when a session starts: linked, it took a seventh of every
// run's start-up.
struct tLineEditor {
    decltype(&::readline) readLine;
    decltype(&::using_history) usingHistory;
    decltype(&::stifle_history) stifleHistory;
    decltype(&::read_history) readHistory;
    decltype(&::write_history) writeHistory;
    decltype(&::add_history) addHistory;
    decltype(&::rl_outstream) outStream;
};

// False, after a message, when the library or one of its names is missing.
bool loadLineEditor(tLineEditor *editor) {
    void *library = dlopen(LIBEDIT_SONAME, RTLD_NOW | RTLD_LOCAL);
    bool found = library != nullptr;
    auto load = [&](auto *target, const char *name) {
        void *symbol = found ? dlsym(library, name) : nullptr;
        found = symbol != nullptr;
        *target = reinterpret_cast<std::remove_pointer_t<decltype(target)>>(symbol);
    };
    load(&editor->readLine, "readline");
    load(&editor->usingHistory, "using_history");
    load(&editor->stifleHistory, "stifle_history");
    load(&editor->readHistory, "read_history");
    load(&editor->writeHistory, "write_history");
    load(&editor->addHistory, "add_history");
    load(&editor->outStream, "rl_outstream");
    if (!found) fprintf(stderr, "vorla: cannot load the line editor: %s\n", dlerror());
    return found;
}

// The interactive session: a prompt "> " for each entry, "... " for the
// lines of an entry that goes on, until end of input (Ctrl-D). Prompts go to
// standard error with the other messages.
int runSession(CVorla *vorla) {
    tLineEditor editor;
    if (!loadLineEditor(&editor)) return 1;
    *editor.outStream = stderr;
    editor.usingHistory();
    editor.stifleHistory(1000);
    const std::string history = historyPath();
    if (!history.empty()) editor.readHistory(history.c_str());
    vorla->setInterruptHandler([] { return interruptRequested != 0; });
    std::string entry;
    for (;;) {
        char *line = editor.readLine(entry.empty() ? "> " : "... ");
        if (line == nullptr) break;
        entry += line;
        free(line);
        bool inLineComment = false;
        if (entryOpen(entry, &inLineComment)) {
            entry += '\n';
            continue;
        }
        if (entry.find_first_not_of(" \t\r\n") != std::string::npos) {
            editor.addHistory(entry.c_str());
            if (!history.empty()) editor.writeHistory(history.c_str());
            runEntry(vorla, entry, inLineComment);
        }
        entry.clear();
    }
    fputc('\n', stderr);
    return 0;
}

// ---------------------------------------------------------------- runs

// Through stdio: the runner includes no iostream, whose start-up every run
// would pay for.
bool readStandardInput(std::string *text) {
    text->clear();
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, stdin)) > 0) text->append(buffer, got);
    return !ferror(stdin);
}

int runMode(Mode mode, const char *argument, const std::vector<std::string> &scriptArguments,
            const Options &options) {
    // A failure prints the error store, which holds every error the log reports.
    CLog::setEchoErrors(false);
    CVorla *vorla = CVorla::getInstance();
    vorla->getVirtualMachine()->setFastForms(options.fastForms);
    vorla->setTimeLimit(options.timeLimitMs);
    vorla->setScriptArguments(scriptArguments);
    vorla->registerFileLibrary();
    bool ok = false;
    int status = -1;
    std::string text;
    switch (mode) {
    case Mode::RUN: ok = vorla->eval_file(argument, true); break;
    case Mode::EVAL: ok = vorla->eval(argument, true, EVAL_SOURCE); break;
    case Mode::STDIN:
        if (!readStandardInput(&text)) {
            fprintf(stderr, "vorla: cannot read standard input: %s\n", strerror(errno));
            status = 1;
            break;
        }
        ok = vorla->eval(text, true, STDIN_SOURCE);
        break;
    case Mode::SESSION: status = runSession(vorla); break;
    case Mode::CHECK: ok = vorla->parse_file(argument); break;
    case Mode::COMPILE: ok = vorla->eval_file(argument, false); break;
    case Mode::LISTING:
        ok = vorla->eval_file(argument, false);
        if (ok) vorla->printGeneratedCodeAllClasses();
        break;
    case Mode::HELP:
    case Mode::VERSION: break;
    }
    if (status == -1) status = ok ? 0 : fail(vorla);
    fflush(stdout);
    CVorla::destroy();
    return status;
}

int usageError(const char *problem, const char *what) {
    fprintf(stderr, "vorla: %s%s\n%s", problem, what, USAGE);
    return 1;
}

// SECONDS as milliseconds (at least 1), or false when it is no positive number.
bool parseSeconds(const char *text, unsigned *milliseconds) {
    char *end = nullptr;
    errno = 0;
    const double seconds = strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !(seconds > 0) || seconds > 4294967.0) return false;
    const double ms = seconds * 1000.0;
    *milliseconds = ms < 1.0 ? 1u : static_cast<unsigned>(ms);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    int next = 1;
    // The options come first, in any order.
    for (; next < argc; next++) {
        if (strcmp(argv[next], "--no-fast-forms") == 0) {
            options.fastForms = false;
        } else if (strcmp(argv[next], "--timeout") == 0) {
            if (next + 1 >= argc || !parseSeconds(argv[next + 1], &options.timeLimitMs))
                return usageError("--timeout needs a number of seconds above 0", "");
            next++;
        } else {
            break;
        }
    }
    std::vector<std::string> scriptArguments;
    if (next >= argc) {
        const Mode mode = isatty(STDIN_FILENO) ? Mode::SESSION : Mode::STDIN;
        return runMode(mode, nullptr, scriptArguments, options);
    }
    const char *first = argv[next];
    const Command *command = nullptr;
    for (const Command &candidate : COMMANDS)
        if (strcmp(first, candidate.option) == 0) command = &candidate;
    if (command == nullptr && first[0] == '-') return usageError("unknown option ", first);
    const Command run = {Mode::RUN, first, false, true};
    if (command == nullptr) command = &run;
    const char *argument = command == &run ? first : nullptr;
    int rest = next + 1;
    if (command->needsArgument) {
        if (rest >= argc) return usageError(command->option, " needs one argument");
        argument = argv[rest++];
    }
    if (rest < argc && !command->passesArguments) return usageError("extra arguments after ", command->option);
    for (; rest < argc; rest++) scriptArguments.emplace_back(argv[rest]);
    if (command->mode == Mode::HELP) {
        fputs(USAGE, stdout);
        return 0;
    }
    if (command->mode == Mode::VERSION) {
        fputs("vorla " VORLA_VERSION "\n", stdout);
        return 0;
    }
    return runMode(command->mode, argument, scriptArguments, options);
}
