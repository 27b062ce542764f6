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
    // Only the operands of this step count: with `i` an integer and `f` a float, `i % 2 + f` can
    // be typed, `f % 2` cannot.
    case MOD: return floats ? NUMBER_OPERATION_COUNT : NUMBER_INTEGER_MOD;
    case NEG: return floats ? NUMBER_FLOAT_NEG : NUMBER_INTEGER_NEG;
    default: return NUMBER_OPERATION_COUNT;
    }
}

}  // namespace

// Walks the steps in order with one float flag per register: variables and constants get theirs
// first, then each step sets its result's, which later steps read. With 2 variables and 1
// constant, `leaves` is 3 and step 0 writes register 3.
bool typeNumberProgram(tNumberProgram &program, tStackElement *const areas[3], const void *const *handlers) {
    bool isFloat[NUMBER_MAX_REGISTERS];
    for (int k = 0; k < program.inputCount; k++) {
        const tNumberInput &input = program.inputs[k];
        // The native flag stays in the mask so that a host variable equals neither plain type and
        // is refused.
        const unsigned short type = areas[input.area][input.index].properties & (STK_FLAG_NATIVE | STK_TYPE_MASK);
        if (type != STK_TYPE_INTEGER && type != STK_TYPE_FLOAT) return false;
        isFloat[k] = type == STK_TYPE_FLOAT;
    }
    const int leaves = program.inputCount + program.constantCount;
    for (int k = 0; k < program.constantCount; k++) isFloat[program.inputCount + k] = (program.constantFloats >> k) & 1;
    tNumberOperation *operation = program.operations;
    for (int k = 0; k < program.stepCount; k++) {
        const tNumberStep &step = program.steps[k];
        const uint8_t result = static_cast<uint8_t>(leaves + k);
        const bool unary = step.opcode == NEG;
        // One float operand makes the whole step float. NEG has no right operand, so its `right`
        // must not influence the type.
        const bool floats = isFloat[step.left] || (!unary && isFloat[step.right]);
        const NUMBER_OPERATION typed = typedOperation(step.opcode, floats);
        if (typed == NUMBER_OPERATION_COUNT) return false;
        auto operand = [&](uint8_t reg) -> tNumberOperand {
            // Conversion is decided per step: in `i * 2 + f` the product is computed as an
            // integer, and only the ADD makes it a float.
            const bool toFloat = floats && !isFloat[reg];
            // For step 0, `result - 1` is the last constant or variable, not a step's result,
            // hence the test of `k`.
            if (k > 0 && reg == result - 1) return {NUMBER_OPERAND_ACCUMULATOR, NUMBER_AREA_GLOBAL, toFloat, 0};
            if (reg < program.inputCount) {
                const tNumberInput &input = program.inputs[reg];
                return {isFloat[reg] ? NUMBER_OPERAND_FLOAT_VARIABLE : NUMBER_OPERAND_INTEGER_VARIABLE, input.area,
                        toFloat, input.index};
            }
            // A constant, or a result older than the preceding step's; the area is just a filler
            // here.
            return {NUMBER_OPERAND_REGISTER, NUMBER_AREA_GLOBAL, toFloat, reg};
        };
        const tNumberOperand left = operand(step.left);
        *operation++ = {handlers[typed], left, unary ? left : operand(step.right), result, 0};
        // Set only after the operands are built, for the later steps and the end's type.
        isFloat[result] = floats;
    }
    *operation = {handlers[NUMBER_END], {}, {}, 0,
                  isFloat[leaves + program.stepCount - 1] ? STK_TYPE_FLOAT : STK_TYPE_INTEGER};
    program.typed = true;
    return true;
}
