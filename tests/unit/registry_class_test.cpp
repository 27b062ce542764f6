// The class registry: the built-in class table, metamethod names, class
// registration and its refusals, lookups, the instance-of test and
// inheritance by copying, for script classes and for a script class deriving
// from a host class.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "CVorla.h"
#include "core/CState.h"
#include "core/binding/CScriptClassBinding.h"
#include "core/model/CScriptClass.h"
#include "core/model/CScriptFunctionObject.h"

namespace {

// A host class that script classes derive from.
struct CCounter {
    // Only count is registered with the engine. The field scale is left out, so it does not show
    // up among the members a script class inherits.
    int count = 0;
    float scale = 1.0f;
    // Both functions return the new running total, and both are registered under the script name
    // "add", told apart by one or two arguments.
    int add(int n) { return count += n; }
    int add2(int a, int b) { return count += a + b; }
};

// Index of the saved state, which SetUpTestSuite fills in once the host's registrations are done.
int hostSnapshot = -1;

class ClassRegistry : public ::testing::Test {
protected:
    // The order matters: the class comes before its members, and the snapshot comes last so that
    // it holds all of them. Anything registered after saveState would be gone at the next SetUp.
    static void SetUpTestSuite() {
        CVorla::getInstance();
        ASSERT_TRUE(registerNativeClass<CCounter>("Counter"));
        ASSERT_TRUE(registerNativeMemberVariable(&CCounter::count, "count"));
        ASSERT_TRUE(registerNativeMemberFunction(&CCounter::add, "add"));
        // The second registration of the name "add" makes an overload and does not replace the
        // first.
        ASSERT_TRUE(registerNativeMemberFunction(&CCounter::add2, "add"));
        hostSnapshot = CState::saveState();
    }
    // Ends the engine that getInstance created for the suite, together with the Counter
    // registrations made in it.
    static void TearDownTestSuite() { CVorla::destroy(); }

    // Every test starts from the host's registrations, without script code.
    void SetUp() override { ASSERT_TRUE(CState::setState(hostSnapshot)); }

