// The native call bridge's single instance and its teardown. The callables
// themselves are made by the templates in CNativeFunction.h.
#include "core/binding/CNativeFunction.h"

CNativeFunction *CNativeFunction::instance = nullptr;

CNativeFunction *CNativeFunction::getInstance() {
    if (instance == nullptr)
        instance = new CNativeFunction();
    return instance;
}

void CNativeFunction::destroyInstance() {
    delete instance;
    instance = nullptr;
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
