// Struct objects: attributes live in the base's slots; the members that use
// a struct as a map.
#include "core/var/CStructScriptVariable.h"

#include "core/CEngine.h"
#include "core/model/CScriptClass.h"
#include "core/var/CObjectKeeper.h"
#include "core/var/CStringScriptVariable.h"
#include "core/var/CVectorScriptVariable.h"

// Lets a struct's value attributes serve as a map. For has and remove, keyPosition turns the key
// cell into a name through keyText and looks up its slot, or sets the script error; remove then
// notifies the keeper before the slot goes. keys copies the names into a new vector.
CStructScriptVariable::CStructScriptVariable(CEngine *engine) : CScriptVariable(engine) {
    initObject(CScriptClass::getScriptClass(engine, IDX_CLASS_STRUCT), this);
}

int CStructScriptVariable::size() { return static_cast<int>(variableSymbols.size()); }

bool CStructScriptVariable::keyText(const tStackElement &key, std::string &text) {
    const unsigned short type = stackElementType(key);
    // Tested before the plain text flag, which a string object's cell also carries: here the
    // characters come from the object.
    if (type == STK_TYPE_STRING_OBJECT) {
        if (key.varRef == nullptr) return false;
        text = static_cast<CStringScriptVariable *>(key.varRef)->strValue;
        return true;
    }
    if (type & STK_TYPE_STRING) {
        const char *chars = reinterpret_cast<const char *>(key.value);
        text = chars != nullptr ? chars : "";
        return true;
    }
    if (type != STK_TYPE_INTEGER) return false;
    // Integer 5 and text "5" therefore name the same attribute.
    text = std::to_string(stackElementInt(key));
    return true;
}

int CStructScriptVariable::keyPosition(const tStackElement *key, const char *member) {
    std::string text;
    if (key != nullptr && keyText(*key, text)) return variablePosition(text);
    std::string message = std::string("struct ") + member + "(key) takes a string or an integer key, not " +
                          (key != nullptr ? stackElementTypeName(*key) : "undefined");
    if (CObjectKeeper *vm = keeper()) vm->setNativeError(message.c_str());
    // Both callers test only the sign, so a key of a wrong type gives false like an absent one,
    // but with the error set.
    return -2;
}

bool CStructScriptVariable::has(tStackElement *key) { return keyPosition(key, "has") >= 0; }

bool CStructScriptVariable::remove(tStackElement *key) {
    const int position = keyPosition(key, "remove");
    if (position < 0) return false;
    // The running statement may hold a reference into this struct (s.b = s.remove("a")).
    if (CObjectKeeper *vm = keeper()) vm->memberRemoving(this, position, variableName(position));
    // Comes after the notice, which needs the position and name while the attribute still exists.
    removeVariableSymbol(position);
    return true;
}

CVectorScriptVariable *CStructScriptVariable::keys() {
    CVectorScriptVariable *names = new CVectorScriptVariable(engine());
    for (size_t i = 0; i < variableSymbols.size(); i++) {
        // The cell only borrows the name's characters; add gives the vector a string object of its
        // own, so the result outlives the attribute.
        tStackElement text = {STK_TYPE_STRING, reinterpret_cast<intptr_t>(variableName(i).c_str()), nullptr};
        names->add(&text);
    }
    return names;
}
