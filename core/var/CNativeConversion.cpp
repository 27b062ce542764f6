// Conversions between value cells and native words, native variables and
// native object pointers of related classes.
#include "core/var/CNativeConversion.h"

#include "core/binding/CNativeFunction.h"
#include "core/model/CScriptClass.h"
#include "core/model/CScriptFunctionObject.h"
#include "core/var/CScriptVariable.h"
#include "core/var/CStringScriptVariable.h"
#include "utils/CLog.h"

namespace {

const tStackElement STACK_ELEMENT_NULL = {STK_TYPE_NULL, 0, nullptr};

tStackElement makeElement(unsigned short properties, intptr_t value, void *varRef) {
    return {properties, value, varRef};
}

// The name of a plain value's kind in "cannot convert" texts.
const char *plainKindName(unsigned short type) {
    switch (type) {
    case STK_TYPE_UNDEFINED: return "undefined";
    case STK_TYPE_NULL: return "null";
    case STK_TYPE_INTEGER: return "int";
    case STK_TYPE_FLOAT: return "float";
    case STK_TYPE_BOOL: return "bool";
    case STK_TYPE_STRING: return "string";
    case STK_TYPE_FUNCTION: return "function";
    // An object cell lands here when it has no object or its object has no class, since
    // cannotConvert names the others by their class.
    default: return "unknown";
    }
}

std::string classTypeName(CEngine *engine, int idxClass) { return CScriptClass::readableTypeName(engine, idxClass); }

// The result is false in every case, so that a conversion can fail with a single return of this
// call. A bool given to a string parameter, for example, yields "cannot convert bool into " and
// the parameter's type name.
bool cannotConvert(CEngine *engine, const tStackElement *element, int idxParamType, std::string &error) {
    std::string source;
    unsigned short type = stackElementType(*element);
    CScriptVariable *object = static_cast<CScriptVariable *>(element->varRef);
    if ((type & STK_TYPE_OBJECT) != 0 && object != nullptr && object->scriptClass != nullptr)
        source = object->scriptClass->readableTypeName();
    else
        source = plainKindName(type);
    error = "cannot convert " + source + " into " + classTypeName(engine, idxParamType);
    return false;
}

// The native side of an object for a parameter of class idxParamType.
bool objectToNativeArgument(CEngine *engine, const tStackElement *element, int idxParamType, intptr_t *word,
                            std::string &error) {
    CScriptVariable *object = static_cast<CScriptVariable *>(element->varRef);
    if (object == nullptr) {
        error = "Variable is not defined";
        return false;
    }
    // The native side may be of another class than the parameter asks for, so its own class is
    // fetched first and serves as the source of the cast below.
    const CScriptClass *side = object->nativeClass();
    if (side == nullptr) {
        std::string className = object->scriptClass != nullptr ? object->scriptClass->symbol.name : "unknown";
        error = " Error calling function, no C-object parameter! Unexpected script variable (" + className + ")!";
        return false;
    }
    void *native = object->nativeObject();
    // A base part can lie at another address than the object it belongs to, so a pointer of
    // another class has to go through the registered casts. With equal classes the pointer is
    // passed on as it is, because castNativePointer finds no step from a class to itself.
    if (side->idxClass != idxParamType) native = castNativePointer(engine, native, side->idxClass, idxParamType);
    // Two cases meet here: the object has no native pointer, or the cast found no way to the
    // parameter's class and has logged that already.
    if (native == nullptr) return cannotConvert(engine, element, idxParamType, error);
    *word = reinterpret_cast<intptr_t>(native);
    return true;
}

// Class 1 to 5 of a native variable by its type name, or -1.
int builtinPointerClass(CEngine *engine, const std::string &typeName) {
    static const int pointerClasses[] = {IDX_CLASS_INT_PTR, IDX_CLASS_FLOAT_PTR, IDX_CLASS_CONST_CHAR_PTR,
                                         IDX_CLASS_STRING_PTR, IDX_CLASS_BOOL_PTR};
    for (int idx : pointerClasses)
        if (typeName == CScriptClass::getBuiltinTypeName(engine, idx)) return idx;
    // No case of the switch in nativeVariableToStackElement matches -1, so its default leaves the
    // name to the look-up among the script classes.
    return -1;
}

}  // namespace

