// Typing of number statements: the variables' types decide once which
// typed operations the steps become (the instruction loop runs them).
#include "core/vm/fast/tNumberProgram.h"

#include "core/vm/CInstruction.h"
#include "core/vm/tStackElement.h"

namespace {

// The typed operation of a step's opcode for integer or float operands;
// NUMBER_OPERATION_COUNT when there is none (float MOD: the instruction's
// own rules decide it). A float operation's form follows from which of
// its operands is an integer (NEG: its only one).
NUMBER_OPERATION typedOperation(uint8_t opcode, bool leftFloat, bool rightFloat) {
    const bool floats = leftFloat || rightFloat;
    // 0: both floats, 1: the left one an integer, 2: the right one.
    const int form = !leftFloat ? 1 : !rightFloat ? 2 : 0;
    auto floatForm = [form](NUMBER_OPERATION both) { return static_cast<NUMBER_OPERATION>(both + form); };
    switch (opcode) {
    case ADD: return floats ? floatForm(NUMBER_FLOAT_ADD) : NUMBER_INTEGER_ADD;
    case MUL: return floats ? floatForm(NUMBER_FLOAT_MUL) : NUMBER_INTEGER_MUL;
    case DIV: return floats ? floatForm(NUMBER_FLOAT_DIV) : NUMBER_INTEGER_DIV;
    case MOD: return floats ? NUMBER_OPERATION_COUNT : NUMBER_INTEGER_MOD;
    default: return NUMBER_OPERATION_COUNT;
    }
}

}  // namespace

bool typeNumberProgram(tNumberProgram &program, tStackElement *const areas[3], const void *const *handlers) {
    bool isFloat[NUMBER_MAX_REGISTERS];
    for (int k = 0; k < program.inputCount; k++) {
        const tNumberInput &input = program.inputs[k];
        const unsigned short type = areas[input.area][input.index].properties & (STK_FLAG_NATIVE | STK_TYPE_MASK);
        if (type != STK_TYPE_INTEGER && type != STK_TYPE_FLOAT) return false;
        isFloat[k] = type == STK_TYPE_FLOAT;
    }
    const int values = program.inputCount + program.memberCount;
    for (int k = program.inputCount; k < values; k++) {
        const unsigned short type = program.registers[k].properties & (STK_FLAG_NATIVE | STK_TYPE_MASK);
        if (type != STK_TYPE_INTEGER && type != STK_TYPE_FLOAT) return false;
        isFloat[k] = type == STK_TYPE_FLOAT;
    }
    const int leaves = values + program.constantCount;
    for (int k = values; k < leaves; k++) isFloat[k] = program.registers[k].properties == STK_TYPE_FLOAT;
    auto variable = [areas](const tNumberInput &input) { return areas[input.area] + input.index; };
    tStackElement *const target = program.targetMember.load != nullptr ? program.targetCell : variable(program.target);
    auto operand = [&](uint8_t reg) {
        return reg < program.inputCount ? variable(program.inputs[reg]) : &program.registers[reg];
    };
    tNumberOperation *operation = program.operations;
    for (int k = 0; k < program.stepCount; k++) {
        const tNumberStep &step = program.steps[k];
        const uint8_t result = static_cast<uint8_t>(leaves + k);
        NUMBER_OPERATION typed;
        if (step.opcode == NEG)
            typed = isFloat[step.left] ? NUMBER_FLOAT_NEG : NUMBER_INTEGER_NEG;
        else
            typed = typedOperation(step.opcode, isFloat[step.left], isFloat[step.right]);
        if (typed == NUMBER_OPERATION_COUNT) return false;
        const tStackElement *left = operand(step.left);
        const bool last = k + 1 == program.stepCount;
        *operation++ = {handlers[typed], left, step.opcode == NEG ? left : operand(step.right),
                        last ? target : &program.registers[result], 0};
        isFloat[result] = typed >= NUMBER_FLOAT_ADD;
        program.registers[result] = {isFloat[result] ? STK_TYPE_FLOAT : STK_TYPE_INTEGER, 0, nullptr};
    }
    *operation = {handlers[NUMBER_END], nullptr, nullptr, target,
                  isFloat[leaves + program.stepCount - 1] ? STK_TYPE_FLOAT : STK_TYPE_INTEGER};
    program.typedLocals = areas[NUMBER_AREA_LOCAL];
    program.typedArguments = areas[NUMBER_AREA_ARGUMENT];
    program.typed = true;
    return true;
}
