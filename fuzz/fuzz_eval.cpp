// libFuzzer target: arbitrary text through parse, compile and execute, with
// the engine returned to its start-up snapshot after every input, so that
// each input meets the same engine a fresh process would.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CVorla.h"
#include "core/CState.h"

namespace {
int startSnapshot = -1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    CVorla *vorla = CVorla::getInstance();
    if (startSnapshot == -1) startSnapshot = CState::saveState();
    std::string text(reinterpret_cast<const char *>(data), size);
    vorla->eval(text, true, nullptr);
    CState::setState(startSnapshot);
    return 0;
}