tStackElement nativeResultToStackElement(CEngine *engine, int idxReturnType, intptr_t word) {
    void *pointer = reinterpret_cast<void *>(word);
    bool isNull = pointer == nullptr;
    switch (idxReturnType) {
    case IDX_CLASS_INT_PTR:
        // The pointer is read at once and the cell gets a copy, so a later change of the host's
        // int does not show in it. The float and bool pointers below work alike.
        return isNull ? STACK_ELEMENT_UNDEFINED : makeIntElement(*static_cast<int *>(pointer));
    case IDX_CLASS_FLOAT_PTR:
        return isNull ? STACK_ELEMENT_UNDEFINED : makeFloatElement(*static_cast<float *>(pointer));
    case IDX_CLASS_CONST_CHAR_PTR:
        // The cell borrows the native characters: its value is their address, and the null varRef
        // says that no string object stands behind them. They must stay valid for as long as the
        // cell is read.
        return isNull ? STACK_ELEMENT_UNDEFINED : makeElement(STK_TYPE_STRING, word, nullptr);
    case IDX_CLASS_STRING_PTR:
        // Here too the text is borrowed, from the string's own buffer, so changing or destroying
        // the string ends the cell's text.
        return isNull ? STACK_ELEMENT_UNDEFINED
                      : makeElement(STK_TYPE_STRING,
                                    reinterpret_cast<intptr_t>(static_cast<std::string *>(pointer)->c_str()), nullptr);
    case IDX_CLASS_BOOL_PTR:
        return isNull ? STACK_ELEMENT_UNDEFINED : makeBoolElement(*static_cast<bool *>(pointer));
    case IDX_CLASS_INT:
    case IDX_CLASS_UNSIGNED_INT:
    case IDX_CLASS_INTPTR_T:
        // Script ints have 32 bits, so the upper half of a 64-bit word is dropped, for an intptr_t
        // result as well: 0x100000001 becomes 1.
        return makeIntElement(static_cast<int32_t>(word));
    case IDX_CLASS_FLOAT:
        // The word carries the float's bit pattern in its low 32 bits. It is masked and stored as
        // bits; a numeric conversion would change the value.
        return makeElement(STK_TYPE_FLOAT, word & 0xFFFFFFFF, nullptr);
    case IDX_CLASS_BOOL:
        // Only the low byte holds the bool and the rest of the word is ignored: 0x100 gives false,
        // 0x101 true.
        return makeBoolElement((word & 0xFF) != 0);
    case IDX_CLASS_STACK_ELEMENT:
        // A host function handing back a value cell gives that value.
        return isNull ? STACK_ELEMENT_UNDEFINED : *static_cast<tStackElement *>(pointer);
    default:
        break;
    }
    // This test comes before the one for null, so that a built-in class without a case above gives
    // undefined whatever the word is, and only object classes can give the null value.
    if (idxReturnType < IDX_CLASS_SCRIPT_VAR)
        return STACK_ELEMENT_UNDEFINED;
    if (isNull)
        return STACK_ELEMENT_NULL;
    CScriptVariable *object = CScriptVariable::instanceScriptVariableByIdx(engine, idxReturnType, pointer);
    return object != nullptr ? makeElement(STK_TYPE_OBJECT, 0, object) : STACK_ELEMENT_UNDEFINED;
}

