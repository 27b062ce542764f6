// Typing of number statements: the variables' types decide once which
// typed operations the steps become (the instruction loop runs them).
#include "core/vm/tNumberProgram.h"

#include "core/CInstruction.h"
#include "core/vm/tStackElement.h"

namespace {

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

}  // namespace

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
    *operation = {handlers[NUMBER_END], 0, 0, 0, 0,
                  isFloat[leaves + program.stepCount - 1] ? STK_TYPE_FLOAT : STK_TYPE_INTEGER};
    program.typed = true;
    return true;
}