    // Returns whether eval succeeded, so a test can also expect a refusal and then read the reason
    // from getErrorMsg.
    static bool compileScript(const std::string &text) { return CVorla::getInstance()->eval(text, false, nullptr); }
};

// The names come in registration order, so a comparison also checks the position of each member.
// Inherited members have to stand before the class's own.
std::vector<std::string> variableNames(const tFunctionInfo *info) {
    std::vector<std::string> names;
    for (const tSymbolInfo &symbol : info->localVariables) names.push_back(symbol.name);
    return names;
}

// A function list holds indexes into the function registry and not the records, so each name needs
// a lookup. Overloads and shadowed functions appear once per record, as in "add", "add".
std::vector<std::string> functionNames(const tFunctionInfo *info) {
    std::vector<std::string> names;
    for (int idx : info->localFunctions) names.push_back(CScriptFunctionObject::getScriptFunctionObject(idx)->symbol.name);
    return names;
}

// Takes a plain function pointer, so only lambdas without captures can be passed. Expectations
// inside the action still count for the running test. GoogleTest allows one stderr capture at a
// time, so an action must not start its own.
std::string capture(void (*action)()) {
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

}  // namespace

// The IDX_CLASS constants are positions in the class table, so each record must sit exactly at its
// constant. A null typeName in a case means that the type name is not compared.
TEST_F(ClassRegistry, BuiltinTableHasFixedOrderAndTypeNames) {
    struct Case {
        int idx;
        const char *name;
        const char *typeName;
        bool native;
    } cases[] = {
        {IDX_CLASS_VOID, "void", typeid(void).name(), false},
        {IDX_CLASS_INT_PTR, "int *", typeid(int *).name(), false},
        {IDX_CLASS_FLOAT_PTR, "float *", typeid(float *).name(), false},
        {IDX_CLASS_CONST_CHAR_PTR, "const char *", typeid(const char *).name(), false},
        {IDX_CLASS_STRING_PTR, "string *", typeid(std::string *).name(), false},
        {IDX_CLASS_BOOL_PTR, "bool *", typeid(bool *).name(), false},
        {IDX_CLASS_INT, "int", typeid(int).name(), false},
        {IDX_CLASS_UNSIGNED_INT, "unsigned int", typeid(unsigned int).name(), false},
        {IDX_CLASS_INTPTR_T, "intptr_t", typeid(intptr_t).name(), false},
        {IDX_CLASS_FLOAT, "float", typeid(float).name(), false},
        {IDX_CLASS_BOOL, "bool", typeid(bool).name(), false},
        {IDX_CLASS_MAIN, "__MainClass__", "__ScriptVar__", false},
        {IDX_CLASS_STACK_ELEMENT, "tStackElement", typeid(tStackElement *).name(), true},
        {IDX_CLASS_SCRIPT_VAR, "CScriptVariable", nullptr, true},
        {IDX_CLASS_STRING, "CStringScriptVariable", nullptr, true},
        {IDX_CLASS_VECTOR, "CVectorScriptVariable", nullptr, true},
        {IDX_CLASS_FUNCTOR, "CFunctorScriptVariable", nullptr, true},
        {IDX_CLASS_STRUCT, "CStructScriptVariable", nullptr, true},
        {IDX_CLASS_JSON, "JSON", nullptr, true},
    };
    for (const Case &c : cases) {
        CScriptClass *record = CScriptClass::getScriptClass(c.idx);
        // The record is read right below, so a missing one has to stop the test.
        ASSERT_NE(record, nullptr) << c.idx;
        EXPECT_EQ(record->symbol.name, c.name);
        // A record stores its own index twice, in the class and in its symbol, and both must agree
        // with its position.
        EXPECT_EQ(record->idxClass, c.idx);
        EXPECT_EQ(record->symbol.idxScriptClass, c.idx);
        if (c.typeName != nullptr) {
            EXPECT_EQ(record->nativeTypeName, c.typeName) << c.name;
        }
        // Only the native bit is tested, so other property bits would not disturb the comparison.
        // The plain value and pointer types and the main class do not carry it.
        EXPECT_EQ((record->symbol.properties & SYMBOL_PROPERTY_NATIVE) != 0, c.native) << c.name;
    }
    // The main class owns the main function, function object 0.
    CScriptClass *mainClass = CScriptClass::getScriptClass(IDX_CLASS_MAIN);
    // The next line reads element 0, hence the assertion on the size.
    ASSERT_EQ(mainClass->localFunctions.size(), 1u);
    EXPECT_EQ(mainClass->localFunctions[0], 0);
    EXPECT_EQ(CScriptFunctionObject::getScriptFunctionObject(0)->symbol.name, "__mainFunction__");
}

TEST_F(ClassRegistry, NativeTypeLookupFindsFirstMatch) {
    EXPECT_EQ(CScriptClass::getIdxClassFromIts_C_Type(typeid(int).name()), IDX_CLASS_INT);
    // On 64-bit machines intptr_t is a type of its own.
    int expected = sizeof(intptr_t) == sizeof(int) ? IDX_CLASS_INT : IDX_CLASS_INTPTR_T;
    EXPECT_EQ(CScriptClass::getIdxClassFromIts_C_Type(typeid(intptr_t).name()), expected);
    // A host class is stored under the name of its pointer type, so the lookup needs
    // typeid(CCounter *) and not typeid(CCounter).
    EXPECT_EQ(CScriptClass::getIdxClassFromIts_C_Type(typeid(CCounter *).name()),
              CScriptClass::getIdxScriptClass("Counter"));
    // An unknown type name yields -1 and not some default class.
    EXPECT_EQ(CScriptClass::getIdxClassFromIts_C_Type("no such type"), -1);
}

// Each case checks two things: the lambda expects -1 or a null pointer from the call, and the
// captured stderr must hold the message that explains it.
TEST_F(ClassRegistry, LookupFailuresAreLogged) {
    struct Case {
        void (*lookup)();
        const char *message;
    } cases[] = {
        {[] { EXPECT_EQ(CScriptClass::getScriptClass(-1), nullptr); }, "CScriptClass node out of bound"},
        {[] { EXPECT_EQ(CScriptClass::getScriptClass(100000), nullptr); }, "CScriptClass node out of bound"},
        {[] { EXPECT_EQ(CScriptClass::getIdx_C_RegisteredClass("Zq", true), -1); }, "C class Zq is not registered"},
        {[] { EXPECT_EQ(CScriptClass::getScriptClassByNativeType("Zq", true), nullptr); },
         "C class type \"Zq\" is not registered"},
        {[] { EXPECT_EQ(CScriptClass::getScriptClassByName("Nope", true), nullptr); }, "class \"Nope\" doesn't exist!"},
        {[] { EXPECT_EQ(CScriptClass::getIdxScriptFunctionObjectByClassFunctionName("Counter", "zz", true), -1); },
         "function member Counter::zz doesn't exist"},
        {[] { EXPECT_EQ(CScriptClass::getRegisteredVariableSymbol("Counter", "zz"), nullptr); },
         "variable member Counter::zz doesn't exist"},
        {[] { EXPECT_EQ(CScriptClass::registerVariableSymbol("Nope", "v", -1), nullptr); },
         "class \"Nope\" doesn't exist!\nclass \"Nope\" not exist!"},
        {[] { EXPECT_EQ(CScriptClass::registerClass("", "", nullptr), nullptr); }, "Class name empty"},
        {[] { EXPECT_EQ(CScriptClass::registerClass("X", "Nope", nullptr), nullptr); },
         "class \"Nope\" doesn't exist!"},
    };
    // The message is searched for and not compared for equality, so further log text around it
    // does not matter.
    for (const Case &c : cases) EXPECT_NE(capture(c.lookup).find(c.message), std::string::npos) << c.message;
    // Without show errors a missing class is still reported, a missing member is not.
    EXPECT_EQ(capture([] { CScriptClass::getIdxScriptFunctionObjectByClassFunctionName("Counter", "zz", false); }), "");
    // Registering "X" with an unknown base was refused above, and the refusal must not leave a
    // half-made class behind.
    EXPECT_FALSE(CScriptClass::isClassRegistered("X"));
}

TEST_F(ClassRegistry, MetamethodNames) {
    const char *names[] = {"_equ", "_nequ", "_lt",  "_lte", "_not", "_gt", "_gte", "_neg", "_add",
                           "_div", "_mul",  "_mod", "_and", "_or",  "_xor", "_shl", "_shr", "_set"};
    // The operator value is the index into names, so the 18 names must stand in the order of the
    // enum. A new operator needs its name added at the matching position, since the loop runs up
    // to MAX_METAMETHOD_OPERATORS.
    for (int op = 0; op < MAX_METAMETHOD_OPERATORS; op++) {
        EXPECT_STREQ(CScriptClass::getMetamethod(static_cast<METAMETHOD_OPERATOR>(op)), names[op]);
    }
    // The end marker itself and values far beyond it give the text "none" and no null pointer, so
    // callers can compare or print the result directly.
    EXPECT_STREQ(CScriptClass::getMetamethod(MAX_METAMETHOD_OPERATORS), "none");
    EXPECT_STREQ(CScriptClass::getMetamethod(static_cast<METAMETHOD_OPERATOR>(1000)), "none");
}

TEST_F(ClassRegistry, DuplicateClassReportsLineOfFirstDeclaration) {
    ASSERT_TRUE(compileScript("\n\nclass Dup {};\n"));
    // The second registration comes from the host and has no line of its own. The message names
    // the line of the declaration that already holds the name.
    std::string out = capture([] { EXPECT_EQ(CScriptClass::registerClass("Dup", "", nullptr), nullptr); });
    EXPECT_NE(out.find("error class \"Dup\" already registered at line 3!"), std::string::npos) << out;
}

TEST_F(ClassRegistry, InstanceOfFollowsBaseChain) {
    ASSERT_TRUE(compileScript("class A {}; class B : A {}; class C : B {}; class D {};"));
    int a = CScriptClass::getIdxScriptClass("A"), b = CScriptClass::getIdxScriptClass("B");
    int c = CScriptClass::getIdxScriptClass("C"), d = CScriptClass::getIdxScriptClass("D");
    // This needs two steps, from C to its base B and from B to A.
    EXPECT_TRUE(CScriptClass::isIdxClassInstanceOf(c, a));
    EXPECT_TRUE(CScriptClass::isIdxClassInstanceOf(c, b));
    // The relation runs only from the derived class to the base.
    EXPECT_FALSE(CScriptClass::isIdxClassInstanceOf(a, c));
    EXPECT_FALSE(CScriptClass::isIdxClassInstanceOf(d, a));
    EXPECT_FALSE(CScriptClass::isIdxClassInstanceOf(-1, a));
    // The two indexes are equal, yet the answer is false: the bounds are checked before equal
    // indexes count as a match.
    EXPECT_FALSE(CScriptClass::isIdxClassInstanceOf(100000, 100000));
    // Every registered class is an instance of itself, the built-in ones included.
    for (int i = 0; i < static_cast<int>(CScriptClass::getVecScriptClassNode()->size()); i++) {
        EXPECT_TRUE(CScriptClass::isIdxClassInstanceOf(i, i)) << i;
    }
    // A cycle of base relations ends the search instead of the stack.
    CScriptClass::getScriptClass(a)->baseClasses.push_back(c);
    // From A the search goes to C, then to B, and then back to A. None of them is D, so the result
    // is false once there is nothing new to visit.
    EXPECT_FALSE(CScriptClass::isIdxClassInstanceOf(a, d));
}

TEST_F(ClassRegistry, InheritanceCopiesBaseMembersFirst) {
    ASSERT_TRUE(compileScript(
        "class A { var x; var y; function A() { this.x = 1; } function f() { return 1; } function g() { return 2; } };\n"
        "class B : A { var z; function f() { return 10; } function _add(o) { return o; } };\n"
        "class C : A { function C() { this.x = 5; } };\n"));
    CScriptClass *b = CScriptClass::getScriptClassByName("B");
    CScriptClass *c = CScriptClass::getScriptClassByName("C");
    ASSERT_TRUE(b && c);

    // A's variables keep positions 0 and 1 in B, and z follows at 2.
    EXPECT_EQ(variableNames(b), (std::vector<std::string>{"x", "y", "z"}));
    // A's constructor becomes a constructor of B.
    EXPECT_EQ(functionNames(b), (std::vector<std::string>{"B", "f", "g", "f", "_add"}));
    // The constructor index is a position in localFunctions and not a registry index. B declares
    // no constructor, so it is the copy taken from A, at position 0.
    EXPECT_EQ(b->idxConstructor, 0);
    EXPECT_EQ(b->baseClasses, (std::vector<int>{CScriptClass::getIdxScriptClass("A")}));
    // The class's own f shadows the inherited one.
    EXPECT_EQ(CScriptClass::getIdxScriptFunctionObjectByClassFunctionName("B", "f"), b->localFunctions[3]);
    // The same function as above, seen through the other lookup: this one returns the position 3,
    // while the lookup by class name returned the registry index stored at that position.
    EXPECT_EQ(CScriptFunctionObject::getIdxFunctionSymbol(b, "f", -1, false), 3);
    // A function with a metamethod name is listed under its operator as well, by registry index.
    EXPECT_EQ(b->metamethodFunctions[METAMETHOD_ADD], (std::vector<int>{b->localFunctions[4]}));
    // Every copy is a function object of its own, owned by the new class.
    EXPECT_NE(b->localFunctions[1], CScriptClass::getScriptClassByName("A")->localFunctions[1]);
    // The copy names B as its class, although the function was written in A.
    EXPECT_EQ(CScriptFunctionObject::getScriptFunctionObject(b->localFunctions[1])->symbol.idxScriptClass, b->idxClass);

    // C's own constructor, registered last, wins over the inherited one.
    EXPECT_EQ(functionNames(c), (std::vector<std::string>{"C", "f", "g", "C"}));
    // Position 0 holds the constructor copied from A and position 3 the one C declares.
    EXPECT_EQ(c->idxConstructor, 3);
}

// In the first script B has no constructor, so the inherited one sets x to 1 and B's f returns 10
// + 1 = 11. In the second C's constructor sets x to 5, where A's would have left 1.
TEST_F(ClassRegistry, InheritedMembersBehaveInScripts) {
    struct Case {
        const char *text;
        int expected;
    } cases[] = {
        {"class A { var x; function A() { this.x = 1; } function f() { return 1; } };\n"
         "class B : A { function f() { return 10 + this.x; } };\n"
         "var b = new B(); b.f();",
         11},
        {"class A { var x; function A() { this.x = 1; } };\n"
         "class C : A { function C() { this.x = 5; } };\n"
         "var c = new C(); c.x;",
         5},
    };
    for (const Case &c : cases) {
        // Both texts declare a class A, and a second registration of a name is refused, so each
        // case starts again from the snapshot.
        ASSERT_TRUE(CState::setState(hostSnapshot));
        EXPECT_EQ(CVorla::eval_int(c.text), c.expected) << c.text << CVorla::getErrorMsg();
    }
}

TEST_F(ClassRegistry, ConstructorWithReturnIsRefused) {
    EXPECT_FALSE(compileScript("class K {\n function K() {\n  return 1;\n }\n};\n"));
    // The search begins at ":3]", so it checks the line of the return statement without depending
    // on the source name before it.
    EXPECT_NE(std::string(CVorla::getErrorMsg()).find(":3] return keyword is not allowed in constructor"),
              std::string::npos)
        << CVorla::getErrorMsg();
    // The refused compilation must not leave K in the registry.
    EXPECT_FALSE(CScriptClass::isClassRegistered("K"));
}

TEST_F(ClassRegistry, ScriptClassInheritsNativeMembers) {
    ASSERT_TRUE(compileScript("class S : Counter { var own; function twice() { return 2; } };"));
    CScriptClass *native = CScriptClass::getScriptClassByName("Counter");
    CScriptClass *s = CScriptClass::getScriptClassByName("S");
    ASSERT_TRUE(native && s);

    // The registered host variable comes first and the script's own after it. CCounter's scale was
    // not registered and is therefore absent.
    EXPECT_EQ(variableNames(s), (std::vector<std::string>{"count", "own"}));
    const tSymbolInfo &count = s->localVariables[0];
    // The inherited symbol carries the same native pointer as the original, so both reach the
    // member the same way.
    EXPECT_EQ(count.nativePointer, native->localVariables[0].nativePointer);
    // The member is an int, but its registered type is the pointer type int *.
    EXPECT_EQ(count.nativeTypeName, typeid(int *).name());
    EXPECT_EQ(count.properties, SYMBOL_PROPERTY_NATIVE);
    // A host variable has no declaration in a script, so there is no node to point to.
    EXPECT_EQ(count.idxAstNode, -1);
    // Symbols declared by the script carry no property bits.
    EXPECT_EQ(s->localVariables[1].properties, 0);

    // Both overloads of "add" keep their own callables and argument lists.
    ASSERT_EQ(functionNames(s), (std::vector<std::string>{"add", "add", "twice"}));
    for (int k = 0; k < 2; k++) {
        CScriptFunctionObject *copy = CScriptFunctionObject::getScriptFunctionObject(s->localFunctions[k]);
        CScriptFunctionObject *original = CScriptFunctionObject::getScriptFunctionObject(native->localFunctions[k]);
        EXPECT_EQ(copy->symbol.nativePointer, original->symbol.nativePointer) << k;
        EXPECT_EQ(copy->symbol.properties, original->symbol.properties) << k;
        // Entry 0 is add(n) with one argument and entry 1 is add(a, b) with two, hence k + 1.
        EXPECT_EQ(copy->args.size(), static_cast<size_t>(k + 1));
        EXPECT_EQ(copy->idxReturnType, IDX_CLASS_INT);
    }
}