tStackElement nativeVariableToStackElement(CEngine *engine, const tSymbolInfo &symbol, void *address) {
    if ((symbol.properties & SYMBOL_PROPERTY_NATIVE) == 0) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "Variable %s is not c referenced as C symbol",
                    symbol.name.c_str());
        return STACK_ELEMENT_UNDEFINED;
    }
    // The value copies are for reading only: loads and stores go to host memory.
    switch (builtinPointerClass(engine, symbol.nativeTypeName)) {
        case IDX_CLASS_INT_PTR:
            return makeElement(STK_TYPE_INTEGER | STK_FLAG_NATIVE, intPayload(*static_cast<int *>(address)), address);
        case IDX_CLASS_FLOAT_PTR:
            return makeElement(STK_TYPE_FLOAT | STK_FLAG_NATIVE, floatPayload(*static_cast<float *>(address)), address);
        case IDX_CLASS_CONST_CHAR_PTR:
            // The address itself is taken as the start of the characters. Unlike the other
            // built-in kinds, this cell gets neither the native flag nor the address in varRef.
            return makeElement(STK_TYPE_STRING, reinterpret_cast<intptr_t>(address), nullptr);
        case IDX_CLASS_STRING_PTR:
            return makeElement(STK_TYPE_STRING | STK_FLAG_NATIVE,
                               reinterpret_cast<intptr_t>(static_cast<std::string *>(address)->c_str()), address);
        case IDX_CLASS_BOOL_PTR:
            return makeElement(STK_TYPE_BOOL | STK_FLAG_NATIVE, boolPayload(*static_cast<bool *>(address)), address);
        default: break;
    }
    CScriptClass *nativeClass = CScriptClass::getScriptClassByNativeType(engine, symbol.nativeTypeName, true);
    if (nativeClass == nullptr)
        return STACK_ELEMENT_UNDEFINED;
    // Each call makes a new script object around the same address, so two calls for one variable
    // give two objects that share the native one.
    CScriptVariable *object = new (engine) CScriptVariable(engine);
    if (!object->initObject(nativeClass, address)) {
        // No cell refers to the object yet, so it has to be destroyed here when it cannot be bound
        // to its class.
        CScriptVariable::destroy(object);
        return STACK_ELEMENT_UNDEFINED;
    }
    return makeElement(STK_TYPE_OBJECT | STK_FLAG_NATIVE, 0, object);
}

