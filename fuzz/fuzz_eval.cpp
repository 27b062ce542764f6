// libFuzzer target: arbitrary text through parse, compile and execute, with
// the engine returned to its start-up snapshot after every input, so that
// each input meets the same engine a fresh process would. NUL bytes split an
// input into texts evaluated one after the other on the same engine, as a
// host that evaluates several texts does; as every evaluation runs all texts
// parsed before it again, only the first few non-empty texts count. A few
// host natives of every kind are registered, so that scripts reach the
// binding as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <typeinfo>

#include "CVorla.h"
#include "core/CState.h"
#include "core/vm/CVirtualMachine.h"

namespace {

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

int hostNumber = 7;

int hostSum(int a, int b, int c) { return a + b + c; }
float hostScale(float *value, bool *twice) { return *twice ? *value * 2 : *value; }
int hostLength(const char *text) { return static_cast<int>(std::string(text).size()); }
void hostAppend(std::string *text) { *text += "!"; }
int hostCount(CHostThing *thing) { return thing != nullptr ? thing->count : -1; }

void registerHost() {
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
}

int startSnapshot = -1;
const int MAX_TEXTS = 3;
// Loops and calls a script may make per evaluation: enough for every script
// test, few enough that an endless loop ends in well under the 2-second
// timeout that counts as a hang, even when each turn copies a text that
// grows by the turn (quadratic: 100,000 turns of that took 5 s here).
const uint64_t STEP_LIMIT = 20000;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    CVorla::getInstance()->getVirtualMachine()->setStepLimit(STEP_LIMIT);
    registerHost();
    startSnapshot = CState::saveState();
    // Tearing the engine down at exit leaves the leak check at exit with
    // nothing but what the inputs leaked.
    atexit(CVorla::destroy);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *text = reinterpret_cast<const char *>(data);
    const char *end = text + size;
    CVorla *vorla = CVorla::getInstance();
    for (int evaluated = 0; text < end && evaluated < MAX_TEXTS; text++) {
        const char *stop = text;
        while (stop < end && *stop != '\0') stop++;
        if (stop == text) continue;
        vorla->eval(std::string(text, stop), true, nullptr);
        evaluated++;
        text = stop;
    }
    CState::setState(startSnapshot);
    hostNumber = 7;
    return 0;
}
