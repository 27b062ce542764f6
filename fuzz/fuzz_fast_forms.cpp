// libFuzzer target: each input evaluated twice from the same snapshot, with
// the virtual machine's fast forms and without them (see fuzz_host.h for
// how an input is evaluated). The two runs must print the same output and
// end every evaluation the same way, with the same error text; any
// difference aborts with both transcripts on standard error.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_host.h"

namespace {

int startSnapshot = -1;
// The file the scripts' standard output goes to while an input runs.
FILE *captured = nullptr;

// The input's evaluations and all they printed, with or without fast forms.
std::string transcript(const uint8_t *data, size_t size, bool fastForms) {
    fflush(stdout);
    // Standard output is the capture file while the input runs (libFuzzer
    // may have pointed it elsewhere since the last input).
    dup2(fileno(captured), STDOUT_FILENO);
    if (ftruncate(fileno(captured), 0) != 0 || lseek(fileno(captured), 0, SEEK_SET) != 0) abort();
    CVorla::getInstance()->getVirtualMachine()->setFastForms(fastForms);
    std::string text = fuzzhost::evaluateInput(data, size, startSnapshot);
    fflush(stdout);
    text += "output:\n";
    char buffer[4096];
    ssize_t n;
    for (off_t at = 0; (n = pread(fileno(captured), buffer, sizeof buffer, at)) > 0; at += n) text.append(buffer, n);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    startSnapshot = fuzzhost::setUpEngine(fuzzhost::SMALL_INPUT_LIMITS);
    captured = tmpfile();
    if (captured == nullptr) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string fast = transcript(data, size, true);
    const std::string plain = transcript(data, size, false);
    if (fast != plain) {
        fprintf(stderr, "fast forms disagree\n--- with fast forms:\n%s\n--- without:\n%s\n", fast.c_str(),
                plain.c_str());
        abort();
    }
    return 0;
}
