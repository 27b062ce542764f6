// libFuzzer target: arbitrary text through parse, compile and execute (see
// fuzz_host.h for how an input is evaluated).
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_host.h"

namespace {

int startSnapshot = -1;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    startSnapshot = fuzzhost::setUpEngine(fuzzhost::SMALL_INPUT_LIMITS);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzhost::evaluateInput(data, size, startSnapshot);
    return 0;
}
