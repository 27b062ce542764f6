// Shared by the compiler tests: an engine restored to its start-up state
// before each test, compilation with or without linking, and a compact text
// form of compiled code that tables of expectations compare against.
//
// Instruction text: the opcode name, its operands where they mean something,
// then "+FLAG" for each property bit. Loads read "LOAD ?a" (unresolved),
// "LOAD var:a@1", "LOAD fun:f@0", "LOAD arg:x@0", "LOAD =1" (constant), "LOAD
// null". Instructions are joined by "; ", statements by " | ".
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "CVorla.h"
#include "core/CState.h"
#include "core/compiler/CCompiler.h"
#include "core/model/CASTNode.h"
#include "core/model/CScriptClass.h"
#include "core/model/CScriptFunctionObject.h"
#include "core/var/CConstantPool.h"
#include "core/vm/CInstruction.h"
#include "utils/CErrorStore.h"

namespace compiler_test {

inline std::string constantText(int index) {
    const tStackElement *e = CVorla::getInstance()->getEngine()->constants->element(index);
    if (e == nullptr) return "<none>";
    switch (e->properties) {
    case STK_TYPE_INTEGER:
        return std::to_string(stackElementInt(*e));
    case STK_TYPE_FLOAT: {
        char text[32];
        snprintf(text, sizeof text, "%g", stackElementFloat(*e));
        return text;
    }
    case STK_TYPE_BOOL:
        return stackElementBool(*e) ? "true" : "false";
    case STK_TYPE_STRING:
        return std::string("'") + reinterpret_cast<const char *>(e->value) + "'";
    case STK_TYPE_FUNCTION:
        return "fun:" + reinterpret_cast<const CScriptFunctionObject *>(e->value)->symbol.name;
    default:
        return "<type " + std::to_string(e->properties) + ">";
    }
}

inline std::string flagsText(uint16_t properties) {
    static const struct {
        uint16_t bit;
        const char *name;
    } FLAGS[] = {
        {INS_PROPERTY_PRE_INC, "PRE_INC"},        {INS_PROPERTY_POST_INC, "POST_INC"},
        {INS_PROPERTY_PRE_DEC, "PRE_DEC"},        {INS_PROPERTY_POST_DEC, "POST_DEC"},
        {INS_PROPERTY_PRE_NEG, "PRE_NEG"},        {INS_PROPERTY_LOCAL_SCOPE, "LOCAL"},
        {INS_PROPERTY_THIS_SCOPE, "THIS"},        {INS_PROPERTY_SUPER_SCOPE, "SUPER"},
        {INS_PROPERTY_ACCESS_SCOPE, "ACCESS"},    {INS_PROPERTY_RETURN_CALL, "RETURN_CALL"},
        {INS_PROPERTY_KEEP_LEFT_OPERAND, "KEEP"}, {INS_PROPERTY_CONSTRUCT, "CONSTRUCT"},
    };
    std::string text;
    for (const auto &flag : FLAGS) {
        if (properties & flag.bit) text += std::string("+") + flag.name;
    }
    return text;
}

inline std::string loadText(const tInstruction &ins) {
    std::string name = CASTNode::getAstNodeName(ins.idxAstNode);
    std::string at = "@" + std::to_string(ins.indexOp2);
    switch (ins.indexOp1) {
    case LOAD_TYPE_NOT_DEFINED:
        return "?" + name;
    case LOAD_TYPE_NULL:
        return "null";
    case LOAD_TYPE_UNDEFINED:
        return "undefined";
    case LOAD_TYPE_CONSTANT:
        return "=" + constantText(ins.indexOp2);
    case LOAD_TYPE_VARIABLE:
        return "var:" + name + at;
    case LOAD_TYPE_FUNCTION:
        return "fun:" + name + at;
    case LOAD_TYPE_ARGUMENT:
        return "arg:" + name + at;
    default:
        return "kind" + std::to_string(ins.indexOp1);
    }
}

// An operand naming an instruction, "none" written 255 as the listing writes it.
inline std::string operand1Text(int32_t operand) {
    return operand == INS_NO_OPERAND1 ? "255" : std::to_string(operand);
}

inline std::string instructionText(const tInstruction &ins) {
    std::string text = opcodeInfoTable[ins.operatorType].name;
    if (ins.operatorType == LOAD) {
        text += " " + loadText(ins);
    } else if (ins.operatorType == NEW) {
        text += "(" + std::to_string(ins.indexOp2) + ")";
    } else if (ins.operatorType == RET) {
        text += "(" + operand1Text(ins.indexOp1) + ")";
    } else if (ins.operatorType != PUSH_SCOPE && !(ins.indexOp1 == INS_NO_OPERAND1 && ins.indexOp2 == -1)) {
        text += "(" + operand1Text(ins.indexOp1) + "," + std::to_string(ins.indexOp2) + ")";
    }
    return text + flagsText(ins.properties);
}

inline std::string statementText(const tInstruction *statement) {
    std::string text;
    for (int i = 0; statement[i].operatorType != END_OF_STATEMENT; i++) {
        text += (i > 0 ? "; " : "") + instructionText(statement[i]);
    }
    return text;
}

inline std::string codeText(const tFunctionInfo *function) {
    std::string text;
    if (function == nullptr || function->statements == nullptr) return text;
    for (int s = 0; function->statements[s] != nullptr; s++) {
        text += (s > 0 ? " | " : "") + statementText(function->statements[s]);
    }
    return text;
}

inline CScriptFunctionObject *mainFunction() { return CScriptFunctionObject::getScriptFunctionObject(0); }

// The script function called `name` declared in `container` (the main
// function by default).
inline CScriptFunctionObject *function(const std::string &name, const tFunctionInfo *container = mainFunction()) {
    for (int idx : container->localFunctions) {
        CScriptFunctionObject *f = CScriptFunctionObject::getScriptFunctionObject(idx);
        if (f != nullptr && f->symbol.name == name) return f;
    }
    return nullptr;
}

class CompilerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CVorla::getInstance(); }
    static void TearDownTestSuite() { CVorla::destroy(); }
    void SetUp() override { ASSERT_TRUE(CState::setState(0)); }

    // Parses `text` and compiles the program as the facade does, but without
    // linking, so that loads stay as the compiler wrote them.
    static bool compileOnly(const std::string &text) {
        if (!CVorla::getInstance()->parse(text, nullptr)) {
            ADD_FAILURE() << "parse failed: " << text << "\n" << CVorla::getErrorMsg();
            return false;
        }
        CScriptFunctionObject::removeScriptDefinedEntries();
        clearErrors();
        return CVorla::getInstance()->getEngine()->compiler->compile(0, mainFunction());
    }

    // Parses, compiles and links through the facade.
    static bool compileAndLink(const std::string &text) { return CVorla::getInstance()->eval(text, false, nullptr); }

    static std::string errors() { return CVorla::getErrorMsg(); }
};

}  // namespace compiler_test
