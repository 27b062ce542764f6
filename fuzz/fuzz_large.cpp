// libFuzzer target: inputs up to 1 MiB evaluated as fuzz_eval evaluates
// them (see fuzz_host.h), without a step limit: each evaluation may run for
// up to a second and is then interrupted by the engine's time limit, so that
// long programs and long runs reach the parser, the pools and the machine's
// limits that small inputs and the step limit never get to.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_host.h"

namespace {

// Well under the hang timeout fuzz/run gives this target, for each of the
// input's evaluations.
constexpr fuzzhost::tRunLimits LARGE_INPUT_LIMITS = {0, 1000};

int startSnapshot = -1;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    startSnapshot = fuzzhost::setUpEngine(LARGE_INPUT_LIMITS);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzhost::evaluateInput(data, size, startSnapshot);
    return 0;
}
