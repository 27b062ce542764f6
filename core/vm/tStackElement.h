// The value cell of the whole run time: operands, arguments, locals, globals,
// vector elements, member slots and compiler constants are all tStackElement.
//
// `properties` holds the type in its low byte (exactly one STK_TYPE_* bit,
// except a string object, whose type byte is STRING|OBJECT = 0xA0 and which
// several operations treat as a type of its own) and flags in its high byte.
//
// `value` is pointer-wide so that it can hold text and function-object
// pointers. Integer, float and bool payloads live in its low 32 bits with the
// upper bits zero: the truth test (`value != 0`), `int *` / `float *` /
// `bool *` access to the payload and float bit patterns then behave the same
// on 32- and 64-bit machines. Use the accessors below rather than casts.
//
// `varRef` points at the script object, the referenced variable slot or the
// host storage of a native variable. A cell never owns what it points to.
#pragma once

#include <cstdint>
#include <cstring>

#include "utils/VorlaExport.h"

enum : unsigned short {
    STK_TYPE_UNDEFINED = 0x0001,
    STK_TYPE_NULL = 0x0002,
    STK_TYPE_INTEGER = 0x0004,
    STK_TYPE_FLOAT = 0x0008,
    STK_TYPE_BOOL = 0x0010,
    STK_TYPE_STRING = 0x0020,
    STK_TYPE_FUNCTION = 0x0040,
    STK_TYPE_OBJECT = 0x0080,
    STK_TYPE_MASK = 0x00FF,

    STK_FLAG_NATIVE = 0x0100,
    STK_FLAG_VAR_REF = 0x0200,
    STK_FLAG_UNRESOLVED = 0x0400,
    STK_FLAG_NO_CALL = 0x1000,
    STK_FLAG_CONSTRUCTOR = 0x2000,
};

// The type byte of a string held by a variable, an element or a member.
constexpr unsigned short STK_TYPE_STRING_OBJECT = STK_TYPE_STRING | STK_TYPE_OBJECT;
// The type byte of a closure: a function value that holds the variables it
// captured (a CFunctorScriptVariable in varRef, the function in value). As
// a function it is called, as an object it is shared and collected.
constexpr unsigned short STK_TYPE_CLOSURE = STK_TYPE_FUNCTION | STK_TYPE_OBJECT;

struct tStackElement {
    unsigned short properties;
    intptr_t value;
    void *varRef;
};

// The default cell: undefined.
constexpr tStackElement STACK_ELEMENT_UNDEFINED = {STK_TYPE_UNDEFINED, 0, nullptr};

inline unsigned short stackElementType(const tStackElement &e) { return e.properties & STK_TYPE_MASK; }

// Payload accessors: 32-bit scalars in the low bits of `value`, upper bits zero.
inline int32_t stackElementInt(const tStackElement &e) { return static_cast<int32_t>(static_cast<uint32_t>(e.value)); }

inline float stackElementFloat(const tStackElement &e) {
    uint32_t bits = static_cast<uint32_t>(e.value);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline bool stackElementBool(const tStackElement &e) { return static_cast<uint32_t>(e.value) != 0; }

inline intptr_t intPayload(int32_t i) { return static_cast<intptr_t>(static_cast<uint32_t>(i)); }

inline intptr_t floatPayload(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return static_cast<intptr_t>(bits);
}

inline intptr_t boolPayload(bool b) { return b ? 1 : 0; }

inline tStackElement makeIntElement(int32_t i) { return {STK_TYPE_INTEGER, intPayload(i), nullptr}; }
inline tStackElement makeFloatElement(float f) { return {STK_TYPE_FLOAT, floatPayload(f), nullptr}; }
inline tStackElement makeBoolElement(bool b) { return {STK_TYPE_BOOL, boolPayload(b), nullptr}; }

// The truth test of the conditional jumps looks at `value` alone.
inline bool stackElementIsTrue(const tStackElement &e) { return e.value != 0; }
