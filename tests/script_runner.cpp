// Runs every .vrl program of a folder through the vorla runner and checks it
// against the expectations written in its comments:
//
//   print(1 + 2); // expect: 3
//       each "// expect: TEXT" is one line of standard output, in order;
//   // expect error: [name.vrl:4] message
//       the run must fail (exit status 1) and standard error must contain
//       this entry; without one the run must succeed (exit status 0).
//
// Programs run with the folder as working directory and their bare file name,
// so error entries name them as "[name.vrl:LINE]". Only the folder's own .vrl
// files are programs: a subfolder holds the files they import. Every failing file is named
// with what differed; the exit status is the number of failing files (max 1).
//
// With --compare-fast-forms first, each program runs twice instead, as is and
// with the runner's --no-fast-forms, and fails when standard output, exit
// status or standard error differ between the two runs.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Expectations {
    std::vector<std::string> output;
    std::vector<std::string> errors;
};

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;
};

std::string trimRight(const std::string &text) {
    size_t end = text.find_last_not_of(" \t\r");
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// The text after a mark, without the one blank that follows the colon.
std::string afterMark(const std::string &line, size_t at, size_t markLength) {
    std::string rest = line.substr(at + markLength);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    return trimRight(rest);
}

Expectations readExpectations(const fs::path &file) {
    static const std::string OUTPUT_MARK = "// expect:";
    static const std::string ERROR_MARK = "// expect error:";
    Expectations expected;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        size_t at;
        if ((at = line.find(ERROR_MARK)) != std::string::npos)
            expected.errors.push_back(afterMark(line, at, ERROR_MARK.size()));
        else if ((at = line.find(OUTPUT_MARK)) != std::string::npos)
            expected.output.push_back(afterMark(line, at, OUTPUT_MARK.size()));
    }
    return expected;
}

std::string readAll(FILE *stream) {
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, n);
    return text;
}

std::string shellQuote(const std::string &text) {
    std::string quoted = "'";
    for (char c : text) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// `option`: a runner option put before the file name, or nothing.
RunResult run(const std::string &runner, const std::string &option, const fs::path &folder, const std::string &name) {
    RunResult result;
    fs::path errFile = fs::temp_directory_path() / ("vorla_script_err_" + std::to_string(getpid()));
    std::string command = "cd " + shellQuote(folder.string()) + " && timeout 60 " + shellQuote(runner) + " " +
                          option + " " + shellQuote(name) + " 2>" + shellQuote(errFile.string()) + " </dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    result.out = readAll(pipe);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream err(errFile);
    std::stringstream text;
    text << err.rdbuf();
    result.err = text.str();
    fs::remove(errFile);
    return result;
}

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> result;
    std::stringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) result.push_back(trimRight(line));
    return result;
}

// Returns the description of every mismatch, empty when the run is as expected.
std::vector<std::string> check(const Expectations &expected, const RunResult &actual) {
    std::vector<std::string> problems;
    std::vector<std::string> out = lines(actual.out);
    size_t count = std::max(out.size(), expected.output.size());
    for (size_t i = 0; i < count; i++) {
        std::string want = i < expected.output.size() ? expected.output[i] : "<nothing>";
        std::string got = i < out.size() ? out[i] : "<nothing>";
        if (want != got) {
            problems.push_back("output line " + std::to_string(i + 1) + ": expected \"" + want + "\", got \"" + got + "\"");
            break;
        }
    }
    int wantStatus = expected.errors.empty() ? 0 : 1;
    if (actual.status != wantStatus)
        problems.push_back("exit status " + std::to_string(actual.status) + ", expected " + std::to_string(wantStatus));
    for (const std::string &error : expected.errors)
        if (actual.err.find(error) == std::string::npos) problems.push_back("missing error \"" + error + "\"");
    if (!problems.empty() && !actual.err.empty()) problems.push_back("standard error was:\n" + actual.err);
    return problems;
}

