// libFuzzer target: the input is a program of facade calls that a host
// makes on up to three engines (the default one and two instances): eval
// and its typed forms, snapshots, binding script functions and calling the
// callables (also after their function was compiled again or restored
// away), deleting and recreating engines. Every engine has the native
// `hostCall(n)`, which makes one call of the same kind from inside the
// running script, on that engine or another: the re-entrant calls a native
// host function may make.
//
// An input is a sequence of calls, each an operation byte, an engine byte
// and the operand bytes the operation reads (missing bytes read as 0). A
// `#` in a script fragment stands for a number made of the next four bytes,
// so that a script's hostCall gets a whole call of its own: its argument's
// bytes, lowest first, are read as a call the same way. Every input starts
// with no engine and ends with all of them deleted.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CVorla.h"
#include "core/vm/CVirtualMachine.h"

namespace {

// Reads the bytes of a call; past the end every byte is 0.
struct tReader {
    const uint8_t *at;
    const uint8_t *end;
    bool done() const { return at >= end; }
    uint8_t byte() { return at < end ? *at++ : 0; }
    unsigned number() {
        unsigned n = 0;
        for (int shift = 0; shift < 32; shift += 8) n |= static_cast<unsigned>(byte()) << shift;
        return n & 0x7fffffff;
    }
};

constexpr int ENGINES = 3;  // 0 is the default engine
constexpr int CALLABLES = 4;
// Enough for the fragments' loops; bounds an endless loop of any run.
constexpr uint64_t STEP_LIMIT = 20000;
// Texts stop at 16 MiB: a few doublings of a text under the default 1 GiB
// limit would pass the fuzzer's own memory limit.
constexpr size_t MAX_STRING_LENGTH = 16 << 20;
constexpr int MAX_CALLS = 64;
// How many hostCall calls of an input make their call: each may compile,
// and a script loop may call hostCall thousands of times.
constexpr int MAX_REENTRIES = 12;
constexpr int MAX_RAW_TEXT = 48;

struct tEngine {
    CVorla *vorla = nullptr;
    std::vector<int> snapshots;
    std::function<int(int)> callables[CALLABLES];
};

tEngine engines[ENGINES];
// The engine whose script runs at the moment (innermost), or -1.
int runningEngine = -1;
int reentriesLeft = 0;

// Script fragments: functions that later evaluations replace, a class with
// a method that calls back into the host, loops, errors.
const char *const FRAGMENTS[] = {
    "function f(n) { return n + 1; }\n",
    "function f(n) { return n * 2 + hostCall(#); }\n",
    "var g = 0;\nfunction tick(n) { g = g + n; return g; }\n",
    "class C { var k; function m(n) { this.k = n; return hostCall(n); } };\nvar obj = new C();\n",
    "hostCall(#);\n",
    "var s = \"x\";\nfor (var i = 0; i < 50; i++) { s = s + i; }\nhostCall(#);\n",
    "var v = [1, \"two\", new C()];\nv.add(hostCall(#));\n",
    "obj.m(#);\n",
    "while (true) { tick(1); }\n",
    "error(\"stop\");\n",
    "f(hostCall(#)) + tick(2);\n",
    "",
};
// Paths for bindScriptFunction.
const char *const PATHS[] = {"f", "tick", "obj.m", "missing", "obj.k"};

int hostCall(int call);

int chooseEngine(tReader &in) {
    const int choice = in.byte() % (ENGINES + 1);
    if (choice < ENGINES) return choice;
    return runningEngine >= 0 ? runningEngine : 0;
}

// The engine in a slot, started when there is none.
CVorla *engineAt(int slot) {
    tEngine &engine = engines[slot];
    if (engine.vorla != nullptr) return engine.vorla;
    engine.vorla = slot == 0 ? CVorla::getInstance() : CVorla::newInstance();
    if (engine.vorla == nullptr) return nullptr;
    engine.vorla->registerFunction(hostCall, "hostCall");
    engine.vorla->getVirtualMachine()->setStepLimit(STEP_LIMIT);
    engine.vorla->setMaxStringLength(MAX_STRING_LENGTH);
    engine.snapshots.push_back(engine.vorla->saveState());
    return engine.vorla;
}

// The slot's engine is gone: so are its snapshots and callables.
void forget(int slot) {
    tEngine &engine = engines[slot];
    engine.vorla = nullptr;
    engine.snapshots.clear();
    for (std::function<int(int)> &callable : engine.callables) callable = nullptr;
}

// The engine refuses to go while it runs a script: it keeps its slot then.
void deleteEngine(int slot) {
    CVorla *vorla = engines[slot].vorla;
    if (vorla == nullptr) return;
    if (!vorla->getVirtualMachine()->isRunning()) forget(slot);
    if (slot == 0)
        CVorla::destroy();
    else
        CVorla::deleteInstance(vorla);
}

// A fragment with its `#`s filled in, then up to MAX_RAW_TEXT input bytes.
std::string scriptText(tReader &in) {
    const char *fragment = FRAGMENTS[in.byte() % (sizeof FRAGMENTS / sizeof *FRAGMENTS)];
    std::string text;
    for (const char *c = fragment; *c != '\0'; c++) text += *c == '#' ? std::to_string(in.number()) : std::string(1, *c);
    const int raw = in.byte() % (MAX_RAW_TEXT + 1);
    for (int i = 0; i < raw && !in.done(); i++) text += static_cast<char>(in.byte());
    return text;
}

int snapshotOf(const tEngine &engine, tReader &in) {
    const uint8_t pick = in.byte();
    // Now and then a small index, handed out or not, negative too.
    if (engine.snapshots.empty() || pick >= 240) return pick % 8 - 2;
    return engine.snapshots[pick % engine.snapshots.size()];
}

// Runs a script on an engine, which is the running one meanwhile.
template <typename Run>
void asRunning(int slot, Run run) {
    const int outer = runningEngine;
    runningEngine = slot;
    run();
    runningEngine = outer;
}

// The operations: each reads its operands after the engine byte.
using tOperation = void (*)(int slot, tReader &in);

const tOperation OPERATIONS[] = {
    // eval
    [](int slot, tReader &in) {
        const std::string text = scriptText(in);
        if (CVorla *vorla = engineAt(slot)) asRunning(slot, [&] { vorla->eval(text); });
    },
    // evalInt and evalString
    [](int slot, tReader &in) {
        const std::string text = scriptText(in);
        const bool asText = in.byte() & 1;
        if (CVorla *vorla = engineAt(slot))
            asRunning(slot, [&] { asText ? (void)vorla->evalString(text) : (void)vorla->evalInt(text); });
    },
    // the static eval_int, on the default engine: the text's last value
    // is an integer, as eval_int requires of its caller
    [](int, tReader &in) {
        const std::string text = std::to_string(in.number()) + ";";
        if (engineAt(0) != nullptr) asRunning(0, [&] { CVorla::eval_int(text); });
    },
    // saveState
    [](int slot, tReader &) {
        if (CVorla *vorla = engineAt(slot)) {
            const int index = vorla->saveState();
            if (index >= 0) engines[slot].snapshots.push_back(index);
        }
    },
    // setState
    [](int slot, tReader &in) {
        if (CVorla *vorla = engineAt(slot)) vorla->setState(snapshotOf(engines[slot], in));
    },
    // deleteState
    [](int slot, tReader &in) {
        if (CVorla *vorla = engineAt(slot)) vorla->deleteState(snapshotOf(engines[slot], in));
    },
    // bindScriptFunction
    [](int slot, tReader &in) {
        const char *path = PATHS[in.byte() % (sizeof PATHS / sizeof *PATHS)];
        const int which = in.byte() % CALLABLES;
        if (CVorla *vorla = engineAt(slot)) engines[slot].callables[which] = vorla->bindScriptFunction<int(int)>(path);
    },
    // calling a bound callable, a copy: a call it makes may rebind the slot
    [](int slot, tReader &in) {
        std::function<int(int)> callable = engines[slot].callables[in.byte() % CALLABLES];
        const int argument = static_cast<int>(in.number());
        if (!callable) return;
        asRunning(slot, [&] {
            try {
                callable(argument);
            } catch (const std::runtime_error &) {
                // A run-time error in the script: the host goes on.
            }
        });
    },
    // deleting the engine; the next call on the slot makes a new one
    [](int slot, tReader &) { deleteEngine(slot); },
};

constexpr int OPERATION_COUNT = sizeof OPERATIONS / sizeof *OPERATIONS;

void runCall(tReader &in) {
    const tOperation operation = OPERATIONS[in.byte() % OPERATION_COUNT];
    const int slot = chooseEngine(in);
    operation(slot, in);
}

// The native: its argument's bytes are one call, made while the script runs.
int hostCall(int call) {
    if (reentriesLeft <= 0) return call;
    reentriesLeft--;
    const uint8_t bytes[4] = {static_cast<uint8_t>(call), static_cast<uint8_t>(call >> 8),
                              static_cast<uint8_t>(call >> 16), static_cast<uint8_t>(call >> 24)};
    tReader in{bytes, bytes + sizeof bytes};
    runCall(in);
    return call & 0xff;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    tReader in{data, data + size};
    reentriesLeft = MAX_REENTRIES;
    for (int calls = 0; calls < MAX_CALLS && !in.done(); calls++) runCall(in);
    for (int slot = 0; slot < ENGINES; slot++) deleteEngine(slot);
    return 0;
}
