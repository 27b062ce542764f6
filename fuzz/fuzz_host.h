// What the script libFuzzer targets share: a few host natives of every kind,
// so that scripts reach the binding as well; the engine's set-up; and the
// evaluation of one input. NUL bytes split an input into texts evaluated one
// after the other on the same engine, as a host that evaluates several texts
// does; as every evaluation runs all texts parsed before it again, only the
// first few non-empty texts count. After an input the engine goes back to
// its start-up snapshot, so that each input meets the same engine a fresh
// process would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <typeinfo>

#include "CVorla.h"
#include "core/CState.h"
#include "core/vm/CVirtualMachine.h"

namespace fuzzhost {

struct CHostThing {
    int count = 0;
    float speed = 1.5f;
    void add(int by) { count += by; }
    int get() { return count; }
    static CHostThing *join(CHostThing *a, CHostThing *b) {
        if (a != nullptr && b != nullptr) a->count += b->count;
        return a;
    }
};

inline int hostNumber = 7;

inline int hostSum(int a, int b, int c) { return a + b + c; }
inline float hostScale(float *value, bool *twice) { return *twice ? *value * 2 : *value; }
inline int hostLength(const char *text) { return static_cast<int>(std::string(text).size()); }
inline void hostAppend(std::string *text) { *text += "!"; }
inline int hostCount(CHostThing *thing) { return thing != nullptr ? thing->count : -1; }

constexpr int MAX_TEXTS = 3;
// Loops and calls a script may make per evaluation: enough for every script
// test, few enough that an endless loop ends in well under the 2-second
// timeout that counts as a hang, even when each turn copies a text that
// grows by the turn (quadratic: 100,000 turns of that took 5 s here), and
// even when it runs without the fast forms.
constexpr uint64_t STEP_LIMIT = 20000;

// What ends an endless evaluation: a step limit gives the same result on
// every replay; a time limit lets a large input run as far as it can.
struct tRunLimits {
    uint64_t steps;
    unsigned milliseconds;
};
constexpr tRunLimits SMALL_INPUT_LIMITS = {STEP_LIMIT, 0};

// The default text limit (1 GiB) lets a few doublings of a text pass the
// fuzzer's own memory limit, which it reports as a fault: texts stop at
// 16 MiB here, far beyond what any input needs to reach the limit's error.
constexpr size_t MAX_STRING_LENGTH = 16 << 20;

// Registers the natives and returns the snapshot every input starts from.
inline int setUpEngine(tRunLimits limits) {
    CVorla *vorla = CVorla::getInstance();
    vorla->getVirtualMachine()->setStepLimit(limits.steps);
    vorla->setTimeLimit(limits.milliseconds);
    vorla->setMaxStringLength(MAX_STRING_LENGTH);
    registerNativeFunction(hostSum, "hostSum");
    registerNativeFunction(hostScale, "hostScale");
    registerNativeFunction(hostLength, "hostLength");
    registerNativeFunction(hostAppend, "hostAppend");
    registerNativeClass<CHostThing>("HostThing");
    registerNativeMemberFunction(&CHostThing::add, "add");
    registerNativeMemberFunction(&CHostThing::get, "get");
    registerNativeMemberVariable(&CHostThing::count, "count");
    registerNativeMemberVariable(&CHostThing::speed, "speed");
    registerNativeStaticMemberFunction<CHostThing>(CHostThing::join, "_add");
    registerNativeFunction(hostCount, "hostCount");
    register_C_VariableInt("hostNumber", &hostNumber, typeid(int *).name());
    const int snapshot = CState::saveState();
    // Tearing the engine down at exit leaves the leak check at exit with
    // nothing but what the inputs leaked.
    atexit(CVorla::destroy);
    return snapshot;
}

// Evaluates the texts of one input, then restores `snapshot`. Returns what
// each evaluation gave: "ok", or "failed:" and the error text, a line each.
inline std::string evaluateInput(const uint8_t *data, size_t size, int snapshot) {
    const char *text = reinterpret_cast<const char *>(data);
    const char *end = text + size;
    CVorla *vorla = CVorla::getInstance();
    std::string results;
    for (int evaluated = 0; text < end && evaluated < MAX_TEXTS; text++) {
        const char *stop = text;
        while (stop < end && *stop != '\0') stop++;
        if (stop == text) continue;
        const bool ok = vorla->eval(std::string(text, stop), true, nullptr);
        results += ok ? std::string("ok\n") : std::string("failed: ") + CVorla::getErrorMsg() + "\n";
        evaluated++;
        text = stop;
    }
    CState::setState(snapshot);
    hostNumber = 7;
    return results;
}

}  // namespace fuzzhost
