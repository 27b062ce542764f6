// Shares held by native code: taking, moving and releasing them, and the
// native side of the shared object.
#include "core/var/CObjectShare.h"

#include <string>
#include <utility>

#include "core/CEngine.h"
#include "core/model/CScriptClass.h"
#include "core/var/CNativeConversion.h"
#include "core/var/CObjectKeeper.h"
#include "core/var/CScriptVariable.h"
#include "utils/CStringUtils.h"

namespace {

// The running call is the one that handed the value over: it fails.
void failRunningCall(CEngine *engine, const std::string &message) {
    if (engine != nullptr && engine->objectKeeper != nullptr) engine->objectKeeper->setNativeError(message.c_str());
}

}  // namespace

CObjectShare::CObjectShare(CObjectShare &&other) noexcept
    : object(std::exchange(other.object, nullptr)), idxClass(other.idxClass) {}

CObjectShare &CObjectShare::operator=(CObjectShare &&other) noexcept {
    if (this != &other) {
        release();
        object = std::exchange(other.object, nullptr);
        idxClass = other.idxClass;
    }
    return *this;
}

bool CObjectShare::take(const tStackElement *value, const char *pointerTypeName) {
    release();
    CEngine *engine = CEngine::current();
    if ((value->properties & STK_FLAG_VAR_REF) && value->varRef != nullptr)
        value = static_cast<const tStackElement *>(value->varRef);
    int idxWanted = CScriptClass::getIdxClassFromIts_C_Type(engine, pointerTypeName);
    if (idxWanted == -1) {
        failRunningCall(engine, "class " + demangle(pointerTypeName) + " is not registered");
        return false;
    }
    // Only an object whose native side is of a native class converts, so on
    // success the cell holds a script object.
    tStackElement cell = *value;
    intptr_t word = 0;
    std::string error;
    if (!stackElementToNativeArgument(engine, &cell, idxWanted, &word, error)) {
        failRunningCall(engine, error);
        return false;
    }
    CScriptVariable *candidate = static_cast<CScriptVariable *>(value->varRef);
    if (!candidate->addShare()) {
        failRunningCall(engine, "MAX SHARED VARIABLES (Max. " + std::to_string(CObjectKeeper::MAX_SHARES) + ")");
        return false;
    }
    object = candidate;
    idxClass = idxWanted;
    return true;
}

void CObjectShare::release() {
    if (object == nullptr) return;
    object->unrefSharedPtr();
    object = nullptr;
}

void *CObjectShare::getNative() const {
    if (object == nullptr || object->nativeObject() == nullptr) return nullptr;
    tStackElement cell = {STK_TYPE_OBJECT, 0, object};
    intptr_t word = 0;
    std::string error;
    return stackElementToNativeArgument(object->engine(), &cell, idxClass, &word, error) ? reinterpret_cast<void *>(word)
                                                                                         : nullptr;
}
