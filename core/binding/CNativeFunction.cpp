// The native call bridge's teardown, and the table of the current engine.
// The callables themselves are made by the templates in CNativeFunction.h.
#include "core/binding/CNativeFunction.h"

#include "core/CEngine.h"

CNativeFunction *CNativeFunction::getInstance() {
    CEngine *engine = CEngine::currentOrStart();
    return engine != nullptr ? engine->natives : nullptr;
}

CNativeFunction::~CNativeFunction() {
    for (std::vector<tNativeCallable> *list : {&functionsWithResult, &functionsWithoutResult}) {
        for (const tNativeCallable &entry : *list) {
            if (entry.nArgs > MAX_NATIVE_ARGS)
                logTooManyArguments();
            delete entry.callable;
        }
    }
    for (CNativeProxyCreator *creator : proxyCreators)
        delete creator;
}
