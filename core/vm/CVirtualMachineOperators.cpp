// Operators on values (arithmetic, comparison, logic, bits, instanceof),
// text concatenation, and the dispatch to a class's metamethods.
#include <cstdio>
#include <cstring>

#include "core/model/CScriptClass.h"
#include "core/model/CScriptFunctionObject.h"
#include "core/var/CScriptVariable.h"
#include "core/vm/CInstruction.h"
#include "core/vm/CVirtualMachine.h"
#include "core/vm/tNumberKernels.h"
#include "utils/CStringUtils.h"

namespace {

// The metamethod and the symbol that messages show for each operator
// opcode, indexed by opcode up to the last operator (SHR).
struct tOperatorInfo {
    // Not read when an operator runs; it exists so that operatorTableIsIndexed can compare it with
    // the row's position.
    uint8_t opcode;
    // Index into a class's metamethodFunctions, or -1 for an opcode that objects cannot overload.
    // It must be tested before it is used as an index.
    int metamethod;
    const char *symbol;
};

// Lookup goes by position, so a new opcode below SHR needs its row at exactly that place, even if
// it is no operator, as with END_OF_STATEMENT and LOAD.
constexpr tOperatorInfo operatorTable[] = {
    {END_OF_STATEMENT, -1, ""},
    {STORE, METAMETHOD_SET, "="},
    {LOAD, -1, ""},
    {EQU, METAMETHOD_EQU, "=="},
    {NOT_EQU, METAMETHOD_NOT_EQU, "!="},
    {LT, METAMETHOD_LT, "<"},
    {LTE, METAMETHOD_LTE, "<="},
    {NOT, METAMETHOD_NOT, "!"},
    {GT, METAMETHOD_GT, ">"},
    {GTE, METAMETHOD_GTE, ">="},
    {ADD, METAMETHOD_ADD, "+"},
    {NEG, METAMETHOD_NEG, "-"},
    {LOGIC_AND, -1, "&&"},
    {LOGIC_OR, -1, "||"},
    {DIV, METAMETHOD_DIV, "/"},
    {MUL, METAMETHOD_MUL, "*"},
    {MOD, METAMETHOD_MOD, "%"},
    {AND, METAMETHOD_AND, "&"},
    {OR, METAMETHOD_OR, "|"},
    {XOR, METAMETHOD_XOR, "^"},
    {SHL, METAMETHOD_SHL, "<<"},
    {SHR, METAMETHOD_SHR, ">>"},
};

constexpr int OPERATOR_TABLE_SIZE = static_cast<int>(sizeof operatorTable / sizeof operatorTable[0]);

// Runs at compile time, so a row out of place stops the build instead of picking the wrong
// metamethod.
constexpr bool operatorTableIsIndexed() {
    for (int i = 0; i < OPERATOR_TABLE_SIZE; i++)
        if (operatorTable[i].opcode != i) return false;
    return true;
}
// The size test is needed beside the loop: a table with its last row missing would still have
// every remaining row in place.
static_assert(operatorTableIsIndexed() && OPERATOR_TABLE_SIZE == SHR + 1,
              "operatorTable has one entry per opcode, in opcode order, up to SHR");

// An opcode past SHR gets a row with metamethod -1 and an empty symbol, which binaryMetamethod
// turns into an ordinary operator error. Both possible results have static storage, so the
// reference stays valid.
const tOperatorInfo &operatorInfo(uint8_t opcode) {
    static constexpr tOperatorInfo NO_OPERATOR = {0, -1, ""};
    return opcode < OPERATOR_TABLE_SIZE ? operatorTable[opcode] : NO_OPERATOR;
}

// Both operands numbers (integer or float), with at least one float.
bool floatOperands(unsigned short both) {
    // `both` is the two type masks ORed together, so comparing for equality also rules out any
    // third type bit: 1 with 2.5 gives INTEGER | FLOAT and passes, 1 with 2 gives INTEGER alone
    // and does not.
    return both == STK_TYPE_FLOAT || both == (STK_TYPE_INTEGER | STK_TYPE_FLOAT);
}

// The decimal text of an integer, as "%i" prints it, written at the end of
// `buffer` (at least 12 characters); concatenation is hot enough that the
// formatted-printing machinery shows.
const char *formatInteger(int32_t value, char *buffer) {
    // The longest result, "-2147483648", has 11 characters, so it fills buffer[0] to buffer[10]
    // and the terminator sits at buffer[11].
    char *text = buffer + 11;
    *text = '\0';
    // The sign is removed in unsigned arithmetic because negating -2147483648 as an int32_t would
    // overflow; 0u minus its unsigned form gives 2147483648.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // Digits come out lowest first, hence the backward writing. The body runs at least once so
    // that 0 yields "0" and not an empty text.
    do {
        *--text = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--text = '-';
    // Points somewhere inside the caller's buffer, usually not at its start, so the buffer must
    // live as long as the text is used.
    return text;
}

}  // namespace

// Gives an empty string, not null, for an opcode outside the table, so the result can go straight
// to a "%s".
const char *CVirtualMachine::operatorSymbol(uint8_t opcode) { return operatorInfo(opcode).symbol; }

// Both operands lie just below sp, the right one on top. ADD is split off because it also joins
// texts, NOT and NEG because they have one operand only. A false result means that the instruction
// failed.
bool CVirtualMachine::operatorInstruction(const tInstruction *ins, tStackElement *&sp) {
    const uint8_t opcode = ins->operatorType;
    if (opcode == ADD) return addOperator(ins, sp);
    if (isComparison(opcode)) return compareOperator(ins, sp);
    if (opcode == NOT || opcode == NEG) return unaryOperator(ins, sp);
    return binaryOperator(ins, sp);
}

// Built-in types are decided here, and whatever no branch accepts goes to the metamethod. Mixed
// numbers compare as floats, so 1 == 1.0 takes the float branch.
bool CVirtualMachine::compareOperator(const tInstruction *ins, tStackElement *&sp) {
    tStackElement *right = sp - 1, *left = sp - 2;
    unsigned short both = (left->properties | right->properties) & STK_TYPE_MASK;
    uint8_t opcode = ins->operatorType;
    bool result;
    if (both == STK_TYPE_BOOL) {
        // Each side is reduced to 0 or 1 first, since any nonzero value counts as true. The
        // difference then acts like a strcmp result: false against true gives 0 - 1 = -1, which is
        // "less".
        result = compareOrder(opcode, static_cast<int>(left->value != 0) - static_cast<int>(right->value != 0));
    } else if (floatOperands(both)) {
        result = compareFloats(opcode, numberAsFloat(*left), numberAsFloat(*right));
    } else if ((left->properties & STK_TYPE_STRING) && (right->properties & STK_TYPE_STRING)) {
        // Tests the string bit of each operand instead of equality of `both`, so an operand whose
        // type has further bits besides it still compares as text. The order is that of strcmp,
        // byte by byte.
        result = compareOrder(opcode, std::strcmp(textOf(*left), textOf(*right)));
    } else if (both == STK_TYPE_INTEGER) {
        // Two integers take the loop's own path unless the fast forms are off.
        result = compareIntegers(opcode, stackElementInt(*left), stackElementInt(*right));
    } else if ((opcode == EQU || opcode == NOT_EQU) && (both & (STK_TYPE_UNDEFINED | STK_TYPE_NULL))) {
        // Undefined and null each equal only their own kind: null == null is true, while undefined
        // == null and null == 5 are false. An object compared with null is also answered here,
        // without asking its metamethod.
        unsigned short l = stackElementType(*left), r = stackElementType(*right);
        bool same = l == r && (l == STK_TYPE_UNDEFINED || l == STK_TYPE_NULL);
        result = opcode == EQU ? same : !same;
    } else {
        return binaryMetamethod(ins, sp);
    }
    // The instruction is passed on for EQU only, which matches binaryMetamethod, where the other
    // comparisons never keep their left operand.
    storeOperatorResult(opcode == EQU ? ins : nullptr, sp, makeBoolElement(result));
    return true;
}

// The order of the tests is the rule: a text beside a simple value, two texts, two numbers, a text
// beside anything else, and last the metamethod.
bool CVirtualMachine::addOperator(const tInstruction *ins, tStackElement *&sp) {
    tStackElement *right = sp - 1, *left = sp - 2;
    // Texts first: numbers mostly take the loop's own paths. A string
    // object's type byte counts as a string here.
    unsigned short all = left->properties & right->properties & 0x3F;
    // `any` holds the type bits found in either operand and picks the conversion below, while
    // `all` holds those found in both and recognises two texts.
    unsigned short any = (left->properties | right->properties) & 0x3F;
    bool leftIsText = (left->properties & STK_TYPE_STRING) != 0;
    // Meaningful only when exactly one operand is text. With two texts or none it refers to an
    // operand that no case below reads, as each case needs one text and one other type.
    const tStackElement &other = leftIsText ? *right : *left;
    // Large enough for "%f" of any finite float: the biggest has 39 digits before the point, and
    // sign, point, six decimals and terminator bring it to 48.
    char number[64];
    const char *otherText = nullptr;
    // Yields the text of the operand that is not a string, so "n" + 1.5 becomes "n1.500000".
    // otherText stays null for pairs without a case, which is how the code below tells them apart.
    switch (any) {
    case STK_TYPE_STRING | STK_TYPE_INTEGER:
        otherText = formatInteger(stackElementInt(other), number);
        break;
    case STK_TYPE_STRING | STK_TYPE_FLOAT:
        snprintf(number, sizeof number, "%f", static_cast<double>(stackElementFloat(other)));
        otherText = number;
        break;
    case STK_TYPE_STRING | STK_TYPE_UNDEFINED: otherText = "undefined"; break;
    case STK_TYPE_STRING | STK_TYPE_BOOL: otherText = other.value != 0 ? "true" : "false"; break;
    default: break;
    }
    if (otherText == nullptr && all == STK_TYPE_STRING) {
        return concatenate(ins, sp, textOf(*left), textOf(*right));
    }
    // The operands keep their written order: "a" + 1 gives "a1" and 1 + "a" gives "1a". `number`
    // is a local buffer, which is enough because concatenate copies both texts before it returns.
    if (otherText != nullptr)
        return leftIsText ? concatenate(ins, sp, textOf(*left), otherText)
                          : concatenate(ins, sp, otherText, textOf(*right));
    const unsigned short both = (left->properties | right->properties) & STK_TYPE_MASK;
    if (both == STK_TYPE_INTEGER) {
        storeOperatorResult(ins, sp, makeIntElement(integerAdd(stackElementInt(*left), stackElementInt(*right))));
        return true;
    }
    if (floatOperands(both)) {
        storeOperatorResult(ins, sp, makeFloatElement(floatAdd(numberAsFloat(*left), numberAsFloat(*right))));
        return true;
    }
    // Texts beside a type the switch does not list, such as null or an object, end here. Only a
    // pair without any text can reach the metamethod from this method.
    if (any & STK_TYPE_STRING) return concatenateValue(ins, sp);
    return binaryMetamethod(ins, sp);
}

// Text results take the next slot of the string stack, which the running
// statement owns until it ends. The slot's own buffer is reused, so a text
// of any length costs no allocation once the slot has grown to it.
bool CVirtualMachine::concatenate(const tInstruction *ins, tStackElement *&sp, const char *first, const char *second) {
    if (stkStringTop >= stkStringLimit && !growStringStack()) return runtimeError(ins, "Error stkString out-stack");
    // The operands may be texts of earlier slots, never of this one.
    size_t firstLength = strlen(first), secondLength = strlen(second);
    // Written as a subtraction so that the sum of the lengths cannot wrap around; the first test
    // guarantees that the subtraction does not go below zero. With a limit of 100 and lengths 60
    // and 50, 50 > 40 reports the error.
    if (firstLength > maxStringLength || secondLength > maxStringLength - firstLength)
        return runtimeError(ins, "Max string length reached (%zu)", maxStringLength);
    // Checked before a slot is taken, so a refusal leaves stkStringTop where it was.
    if (engine->overMemoryLimit(firstLength + secondLength)) return outOfMemory(ins);
    std::string &slot = *stkStringTop++;
    slot.assign(first, firstLength);
    slot.append(second, secondLength);
    // The element holds a pointer into the slot's buffer and no copy, so the text is valid only
    // until the slot is written again.
    storeOperatorResult(ins, sp, {STK_TYPE_STRING, reinterpret_cast<intptr_t>(slot.c_str()), nullptr});
    return true;
}

// Handles the two-operand opcodes that are neither ADD nor a comparison. Built-in arithmetic is
// tried first, and the metamethod is the fallback.
bool CVirtualMachine::binaryOperator(const tInstruction *ins, tStackElement *&sp) {
    tStackElement *right = sp - 1, *left = sp - 2;
    unsigned short both = (left->properties | right->properties) & STK_TYPE_MASK;
    uint8_t opcode = ins->operatorType;
    // Both operands have already been evaluated onto the stack, so nothing is short-circuited
    // here. The table gives these opcodes no metamethod, hence the direct error when either side
    // is not a bool.
    if (opcode == LOGIC_AND || opcode == LOGIC_OR) {
        if (both != STK_TYPE_BOOL) return binaryOperatorError(ins, left, right);
        bool a = left->value != 0, b = right->value != 0;
        storeOperatorResult(ins, sp, makeBoolElement(opcode == LOGIC_AND ? a && b : a || b));
        return true;
    }
    if (both == STK_TYPE_INTEGER) {
        const int32_t a = stackElementInt(*left), b = stackElementInt(*right);
        int32_t result;
        // Has to come before integerArithmetic, because dividing an integer by zero is undefined
        // behaviour in C++.
        if ((opcode == DIV || opcode == MOD) && b == 0) return runtimeError(ins, "Division by zero");
        // A false return means there is no integer result for this opcode, and control falls
        // through to binaryMetamethod. The float branch works the same way.
        if (integerArithmetic(opcode, a, b, result)) {
            storeOperatorResult(ins, sp, makeIntElement(result));
            return true;
        }
    }
    if (floatOperands(both)) {
        float result;
        if (floatArithmetic(opcode, numberAsFloat(*left), numberAsFloat(*right), result)) {
            storeOperatorResult(ins, sp, makeFloatElement(result));
            return true;
        }
    }
    return binaryMetamethod(ins, sp);
}

// One operand is replaced by one result in the same cell, so sp does not move, unlike in the
// two-operand operators.
bool CVirtualMachine::unaryOperator(const tInstruction *ins, tStackElement *&sp) {
    tStackElement *operand = sp - 1;
    unsigned short type = stackElementType(*operand);
    if (ins->operatorType == NOT && (type & STK_TYPE_BOOL)) {
        *operand = makeBoolElement(operand->value == 0);
        return true;
    }
    if (ins->operatorType == NEG && (type == STK_TYPE_INTEGER || type == STK_TYPE_FLOAT)) {
        // The sign is changed on a local copy, which then replaces the stack cell.
        tStackElement value = valueOf(*operand);
        negate(value);
        *operand = value;
        return true;
    }
    // Only NOT and NEG arrive here, and both have a metamethod in the table, so the index needs no
    // test for -1.
    const tOperatorInfo &info = operatorInfo(ins->operatorType);
    CScriptVariable *object = objectOf(*operand);
    if (object == nullptr || object->scriptClass == nullptr ||
        object->scriptClass->metamethodFunctions[info.metamethod].empty())
        return runtimeError(ins, "cannot perform preoperator %s\"%s\". Check whether op1 implements the metamethod",
                            info.symbol, typeName(*operand));
    // The metamethod receives the operand twice: as `this` and as its single argument.
    tStackElement argument = valueOf(*operand);
    tStackElement result;
    // The argument is written from sp upwards, so the operand's own cell lies below it and is
    // overwritten only once the call has succeeded.
    if (!callMetamethod(ins, info.metamethod, &argument, 1, object, sp, &result)) return false;
    *operand = result;
    return true;
}

// Expects the value at sp[-2] and the class index, as an integer, at sp[-1]. Built-in types are
// decided by type bits, every other index by the class of the object.
bool CVirtualMachine::instanceOfOperator(tStackElement *&sp) {
    tStackElement value = valueOf(sp[-2]);
    int idxClass = stackElementInt(sp[-1]);
    unsigned short type = stackElementType(value);
    bool result;
    switch (idxClass) {
    case IDX_CLASS_INT_PTR: result = (type & STK_TYPE_INTEGER) != 0; break;
    case IDX_CLASS_FLOAT_PTR: result = (type & STK_TYPE_FLOAT) != 0; break;
    case IDX_CLASS_STRING_PTR: result = (type & STK_TYPE_STRING) != 0; break;
    case IDX_CLASS_BOOL_PTR: result = (type & STK_TYPE_BOOL) != 0; break;
    case IDX_CLASS_FUNCTOR: result = (type & STK_TYPE_FUNCTION) != 0; break;
    default: {
        // A value that is no object, or a null object reference, is an instance of no class and
        // gives false without an error.
        CScriptVariable *object = (type & STK_TYPE_OBJECT) ? static_cast<CScriptVariable *>(value.varRef) : nullptr;
        result = object != nullptr && CScriptClass::isIdxClassInstanceOf(engine, object->idxScriptClass, idxClass);
        break;
    }
    }
    // The result takes the value's cell and the class index is dropped, a net change of one cell.
    sp[-2] = makeBoolElement(result);
    sp--;
    return true;
}

bool CVirtualMachine::binaryOperatorError(const tInstruction *ins, const tStackElement *left,
                                          const tStackElement *right) {
    return runtimeError(ins,
                        "cannot perform operator \"%s\" %s  \"%s\". Check whether op1 and op2 are same type, or "
                        "class implements the metamethod",
                        typeName(*left), operatorSymbol(ins->operatorType), typeName(*right));
}

// A two-operand operator on objects: the metamethod of op1's object, or of
// op2's when op1 has none.
bool CVirtualMachine::binaryMetamethod(const tInstruction *ins, tStackElement *&sp) {
    // What counts is whether op1 is an object, not whether its class has the metamethod. If op1 is
    // an object whose class lacks it, op2 is not asked and the operator error follows.
    CScriptVariable *object = objectOf(sp[-2]);
    if (object == nullptr) object = objectOf(sp[-1]);
    return binaryMetamethod(ins, sp, object);
}

// The operands are passed in written order even when `object` came from the right side: with a
// number 2 on the left of an object, that object's metamethod gets (2, object).
bool CVirtualMachine::binaryMetamethod(const tInstruction *ins, tStackElement *&sp, CScriptVariable *object) {
    tStackElement *right = sp - 1, *left = sp - 2;
    const tOperatorInfo &info = operatorInfo(ins->operatorType);
    // The order matters: the index must be known not to be -1, and the object and its class not to
    // be null, before the list is looked up.
    if (info.metamethod < 0 || object == nullptr || object->scriptClass == nullptr ||
        object->scriptClass->metamethodFunctions[info.metamethod].empty())
        return binaryOperatorError(ins, left, right);
    tStackElement operands[2] = {valueOf(*left), valueOf(*right)};
    tStackElement result;
    if (!callMetamethod(ins, info.metamethod, operands, 2, object, sp, &result)) return false;
    // The flag on the instruction asks for the left operand to stay on the stack. These
    // comparisons ignore it, and passing nullptr below tells storeOperatorResult so.
    bool keepLeft = (ins->properties & INS_PROPERTY_KEEP_LEFT_OPERAND) && ins->operatorType != NOT_EQU &&
                    ins->operatorType != LT && ins->operatorType != LTE && ins->operatorType != GT &&
                    ins->operatorType != GTE;
    storeOperatorResult(keepLeft ? ins : nullptr, sp, result);
    return true;
}

// Picks the metamethod (the cached one when this instruction already chose
// one for this class) and runs it with `object` as `this`; the arguments go
// to `top`, the first free cell.
bool CVirtualMachine::callMetamethod(const tInstruction *ins, int metamethod, const tStackElement *operands,
                                     int n_operands, CScriptVariable *object, tStackElement *top,
                                     tStackElement *result) {
    CScriptFunctionObject *function = findMetamethod(ins, metamethod, operands, n_operands, object);
    if (function == nullptr) return false;
    // Counts VM_MAX_ARGS cells on top of the operands to leave space for padding, and is tested
    // before the first cell is written.
    if (!stackRoom(top, n_operands + VM_MAX_ARGS)) return runtimeError(ins, "Error MAXIMUM stack size reached");
    noteTemporary(object);
    for (int i = 0; i < n_operands; i++) {
        top[i] = operands[i];
        if (operands[i].properties & STK_TYPE_OBJECT) noteTemporary(static_cast<CScriptVariable *>(operands[i].varRef));
    }
    // `end` marks the first cell after the arguments. It becomes stkTop and is also handed to
    // runFunction, so the function's own cells do not overlap its arguments.
    tStackElement *end = top + n_operands;
    int n_args = padArguments(function, end, n_operands);
    stkTop = end;
    tStackElement *returned =
        runFunction(function, object, end, stkStringTop, static_cast<unsigned char>(n_args), ins->idxAstNode);
    // A null return means that the run failed, so it must be tested before the result is copied
    // out.
    if (returned == nullptr) return false;
    *result = *returned;
    // A function can return a value and still have left an error pending, so this is checked even
    // after a successful return.
    if (nativeErrorPending) return takeNativeError(ins);
    return registerResult(*result, metamethod != METAMETHOD_SET);
}

// An object result enters the share pool as a temporary of this depth; one
// that already has a record (a member returned, an element popped) keeps it.
bool CVirtualMachine::registerResult(const tStackElement &result, bool ownNativeObject) {
    // Only a real object needs a record; other values and null references succeed at once.
    if (!(result.properties & STK_TYPE_OBJECT) || result.varRef == nullptr) return true;
    CScriptVariable *object = static_cast<CScriptVariable *>(result.varRef);
    if (object->sharedNode() != nullptr) {
        noteTemporary(object);
        return true;
    }
    if (!object->initSharedPtr(false)) return false;
    // Reached only for an object that has just received its first record. For one that already had
    // a record, ownership of the native object is left as it was. METAMETHOD_SET passes false and
    // so skips this step.
    if (ownNativeObject) object->takeNativeObject(true);
    return true;
}

// Returns null only after the error has been reported, so callMetamethod just passes the failure
// on.
CScriptFunctionObject *CVirtualMachine::findMetamethod(const tInstruction *ins, int metamethod,
                                                       const tStackElement *operands, int n_operands,
                                                       CScriptVariable *object) {
    const std::vector<int> &list = object->scriptClass->metamethodFunctions[metamethod];
    int count = static_cast<int>(list.size());
    int cached = memberCachePosition(ins->indexOp2, object->idxScriptClass);
    if (cached >= 0 && cached < count) return CScriptFunctionObject::getScriptFunctionObject(engine, list[cached]);
    // Goes from the last entry to the first, so with several usable metamethods the one added to
    // the list last wins. A script function is accepted whatever the operands are; a native one
    // must match their number and types.
    for (int i = count - 1; i >= 0; i--) {
        CScriptFunctionObject *function = CScriptFunctionObject::getScriptFunctionObject(engine, list[i]);
        if (function == nullptr) continue;
        if ((function->symbol.properties & SYMBOL_PROPERTY_NATIVE) &&
            !nativeArgumentsMatch(function, operands, n_operands))
            continue;
        // Stores the position within the list, not the function's own index, together with the
        // class. The cast is needed because the instruction arrives as const although it carries
        // this cache.
        const_cast<tInstruction *>(ins)->indexOp2 = memberCache(object->idxScriptClass, i);
        return function;
    }
    // Collected only for the message, in the same last-to-first order in which they were tried.
    std::vector<CScriptFunctionObject *> candidates;
    for (int i = count - 1; i >= 0; i--)
        if (CScriptFunctionObject *function = CScriptFunctionObject::getScriptFunctionObject(engine, list[i]))
            candidates.push_back(function);
    std::string prefix = classPrefix(object);
    runtimeError(ins, "Cannot find metamethod \"%s\" for \"%s%s(%s)\".\n\n%s", operatorSymbol(ins->operatorType),
                 prefix.c_str(), CScriptClass::getMetamethod(static_cast<METAMETHOD_OPERATOR>(metamethod)),
                 argumentTypeList(operands, n_operands).c_str(), candidateList(prefix, candidates).c_str());
    return nullptr;
}

bool CVirtualMachine::nativeArgumentsMatch(const CScriptFunctionObject *function, const tStackElement *arguments,
                                           int n_args) {
    // The count must be exact: a native function with two parameters is no match for one operand.
    if (static_cast<int>(function->args.size()) != n_args) return false;
    for (int i = 0; i < n_args; i++)
        if (!isArgumentCompatible(arguments[i], function->args[i].idxType)) return false;
    return true;
}

// No conversion between numbers is considered: an integer 3 fits the integer types but is refused
// for a float parameter.
bool CVirtualMachine::isArgumentCompatible(const tStackElement &argument, int idxType) {
    // Such a parameter takes any value, even undefined and null, which the switch below would
    // refuse.
    if (idxType == IDX_CLASS_STACK_ELEMENT) return true;
    tStackElement value = valueOf(argument);
    unsigned short type = stackElementType(value);
    switch (type) {
    case STK_TYPE_INTEGER:
        return idxType == IDX_CLASS_INT_PTR || idxType == IDX_CLASS_INT || idxType == IDX_CLASS_UNSIGNED_INT ||
               idxType == IDX_CLASS_INTPTR_T;
    case STK_TYPE_FLOAT: return idxType == IDX_CLASS_FLOAT_PTR || idxType == IDX_CLASS_FLOAT;
    case STK_TYPE_BOOL: return idxType == IDX_CLASS_BOOL_PTR || idxType == IDX_CLASS_BOOL;
    case STK_TYPE_STRING:
        // Any text fits a const char pointer, but a string pointer also needs varRef set, so a
        // bare text is refused there.
        return idxType == IDX_CLASS_CONST_CHAR_PTR || (idxType == IDX_CLASS_STRING_PTR && value.varRef != nullptr);
    case STK_TYPE_OBJECT:
    case STK_TYPE_STRING_OBJECT: {
        CScriptVariable *object = static_cast<CScriptVariable *>(value.varRef);
        if (object == nullptr) return false;
        // A string object fits either text type directly. For other parameter types it must pass
        // the same test as any object.
        if (type == STK_TYPE_STRING_OBJECT && (idxType == IDX_CLASS_STRING_PTR || idxType == IDX_CLASS_CONST_CHAR_PTR))
            return true;
        // An object without a native object is refused even if its class would match.
        return object->nativeObject() != nullptr &&
               CScriptClass::isIdxClassInstanceOf(engine, object->idxScriptClass, idxType);
    }
    default: return false;
    }
}

// Builds the operand list for the error message, separated by commas and empty when there are no
// arguments. Strings are tested by bit and first, so a string object is listed as a string and not
// by its class.
std::string CVirtualMachine::argumentTypeList(const tStackElement *arguments, int n_args) {
    std::string list;
    for (int i = 0; i < n_args; i++) {
        if (i > 0) list += ",";
        tStackElement value = valueOf(arguments[i]);
        unsigned short type = stackElementType(value);
        // Each value as the native parameter type it would fit.
        if (type & STK_TYPE_STRING) {
            // Uses the same varRef distinction as isArgumentCompatible, so the message shows the
            // type that the matching worked with.
            list += CScriptClass::readableTypeName(
                engine, value.varRef != nullptr ? IDX_CLASS_STRING_PTR : IDX_CLASS_CONST_CHAR_PTR);
        } else if (type == STK_TYPE_OBJECT && value.varRef != nullptr) {
            CScriptClass *ofClass = static_cast<CScriptVariable *>(value.varRef)->scriptClass;
            list += ofClass != nullptr ? ofClass->readableTypeName() : "unknown";
        } else if (type == STK_TYPE_INTEGER || type == STK_TYPE_FLOAT || type == STK_TYPE_BOOL) {
            list += CScriptClass::readableTypeName(
                engine, type == STK_TYPE_INTEGER ? IDX_CLASS_INT : (type == STK_TYPE_FLOAT ? IDX_CLASS_FLOAT : IDX_CLASS_BOOL));
        } else if (type == STK_TYPE_UNDEFINED || type == STK_TYPE_NULL) {
            list += type == STK_TYPE_NULL ? "null" : "undefined";
        } else if (type & STK_TYPE_FUNCTION) {
            list += "function";
        } else {
            list += "unknown";
        }
    }
    return list;
}

// "ClassName::", or nothing for the main class.
std::string CVirtualMachine::classPrefix(const CScriptVariable *object) {
    if (object == nullptr || object->scriptClass == nullptr || object->idxScriptClass == IDX_CLASS_MAIN) return "";
    return object->scriptClass->symbol.name + "::";
}

// One line per candidate under a fixed heading; a script function `f` with two parameters and the
// prefix "A::" appears as "-A::f(arg1,arg2);".
std::string CVirtualMachine::candidateList(const std::string &prefix,
                                           const std::vector<CScriptFunctionObject *> &candidates) const {
    std::string list = "\t\tPossible candidates are:\n\n";
    for (const CScriptFunctionObject *function : candidates) {
        list += "\t\t-" + prefix + function->symbol.name + "(";
        bool native = (function->symbol.properties & SYMBOL_PROPERTY_NATIVE) != 0;
        for (size_t i = 0; i < function->args.size(); i++) {
            if (i > 0) list += ",";
            if (!native) {
                // Script parameters are only numbered, starting at 1, while native ones are shown
                // by type.
                list += "arg" + std::to_string(i + 1);
                continue;
            }
            // The class lookup may find nothing for a parameter's type; the name stored with the
            // argument then stands in for it.
            CScriptClass *type = CScriptClass::getScriptClass(engine, function->args[i].idxType);
            list += demangle(type != nullptr ? type->nativeTypeName : function->args[i].name);
        }
        list += ");\n";
    }
    return list;
}
