// Script objects as the engine and a host meet them: share registration,
// slot tables, the built-in vector, struct and string objects, the JSON class,
// and what an object releases when it goes.
#include <gtest/gtest.h>

#include <string>

#include "CVorla.h"
#include "core/CState.h"
#include "core/model/CScriptClass.h"
#include "core/var/CStringScriptVariable.h"
#include "core/var/CStructScriptVariable.h"
#include "core/var/CVectorScriptVariable.h"
#include "core/vm/CVirtualMachine.h"

namespace {

// Objects made here without a running frame sit in the pool's depth-0 ring;
// destroying the engine at the end frees them.
class EngineEnvironment : public testing::Environment {
public:
    void SetUp() override { CVorla::getInstance(); }
    void TearDown() override { CVorla::destroy(); }
};
// Runs during static initialisation so that the engine exists before the first test. googletest
// owns the environment afterwards.
testing::Environment *const engineEnvironment = testing::AddGlobalTestEnvironment(new EngineEnvironment);

// Looks for a part of the whole accumulated error text, so an old message could satisfy it; the
// ScriptObject fixture therefore clears the store before each test.
bool errorStoreHas(const std::string &text) { return std::string(CVorla::getErrorMsg()).find(text) != std::string::npos; }

// Building the cell takes no share of the object. A test that stores it has to know whether the
// receiver takes one.
tStackElement objectCell(CScriptVariable *object) { return {STK_TYPE_OBJECT, 0, object}; }

CVirtualMachine *vm() { return CVorla::getInstance()->getVirtualMachine(); }

CEngine *engine() { return CVorla::getInstance()->getEngine(); }

// Drives objects straight from C++ with no script running. Objects registered in the share pool
// are made with new and left to the pool; those on the stack are never registered.
class ScriptObject : public testing::Test {
protected:
    void SetUp() override { clearErrors(); }
    // A popped element stays in the result cell, which the pool spares.
    void TearDown() override { *vm()->getReturnValue() = STACK_ELEMENT_UNDEFINED; }
};

TEST_F(ScriptObject, IsRegisteredInTheSharePoolOnlyOnce) {
    CStructScriptVariable *object = new CStructScriptVariable(engine());
    // The flag decides the starting count: true registers the object with one share, false with
    // none.
    ASSERT_TRUE(object->initSharedPtr(true));
    EXPECT_EQ(1, object->sharedNode()->shares);
    // Already registered, so the call is refused whichever flag is passed.
    EXPECT_FALSE(object->initSharedPtr(false));
    EXPECT_TRUE(errorStoreHas(" shared ptr alrady registered"));
    EXPECT_TRUE(object->unrefSharedPtr());
    // The object can still be read at zero shares: dropping the last one does not free it on the
    // spot.
    EXPECT_EQ(0, object->sharedNode()->shares);

    // Never registered, so there is no share to give back and the call reports that instead of
    // counting below zero.
    CStringScriptVariable untracked(engine(), "x");
    EXPECT_FALSE(untracked.unrefSharedPtr());
    EXPECT_TRUE(errorStoreHas("shared ptr not registered"));
}

TEST_F(ScriptObject, SlotTablesRefuseDuplicatesAndBadPositions) {
    CStructScriptVariable object(engine());
    ASSERT_NE(nullptr, object.addVariableSymbol("x", -1));
    // A duplicate name returns null rather than the existing slot, so a caller must check the
    // result before using it.
    EXPECT_EQ(nullptr, object.addVariableSymbol("x", -1));
    EXPECT_TRUE(errorStoreHas("symbol already exists!"));
    EXPECT_EQ(nullptr, object.getVariableSymbolByIndex(5));
    EXPECT_TRUE(errorStoreHas("idx symbol index out of bounds (5)"));
    EXPECT_EQ(nullptr, object.getFunctionSymbolByIndex(99));
    EXPECT_TRUE(errorStoreHas("idx symbol index out of bounds"));
    // One slot after two attempts: the refused name left nothing behind.
    EXPECT_EQ(1, object.size());
}

TEST_F(ScriptObject, BuiltinObjectsStandForThemselves) {
    CVectorScriptVariable vector(engine());
    EXPECT_EQ(IDX_CLASS_VECTOR, vector.idxScriptClass);
    // A built-in object is its own native side and has created no separate one, so there is no
    // second object to delete.
    EXPECT_EQ(&vector, vector.nativeObject());
    EXPECT_EQ(nullptr, vector.createdNativeObject());
    ASSERT_NE(nullptr, vector.getFunctionSymbol("pop"));
    EXPECT_NE(nullptr, vector.getFunctionSymbol("pop")->nativeProxy);
    // Asking for a wrapper of a built-in object gives back that same object. With no object to
    // wrap the answer is null, and the int class gives null as well.
    EXPECT_EQ(&vector, CScriptVariable::instanceScriptVariableByIdx(engine(), IDX_CLASS_VECTOR, &vector));
    EXPECT_EQ(nullptr, CScriptVariable::instanceScriptVariableByIdx(engine(), IDX_CLASS_VECTOR, nullptr));
    EXPECT_EQ(nullptr, CScriptVariable::instanceScriptVariableByIdx(engine(), IDX_CLASS_INT, nullptr));

    CStringScriptVariable text(engine(), "hello");
    EXPECT_EQ("hello", *text.toString());
    // A text holds no values; its functions are the text members.
    EXPECT_TRUE(text.variableSymbols.empty());
    EXPECT_NE(nullptr, text.getFunctionSymbol("split"));
}

// The member's count runs 0, 2 after two adds, 2 after the vector loses its own share, 1 after the
// pop and 0 after the delete.
TEST_F(ScriptObject, VectorElementsHoldSharesUntilTheVectorIsDestroyed) {
    CVectorScriptVariable *vector = new CVectorScriptVariable(engine());
    ASSERT_TRUE(vector->initSharedPtr(true));
    CStructScriptVariable *member = new CStructScriptVariable(engine());
    // Starts without a share, so the count equals the number of vector elements holding it.
    ASSERT_TRUE(member->initSharedPtr(false));
    tStackElement cell = objectCell(member);
    // In contrast to addVariableSymbol below, add takes the share itself, and adding the same cell
    // twice takes two.
    vector->add(&cell);
    vector->add(&cell);
    EXPECT_EQ(2, member->sharedNode()->shares) << "one share per element";

    // Losing the vector's own share leaves the elements' shares alone.
    vector->unrefSharedPtr();
    EXPECT_EQ(2, member->sharedNode()->shares);

    vector->pop();
    EXPECT_EQ(1, member->sharedNode()->shares);
    // The popped element moves to the result cell, which refers to the member without counting as
    // a share.
    EXPECT_EQ(member, vm()->getReturnValue()->varRef);

    // An explicit delete empties the vector and gives the shares back.
    vector->destroyContents(true);
    EXPECT_EQ(0, vector->size());
    EXPECT_EQ(0, member->sharedNode()->shares);
}

TEST_F(ScriptObject, VectorAddGivesTextAStringObjectOfItsOwn) {
    CVectorScriptVariable *vector = new CVectorScriptVariable(engine());
    ASSERT_TRUE(vector->initSharedPtr(false));
    // A writable buffer, so that the test can change it after the add and see whether the vector
    // kept a copy.
    char borrowed[] = "abc";
    tStackElement text = {STK_TYPE_STRING, reinterpret_cast<intptr_t>(borrowed), nullptr};
    tStackElement number = makeIntElement(7);
    vector->add(&text);
    vector->add(&number);
    // If the vector still pointed at this buffer, the held text would now read Xbc.
    borrowed[0] = 'X';
    ASSERT_EQ(2, vector->size());
    const tStackElement &held = vector->elements[0];
    // The element changes type on the way in: from a bare character pointer to a cell whose value
    // points at the characters and whose reference is the string object owning them.
    ASSERT_EQ(STK_TYPE_STRING_OBJECT, stackElementType(held));
    EXPECT_STREQ("abc", reinterpret_cast<const char *>(held.value));
    // The element is the sole holder of the new string object. The number needs no object and
    // stays in its cell.
    EXPECT_EQ(1, static_cast<CScriptVariable *>(held.varRef)->sharedNode()->shares);
    EXPECT_EQ(7, stackElementInt(vector->elements[1]));
}

// The result cell is filled with a number first, so the undefined found at the end must have been
// written by pop.
TEST_F(ScriptObject, PopOfAnEmptyVectorGivesUndefinedAndSaysSo) {
    CVectorScriptVariable vector(engine());
    *vm()->getReturnValue() = makeIntElement(1);
    testing::internal::CaptureStderr();
    vector.pop();
    // A second pop checks that the size stays at 0 and does not go negative.
    vector.pop();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(STK_TYPE_UNDEFINED, stackElementType(*vm()->getReturnValue()));
    EXPECT_NE(std::string::npos, log.find("pop(): error stack already empty"));
    EXPECT_EQ(0, vector.size());
}

TEST_F(ScriptObject, DestroyingAnObjectReleasesItsMembersByShare) {
    CStructScriptVariable *owner = new CStructScriptVariable(engine());
    ASSERT_TRUE(owner->initSharedPtr(false));
    CStructScriptVariable *member = new CStructScriptVariable(engine());
    ASSERT_TRUE(member->initSharedPtr(true));  // held by someone else too
    tStackElement cell = objectCell(member);
    // The slot's share is taken by hand because addVariableSymbol stores the cell without taking
    // one. The count is now 2, and destroying the owner brings it back to 1; without this line the
    // other holder's share would be used up.
    ASSERT_TRUE(vm()->shareNode(member->sharedNode()));
    owner->addVariableSymbol("m", -1, &cell);
    owner->destroyContents(true);
    EXPECT_EQ(1, member->sharedNode()->shares) << "the member lives on for its other holder";
    // Resetting the slot to undefined is what keeps the second release below from giving back a
    // share twice.
    EXPECT_EQ(STK_TYPE_UNDEFINED, stackElementType(owner->variableSymbols[0].element));
    owner->destroyContents(true);  // a second release finds nothing left
    EXPECT_EQ(1, member->sharedNode()->shares);
    // Gives back the other holder's share, so the pool may free the member.
    member->unrefSharedPtr();
}

// A program and the integer value of its last expression.
struct EvalCase {
    const char *script;
    int expected;
};

// The struct row expects 2 for three entries, since a function member is not counted by size. The
// pop rows show that the last element is returned and removed.
TEST(ScriptObjectMembers, SizeAddAndPopFromScripts) {
    const EvalCase cases[] = {
        {"var v = [1, 2, 3]; v.size();", 3},
        {"var v = []; v.add(4); v.add(5); v.add(6); v.size();", 3},
        {"var v = []; v.add(4); v.add(5); v.pop();", 5},
        {"var v = [1]; v.pop(); v.size();", 0},
        {"var s = {a: 1, b: \"two\", f: function() { return 1; }}; s.size();", 2},
        {"var v = []; v.add(\"x\" + 1); var t = v.pop(); t == \"x1\" ? 1 : 0;", 1},
    };
    for (const EvalCase &c : cases) {
        // Each program starts from the start-up state, where its names are new.
        ASSERT_TRUE(CState::setState(0));
        EXPECT_EQ(c.expected, CVorla::eval_int(c.script)) << c.script;
    }
}

// Member values, a struct's growing slots and a vector's bound callables are
// charged to the engine as objects are made and given back as they go: the
// same program run again from the same state leaves the same figure.
TEST(ScriptObjectMembers, WhatObjectsTakeIsGivenBackWhenTheyGo) {
    // The sum of k from 0 to 1999 is 1999000, and each round adds a vector size of 2, so 4000
    // more: 2003000 in all. The class and the struct have nine members each to make their slot
    // tables grow.
    const char *program =
        "class Wide { var a; var b; var c; var d; var e; var f; var g; var h; var i; };\n"
        "var n = 0;\n"
        "for (var k = 0; k < 2000; k++) {\n"
        "    var w = new Wide(); w.a = k;\n"
        "    var s = {p0: 0, p1: 1, p2: 2, p3: 3, p4: 4, p5: 5, p6: 6, p7: 7, p8: k};\n"
        "    var v = [k]; v.add(s.p8);\n"
        "    n = n + w.a + v.size();\n"
        "}\n"
        "n;";
    ASSERT_TRUE(CState::setState(0));
    // Measured right after a restore, as the later figures are, so that globals of a program do
    // not count.
    const int64_t start = engine()->scriptMemory;
    int64_t after[2];
    for (int64_t &figure : after) {
        EXPECT_EQ(2003000, CVorla::eval_int(program));
        ASSERT_TRUE(CState::setState(0));
        figure = engine()->scriptMemory;
    }
    // Equal figures mean that a second run leaves nothing extra behind.
    EXPECT_EQ(after[0], after[1]);
    // Falling below the start would mean that more was given back than was charged.
    EXPECT_GE(after[0], start);
    // The margin is small against 2000 rounds: three bytes lost in each would already exceed it.
    EXPECT_LT(after[0], start + 4096);
}

TEST(ScriptObjectMembers, JsonParseBuildsNothing) {
    ASSERT_TRUE(CState::setState(0));
    EXPECT_TRUE(CVorla::eval_bool("var j = new JSON(); j.parse(\"[1, 2]\") == null;"));
    CScriptClass *json = CScriptClass::getScriptClass(IDX_CLASS_JSON);
    ASSERT_NE(nullptr, json);
    EXPECT_EQ("JSON", json->symbol.name);
    // Asserted because the next line reads entry 0. The list holds indexes into the function
    // registry, not the functions themselves.
    ASSERT_EQ(4u, json->localFunctions.size());
    CScriptFunctionObject *parse = CScriptFunctionObject::getScriptFunctionObject(json->localFunctions[0]);
    EXPECT_EQ("parse", parse->symbol.name);
    EXPECT_EQ(1u, parse->args.size());
}

}  // namespace