// The differences between a run with the fast forms and one without.
std::vector<std::string> compare(const RunResult &fast, const RunResult &plain) {
    std::vector<std::string> problems;
    std::vector<std::string> fastOut = lines(fast.out), plainOut = lines(plain.out);
    size_t count = std::max(fastOut.size(), plainOut.size());
    for (size_t i = 0; i < count; i++) {
        std::string a = i < fastOut.size() ? fastOut[i] : "<nothing>";
        std::string b = i < plainOut.size() ? plainOut[i] : "<nothing>";
        if (a != b) {
            problems.push_back("output line " + std::to_string(i + 1) + ": \"" + a + "\" with fast forms, \"" + b +
                               "\" without");
            break;
        }
    }
    if (fast.status != plain.status)
        problems.push_back("exit status " + std::to_string(fast.status) + " with fast forms, " +
                           std::to_string(plain.status) + " without");
    if (fast.err != plain.err)
        problems.push_back("standard error with fast forms:\n" + fast.err + "  without:\n" + plain.err);
    return problems;
}

}  // namespace

namespace {

// Every ```vorla block of a Markdown document, written to its own file in
// `folder` (named after the document and the block's number). A block whose
// first line is "// file: NAME" is a file for the others to import: written
// as NAME, it is not run itself.
std::vector<fs::path> extractDocumentExamples(const fs::path &document, const fs::path &folder) {
    static const std::string FILE_MARK = "// file: ";
    std::vector<fs::path> scripts;
    std::ifstream in(document);
    std::string line;
    std::ofstream out;
    bool inBlock = false;
    bool firstLine = false;
    while (std::getline(in, line)) {
        if (!inBlock) {
            inBlock = firstLine = trimRight(line) == "```vorla";
            continue;
        }
        if (firstLine) {
            firstLine = false;
            const bool imported = line.rfind(FILE_MARK, 0) == 0;
            fs::path script = imported ? folder / trimRight(line.substr(FILE_MARK.size()))
                                       : folder / (document.stem().string() + "_" +
                                                   std::to_string(scripts.size() + 1) + ".vrl");
            out.open(script);
            if (!imported) scripts.push_back(script);
        }
        if (trimRight(line) == "```") {
            out.close();
            inBlock = false;
        } else {
            out << line << "\n";
        }
    }
    return scripts;
}

// The .vrl files of a folder, or the examples of a .md document.
std::vector<fs::path> collectScripts(const fs::path &source, const fs::path &scratch) {
    std::vector<fs::path> scripts;
    if (source.extension() == ".md") return extractDocumentExamples(source, scratch);
    for (const fs::directory_entry &entry : fs::directory_iterator(source))
        if (entry.path().extension() == ".vrl") scripts.push_back(entry.path());
    std::sort(scripts.begin(), scripts.end());
    return scripts;
}

}  // namespace

int main(int argc, char **argv) {
    const bool compareFastForms = argc > 1 && std::string(argv[1]) == "--compare-fast-forms";
    if (compareFastForms) {
        argv++;
        argc--;
    }
    if (argc < 3) {
        std::cerr << "usage: script_runner [--compare-fast-forms] VORLA_RUNNER (SCRIPT_FOLDER | DOCUMENT.md)...\n";
        return 2;
    }
    std::string runner = fs::absolute(argv[1]).string();
    fs::path scratch = fs::temp_directory_path() / ("vorla_doc_examples_" + std::to_string(getpid()));
    fs::create_directories(scratch);
    std::vector<fs::path> scripts;
    for (int i = 2; i < argc; i++) {
        std::vector<fs::path> found = collectScripts(fs::absolute(argv[i]), scratch);
        scripts.insert(scripts.end(), found.begin(), found.end());
    }

    int failed = 0;
    for (const fs::path &script : scripts) {
        const fs::path folder = script.parent_path();
        const std::string name = script.filename().string();
        const RunResult result = run(runner, "", folder, name);
        std::vector<std::string> problems = compareFastForms
                                                ? compare(result, run(runner, "--no-fast-forms", folder, name))
                                                : check(readExpectations(script), result);
        if (problems.empty()) continue;
        failed++;
        std::cout << "FAIL " << script.filename().string() << "\n";
        for (const std::string &problem : problems) std::cout << "  " << problem << "\n";
    }
    fs::remove_all(scratch);
    std::cout << (scripts.size() - failed) << " of " << scripts.size() << " scripts passed\n";
    return failed == 0 ? 0 : 1;
}
