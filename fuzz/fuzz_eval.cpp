// libFuzzer target: arbitrary text through parse, compile and execute, with
// the engine returned to its start-up snapshot after every input, so that
// each input meets the same engine a fresh process would.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CVorla.h"
#include "core/CState.h"

namespace {
int startSnapshot = -1;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    CVorla::getInstance();
    startSnapshot = CState::saveState();
    // Tearing the engine down at exit leaves the leak check at exit with
    // nothing but what the inputs leaked.
    atexit(CVorla::destroy);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    CVorla::getInstance()->eval(text, true, nullptr);
    CState::setState(startSnapshot);
    return 0;
}