bool stackElementToNativeArgument(CEngine *engine, tStackElement *element, int idxParamType, intptr_t *word,
                                  std::string &error) {
    // From here on the referenced variable's own cell is used, so a pointer taken into the cell
    // below points into the variable and not into the passing reference.
    if ((element->properties & STK_FLAG_VAR_REF) != 0 && element->varRef != nullptr)
        element = static_cast<tStackElement *>(element->varRef);
    // This comes before the switch on the value's type because such a parameter accepts every
    // kind, undefined and null included. It receives the cell's address, which holds only while
    // the cell stays in place.
    if (idxParamType == IDX_CLASS_STACK_ELEMENT) {
        *word = reinterpret_cast<intptr_t>(element);
        return true;
    }
    switch (stackElementType(*element)) {
    case STK_TYPE_INTEGER:
        switch (idxParamType) {
        // The native code gets a pointer into the cell, so what it writes there changes the
        // script's value. A pointer cannot carry a converted number, which is why an int serves
        // "int *" but not "float *".
        case IDX_CLASS_INT_PTR: *word = reinterpret_cast<intptr_t>(&element->value); return true;
        case IDX_CLASS_INT:
        case IDX_CLASS_UNSIGNED_INT:
        case IDX_CLASS_INTPTR_T: *word = stackElementInt(*element); return true;
        // The number is converted before its bits are taken: 3 arrives as 3.0f, not as the float
        // whose bit pattern is 3.
        case IDX_CLASS_FLOAT: *word = floatPayload(static_cast<float>(stackElementInt(*element))); return true;
        default: return cannotConvert(engine, element, idxParamType, error);
        }
    case STK_TYPE_FLOAT:
        switch (idxParamType) {
        case IDX_CLASS_FLOAT_PTR: *word = reinterpret_cast<intptr_t>(&element->value); return true;
        case IDX_CLASS_INT:
        case IDX_CLASS_UNSIGNED_INT:
        case IDX_CLASS_INTPTR_T: *word = truncateFloatToInt(stackElementFloat(*element)); return true;
        case IDX_CLASS_FLOAT: *word = element->value & 0xFFFFFFFF; return true;
        default: return cannotConvert(engine, element, idxParamType, error);
        }
    case STK_TYPE_BOOL:
        // A bool converts to no number, and the number cases above accept no bool parameter, so a
        // script has to convert explicitly.
        switch (idxParamType) {
        case IDX_CLASS_BOOL: *word = stackElementBool(*element) ? 1 : 0; return true;
        case IDX_CLASS_BOOL_PTR: *word = reinterpret_cast<intptr_t>(&element->value); return true;
        default: return cannotConvert(engine, element, idxParamType, error);
        }
    case STK_TYPE_STRING:
        if (idxParamType == IDX_CLASS_CONST_CHAR_PTR) {
            *word = element->value;
            return true;
        }
        if (idxParamType != IDX_CLASS_STRING_PTR) return cannotConvert(engine, element, idxParamType, error);
        // A text cell built from a native result has characters but no string object, so it can
        // serve a "const char *" parameter but has no std::string to point to.
        if (element->varRef == nullptr) {
            error = "(string *)Expected varRef not NULL";
            return false;
        }
        *word = reinterpret_cast<intptr_t>(&static_cast<CStringScriptVariable *>(element->varRef)->strValue);
        return true;
    case STK_TYPE_STRING_OBJECT:
        // A string held by a variable: its characters, or its text object.
        if (idxParamType == IDX_CLASS_CONST_CHAR_PTR || idxParamType == IDX_CLASS_STRING_PTR) {
            // Both forms point into the live text object: the characters hold until its text
            // changes, and a write through the string pointer changes the script's string.
            CStringScriptVariable *text = static_cast<CStringScriptVariable *>(element->varRef);
            if (text == nullptr) {
                error = "Variable is not defined";
                return false;
            }
            *word = idxParamType == IDX_CLASS_CONST_CHAR_PTR ? reinterpret_cast<intptr_t>(text->strValue.c_str())
                                                             : reinterpret_cast<intptr_t>(&text->strValue);
            return true;
        }
        return objectToNativeArgument(engine, element, idxParamType, word, error);
    case STK_TYPE_OBJECT: return objectToNativeArgument(engine, element, idxParamType, word, error);
    default:
        // undefined, null and functions have no native form.
        return cannotConvert(engine, element, idxParamType, error);
    }
}

// Follows the registered base relations from idxSource up to idxDestination,
// applying each step's static cast; false when no chain leads there.
static bool castAlongBases(const tMapTypeConversion &map, intptr_t object, int idxSource, int idxDestination,
                           intptr_t *result) {
    // A class without registered bases ends this branch of the search, and the caller's loop goes
    // on with its next base.
    auto source = map.find(idxSource);
    if (source == map.end())
        return false;
    for (const auto &step : source->second) {
        // Each step starts from the pointer the previous one produced, so the offsets add up. If
        // the first cast adds 8 and the second 16, an object at 1000 becomes 1008 and then 1024.
        intptr_t converted = step.second(object);
        if (step.first == idxDestination) {
            *result = converted;
            return true;
        }
        // The search goes depth first and the first chain that arrives wins. It keeps no record of
        // visited classes, so it relies on base relations that never lead back to a class already
        // passed.
        if (castAlongBases(map, converted, step.first, idxDestination, result))
            return true;
    }
    return false;
}

void *castNativePointer(CEngine *engine, void *nativeObject, int idxSource, int idxDestination) {
    const tMapTypeConversion &map = *CScriptClass::getMapTypeConversion(engine);
    // Testing the source separately tells the two failures apart in the log: a class with no
    // relations at all, or one whose bases do not include the destination.
    if (map.find(idxSource) == map.end()) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "There's no type src conversion class \"%s\".",
                    classTypeName(engine, idxSource).c_str());
        return nullptr;
    }
    intptr_t converted = 0;
    if (!castAlongBases(map, reinterpret_cast<intptr_t>(nativeObject), idxSource, idxDestination, &converted)) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "There's no dest conversion class \"%s\".",
                    classTypeName(engine, idxDestination).c_str());
        return nullptr;
    }
    return reinterpret_cast<void *>(converted);
}
