// Evaluation of number statements: the variables' types decide once which
// typed operations the steps become, and the operations then run threaded,
// each jumping to the next one's handler, over registers of 32-bit payloads.
#include "core/vm/tNumberProgram.h"

#include <cstring>

#include "core/CInstruction.h"
#include "core/vm/tStackElement.h"

namespace {

enum NUMBER_OPERATION : uint8_t {
    NUMBER_LOAD_INTEGER,
    NUMBER_LOAD_FLOAT,
    NUMBER_SAVE,
    NUMBER_TO_FLOAT,
    NUMBER_ACCUMULATOR_TO_FLOAT,
    NUMBER_INTEGER_ADD,
    NUMBER_INTEGER_MUL,
    NUMBER_INTEGER_DIV,
    NUMBER_INTEGER_MOD,
    NUMBER_INTEGER_NEG,
    NUMBER_FLOAT_ADD,
    NUMBER_FLOAT_MUL,
    NUMBER_FLOAT_DIV,
    NUMBER_FLOAT_NEG,
    NUMBER_END,
    NUMBER_OPERATION_COUNT
};

// The typed operation of a step's opcode for integer or float operands;
// NUMBER_OPERATION_COUNT when there is none (float MOD: the instruction's
// own rules decide it).
NUMBER_OPERATION typedOperation(uint8_t opcode, bool floats) {
    switch (opcode) {
    case ADD: return floats ? NUMBER_FLOAT_ADD : NUMBER_INTEGER_ADD;
    case MUL: return floats ? NUMBER_FLOAT_MUL : NUMBER_INTEGER_MUL;
    case DIV: return floats ? NUMBER_FLOAT_DIV : NUMBER_INTEGER_DIV;
    case MOD: return floats ? NUMBER_OPERATION_COUNT : NUMBER_INTEGER_MOD;
    case NEG: return floats ? NUMBER_FLOAT_NEG : NUMBER_INTEGER_NEG;
    default: return NUMBER_OPERATION_COUNT;
    }
}

// Writes the typed operations of `program` for the current types of its
// inputs; false when an input is a host variable or not a number, or a
// step has no typed operation. An operation mixing an integer with a
// float converts the integer first, as the instructions do.
bool typeNumberProgram(tNumberProgram &program, tStackElement *const areas[3], const void *const *handlers) {
    bool isFloat[NUMBER_MAX_REGISTERS];
    uint8_t converted[NUMBER_MAX_REGISTERS] = {};
    tNumberOperation *operation = program.operations;
    for (int k = 0; k < program.inputCount; k++) {
        const tNumberInput &input = program.inputs[k];
        const unsigned short type = areas[input.area][input.index].properties & (STK_FLAG_NATIVE | STK_TYPE_MASK);
        if (type != STK_TYPE_INTEGER && type != STK_TYPE_FLOAT) return false;
        isFloat[k] = type == STK_TYPE_FLOAT;
        *operation++ = {handlers[isFloat[k] ? NUMBER_LOAD_FLOAT : NUMBER_LOAD_INTEGER], static_cast<uint8_t>(k),
                        input.area, 0, 0, input.index};
    }
    const int leaves = program.inputCount + program.constantCount;
    for (int k = 0; k < program.constantCount; k++) isFloat[program.inputCount + k] = (program.constantFloats >> k) & 1;
    int next = leaves + program.stepCount;
    auto emit = [&](NUMBER_OPERATION typed, uint8_t result, uint8_t left, uint8_t right, uint8_t flags) {
        *operation++ = {handlers[typed], result, left, right, flags, 0};
    };
    // A register operand as a float: converted once into a register of its own.
    auto registerAsFloat = [&](uint8_t reg) {
        if (isFloat[reg]) return reg;
        if (converted[reg] == 0) {
            converted[reg] = static_cast<uint8_t>(next++);
            emit(NUMBER_TO_FLOAT, converted[reg], reg, reg, 0);
        }
        return converted[reg];
    };
    for (int k = 0; k < program.stepCount; k++) {
        const tNumberStep &step = program.steps[k];
        const uint8_t result = static_cast<uint8_t>(leaves + k), previous = static_cast<uint8_t>(result - 1);
        const bool unary = step.opcode == NEG;
        const bool floats = isFloat[step.left] || (!unary && isFloat[step.right]);
        const NUMBER_OPERATION typed = typedOperation(step.opcode, floats);
        if (typed == NUMBER_OPERATION_COUNT) return false;
        const bool leftAccumulates = k > 0 && step.left == previous;
        const bool rightAccumulates = k > 0 && !unary && step.right == previous;
        uint8_t left = step.left, right = step.right;
        if (floats) {
            if ((leftAccumulates || rightAccumulates) && !isFloat[previous])
                emit(NUMBER_ACCUMULATOR_TO_FLOAT, 0, 0, 0, 0);
            if (!leftAccumulates) left = registerAsFloat(left);
            if (!rightAccumulates && !unary) right = registerAsFloat(right);
        }
        emit(typed, result, left, unary ? left : right,
             (leftAccumulates ? NUMBER_LEFT_ACCUMULATOR : 0) | (rightAccumulates ? NUMBER_RIGHT_ACCUMULATOR : 0));
        isFloat[result] = floats;
        // A result that is not the next step's accumulator operand goes to its register.
        const bool nextAccumulates = k + 1 < program.stepCount &&
                                     (program.steps[k + 1].left == result || program.steps[k + 1].right == result);
        if (k + 1 < program.stepCount && !nextAccumulates) emit(NUMBER_SAVE, result, 0, 0, 0);
    }
    emit(NUMBER_END, 0, 0, 0, 0);
    program.resultFloat = isFloat[leaves + program.stepCount - 1];
    program.typed = true;
    return true;
}

float floatOf(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t bitsOf(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Integer division by 0 and -1 is the instruction's to report or special-case.
bool usableDivisor(int32_t divisor) { return divisor != 0 && divisor != -1; }

// A typed load: the input's payload into its register, when the input
// still has type `type` and is no host variable.
bool loadInput(tStackElement *const areas[3], const tNumberOperation &load, unsigned short type, uint32_t *r) {
    const tStackElement &cell = areas[load.left][load.index];
    if ((cell.properties & (STK_FLAG_NATIVE | STK_TYPE_MASK)) != type) return false;
    r[load.result] = static_cast<uint32_t>(cell.value);
    return true;
}

}  // namespace

bool runNumberProgram(tNumberProgram &program, tStackElement *const areas[3], tNumberResult &result) {
    static const void *const handlers[NUMBER_OPERATION_COUNT] = {
        &&load_integer, &&load_float,  &&save,        &&to_float,    &&accumulator_to_float,
        &&integer_add,  &&integer_mul, &&integer_div, &&integer_mod, &&integer_neg,
        &&float_add,    &&float_mul,   &&float_div,   &&float_neg,   &&end};
    uint32_t *const r = program.registers;
    const tNumberOperation *o = program.operations;
    // The step before's result, never stored while the steps run.
    uint32_t acc = 0;
    auto left = [&] { return (o->flags & NUMBER_LEFT_ACCUMULATOR) ? acc : r[o->left]; };
    auto right = [&] { return (o->flags & NUMBER_RIGHT_ACCUMULATOR) ? acc : r[o->right]; };
    auto signedLeft = [&] { return static_cast<int32_t>(left()); };
    auto signedRight = [&] { return static_cast<int32_t>(right()); };
    if (!program.typed) goto retype;
    goto *o->handler;

retype:
    // The first evaluation, or an input whose type is not the one typed for.
    if (!typeNumberProgram(program, areas, handlers)) return false;
    o = program.operations;
    goto *o->handler;

load_integer:
    if (!loadInput(areas, *o, STK_TYPE_INTEGER, r)) goto retype;
    goto *(++o)->handler;
load_float:
    if (!loadInput(areas, *o, STK_TYPE_FLOAT, r)) goto retype;
    goto *(++o)->handler;
save:
    r[o->result] = acc;
    goto *(++o)->handler;
to_float:
    r[o->result] = bitsOf(static_cast<float>(static_cast<int32_t>(r[o->left])));
    goto *(++o)->handler;
accumulator_to_float:
    acc = bitsOf(static_cast<float>(static_cast<int32_t>(acc)));
    goto *(++o)->handler;
integer_add:
    acc = left() + right();
    goto *(++o)->handler;
integer_mul:
    acc = left() * right();
    goto *(++o)->handler;
integer_div: {
    const int32_t divisor = signedRight();
    if (!usableDivisor(divisor)) return false;
    acc = static_cast<uint32_t>(signedLeft() / divisor);
    goto *(++o)->handler;
}
integer_mod: {
    const int32_t divisor = signedRight();
    if (!usableDivisor(divisor)) return false;
    acc = static_cast<uint32_t>(signedLeft() % divisor);
    goto *(++o)->handler;
}
integer_neg:
    acc = 0u - left();
    goto *(++o)->handler;
float_add:
    acc = bitsOf(floatOf(left()) + floatOf(right()));
    goto *(++o)->handler;
float_mul:
    acc = bitsOf(floatOf(left()) * floatOf(right()));
    goto *(++o)->handler;
float_div:
    acc = bitsOf(floatOf(left()) / floatOf(right()));
    goto *(++o)->handler;
float_neg:
    acc = bitsOf(-floatOf(left()));
    goto *(++o)->handler;
end:
    result = {static_cast<intptr_t>(acc), program.resultFloat ? STK_TYPE_FLOAT : STK_TYPE_INTEGER};
    return true;
}
