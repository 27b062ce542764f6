// Where scripts and native code meet: a script value becomes a native argument
// word, a native result word or native variable becomes a value cell, and a
// native object pointer is converted from a derived class to a base class.
// Native types are named by the compiler's type name of their pointer type
// (of the type itself for the value classes "int", "float", ...). Classes are
// those of the engine each conversion is given.
#pragma once

#include <cstdint>
#include <string>

#include "core/vm/tStackElement.h"

class CEngine;
struct tSymbolInfo;

// The cell for a native result word of return class idxReturnType (not
// "void"). Null "int *", "float *", "string *" and "bool *" results become
// undefined, a null object pointer the null value; other objects come back as
// themselves (vectors, structs) or wrapped in a new, non-owning script object.
tStackElement nativeResultToStackElement(CEngine *engine, int idxReturnType, intptr_t word);

// The slot of a native variable (host global or native member) at `address`,
// by the symbol's native type name. Undefined, after a log message, when the
// symbol is not native or its type is not registered.
tStackElement nativeVariableToStackElement(CEngine *engine, const tSymbolInfo &symbol, void *address);

// The argument word a native parameter of class idxParamType receives for
// `element`. On failure `error` holds why and the result is false.
bool stackElementToNativeArgument(CEngine *engine, tStackElement *element, int idxParamType, intptr_t *word,
                                  std::string &error);

// A native object pointer of class idxSource as a pointer of class
// idxDestination, through the registered base relations (a chain of them
// too, since the call resolution accepts any ancestor); null (logged) when
// none leads there.
void *castNativePointer(CEngine *engine, void *nativeObject, int idxSource, int idxDestination);
