// A minimal host: registers a native function, runs a script that calls it.
#include <cstdio>

#include "CVorla.h"

static int twice(int value) { return 2 * value; }

int main() {
    CVorla *vorla = CVorla::getInstance();
    if (!registerNativeFunction(twice, "twice")) return 1;
    bool ok = vorla->eval("print(\"twice 21 = \" + twice(21));", true, nullptr);
    if (!ok) fprintf(stderr, "%s", CVorla::getErrorMsg());
    CVorla::destroy();
    return ok ? 0 : 1;
}
