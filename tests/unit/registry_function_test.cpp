// The function-object registry: index access, the ordering rule for native
// registrations, symbol lookups, and the truncation that drops every
// script-defined function and class before a compilation.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "CVorla.h"
#include "core/CState.h"
#include "core/binding/CScriptClassBinding.h"
#include "core/model/CScriptClass.h"
#include "core/model/CScriptFunctionObject.h"

namespace {

// Registered with the engine by address, under the type name of int *.
int hostValue = 42;
int hostTwice(int n) { return 2 * n; }

int hostSnapshot = -1;
// The sizes of both registries right after the host's registrations. Truncation and failed
// compilations must bring the registries back to exactly these sizes.
size_t nativeFunctionCount = 0;
size_t nativeClassCount = 0;

class FunctionRegistry : public ::testing::Test {
protected:
    // The counts are taken in the same state as the snapshot, after the last registration. A
    // registration added below saveState would make them disagree with the state each test starts
    // in.
    static void SetUpTestSuite() {
        CVorla::getInstance();
        ASSERT_TRUE(registerNativeFunction(hostTwice, "hostTwice"));
        ASSERT_TRUE(register_C_VariableInt("hostValue", &hostValue, typeid(int *).name()));
        hostSnapshot = CState::saveState();
        nativeFunctionCount = CScriptFunctionObject::getVecScriptFunctionObjectNode()->size();
        nativeClassCount = CScriptClass::getVecScriptClassNode()->size();
    }
    static void TearDownTestSuite() { CVorla::destroy(); }

    // Puts the registries back to the snapshot, since the tests here add script functions and even
    // edit the main function's lists directly.
    void SetUp() override { ASSERT_TRUE(CState::setState(hostSnapshot)); }

    // Function object 0 is the main function, whose local variables and functions are the script's
    // globals.
    static CScriptFunctionObject *mainFunction() { return CScriptFunctionObject::getScriptFunctionObject(0); }

    // Variables come first and then functions, in registration order. The "()" suffix keeps a
    // function apart from a variable of the same name.
    static std::vector<std::string> globalNames() {
        std::vector<std::string> names;
        for (const tSymbolInfo &s : mainFunction()->localVariables) names.push_back(s.name);
        for (int idx : mainFunction()->localFunctions) {
            names.push_back(CScriptFunctionObject::getScriptFunctionObject(idx)->symbol.name + "()");
        }
        return names;
    }
};

// A registry of its own for the ordering rule, restored afterwards.
class ScratchRegistry {
public:
    // The registry must be switched before the records are made, because newScriptFunctionObject
    // appends to the current one. Each value becomes the property bits of one record, in the order
    // given.
    explicit ScratchRegistry(const std::vector<unsigned short> &properties) {
        saved = CScriptFunctionObject::getVecScriptFunctionObjectNode();
        CScriptFunctionObject::setVecScriptFunctionObjectNode(&records);
        for (unsigned short p : properties) CScriptFunctionObject::newScriptFunctionObject()->symbol.properties = p;
    }
    // The scratch records are destroyed first, and then the engine's own registry becomes current
    // again. Without the second step the engine would keep a pointer to a member that is about to
    // end.
    ~ScratchRegistry() {
        CScriptFunctionObject::destroyFunctionObjects(&records);
        CScriptFunctionObject::setVecScriptFunctionObjectNode(saved);
    }

private:
    CScriptFunctionObject::tRegistry records;
    // The registry that was current before. It is only borrowed, so it is put back and not
    // destroyed.
    CScriptFunctionObject::tRegistry *saved;
};

}  // namespace

TEST_F(FunctionRegistry, IndexAccessChecksBounds) {
    int size = static_cast<int>(CScriptFunctionObject::getVecScriptFunctionObjectNode()->size());
    // These are the first indexes outside the valid range on either side, since it runs from 0 to
    // size - 1.
    for (int idx : {-1, size}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(CScriptFunctionObject::getScriptFunctionObject(idx), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "CScriptFunctionObject node out of bound\n") << idx;
    }
    // The last valid index works, and the record there stores its own position.
    EXPECT_EQ(CScriptFunctionObject::getScriptFunctionObject(size - 1)->idxScriptFunctionObject, size - 1);

    testing::internal::CaptureStderr();
    EXPECT_EQ(CScriptFunctionObject::newLocalVariableSymbol(-1), nullptr);
    EXPECT_EQ(CScriptFunctionObject::newLocalVariableSymbol(size), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "idxScriptClass -1\nidxScriptClass -1\n");
}

TEST_F(FunctionRegistry, NewLocalVariableSymbolAppendsToTheFunction) {
    size_t before = mainFunction()->localVariables.size();
    tSymbolInfo *symbol = CScriptFunctionObject::newLocalVariableSymbol(0);
    ASSERT_NE(symbol, nullptr);
    // The new symbol's index is the size before the append, which is its position in the list.
    EXPECT_EQ(symbol->idxSymbol, static_cast<short>(before));
    // No script text declares it, so it has no node.
    EXPECT_EQ(symbol->idxAstNode, -1);
    EXPECT_EQ(mainFunction()->localVariables.size(), before + 1);
}

// The decision rests on the last record. {0, native, 0} ends in a script function and is refused,
// while {0, 0, native} is allowed although a record without the native bit stands in the middle.
// The static bit beside the native one changes nothing.
TEST_F(FunctionRegistry, OrderingRuleKeepsNativesFirst) {
    struct Case {
        std::vector<unsigned short> records;
        bool allowed;
    } cases[] = {
        {{0}, true},
        {{0, 0}, true},  // main function and one more record, whatever it is
        {{0, SYMBOL_PROPERTY_NATIVE, 0}, false},
        {{0, 0, SYMBOL_PROPERTY_NATIVE}, true},
        {{0, SYMBOL_PROPERTY_NATIVE, SYMBOL_PROPERTY_NATIVE | SYMBOL_PROPERTY_STATIC}, true},
    };
    for (const Case &c : cases) {
        // Lives for one round of the loop, so each case sees only its own records and the engine's
        // registry is back before the next.
        ScratchRegistry registry(c.records);
        testing::internal::CaptureStderr();
        EXPECT_EQ(CScriptFunctionObject::checkCanRegister_C_Function("late"), c.allowed) << c.records.size();
        std::string out = testing::internal::GetCapturedStderr();
        if (!c.allowed) {
            EXPECT_EQ(out,
                      "function \"late\" should register after C functions. Register after script functions is not "
                      "allowed\n");
        }
    }
}

// The same rule seen through the public registration call: compiling s() leaves a script function
// at the end of the registry.
TEST_F(FunctionRegistry, NativeRegistrationAfterScriptIsRefused) {
    ASSERT_TRUE(CVorla::getInstance()->eval("function s() {}", false, nullptr));
    testing::internal::CaptureStderr();
    // The name is new and the C++ function was registered without trouble before, so the refusal
    // can only come from the order.
    EXPECT_FALSE(registerNativeFunction(hostTwice, "lateTwice"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("function \"lateTwice\" should register after C functions"),
              std::string::npos);
}

TEST_F(FunctionRegistry, LookupsScanFromTheEnd) {
    ASSERT_TRUE(CVorla::getInstance()->eval("function f(a) { return 1; } function f(a, b) { return 2; }\n"
                                            "var v; var w;",
                                            false, nullptr));
    tFunctionInfo *main = mainFunction();
    // The third argument is the number of parameters, and it chooses between the two overloads of
    // f.
    int one = CScriptFunctionObject::getIdxFunctionSymbol(main, "f", 1, true);
    int two = CScriptFunctionObject::getIdxFunctionSymbol(main, "f", 2, true);
    ASSERT_NE(one, -1);
    ASSERT_NE(two, -1);
    // Positions follow the order of declaration, so the overload with one argument comes first.
    EXPECT_LT(one, two);
    // With -1 any number of arguments matches. The scan starts at the end and meets the later
    // overload, the one with two arguments.
    EXPECT_EQ(CScriptFunctionObject::getIdxFunctionSymbol(main, "f", -1, true), two);
    // The lookup returns a position in localFunctions, which must be turned into a registry index
    // before the record can be fetched.
    EXPECT_EQ(CScriptFunctionObject::getScriptFunctionObject(main->localFunctions[two])->args.size(), 2u);

    testing::internal::CaptureStderr();
    EXPECT_EQ(CScriptFunctionObject::getIdxFunctionSymbol(main, "f", 3, true), -1);
    // The same failing lookup with the last argument false stays silent, so f appears only once in
    // the expected output.
    EXPECT_EQ(CScriptFunctionObject::getIdxFunctionSymbol(main, "f", 3, false), -1);
    EXPECT_EQ(CScriptFunctionObject::getIdxVariableSymbol(main, "nope", true), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "function member __mainFunction__::f doesn't exist\n"
              "variable member __mainFunction__::nope doesn't exist\n");

    // A second declaration of a name shadows the first.
    main->localVariables.push_back(main->localVariables[CScriptFunctionObject::getIdxVariableSymbol(main, "v", false)]);
    // The copy stands last in the list, behind both v and w, so the scan from the end finds it
    // before the original.
    EXPECT_EQ(CScriptFunctionObject::getIdxVariableSymbol(main, "v", false),
              static_cast<int>(main->localVariables.size()) - 1);
}

// The script brings a global variable, a nested function and a class with a method, so function
// records at different depths have to go.
TEST_F(FunctionRegistry, TruncationKeepsOnlyNativeEntries) {
    std::vector<std::string> nativeGlobals = globalNames();
    ASSERT_TRUE(CVorla::getInstance()->eval("var g = 1; function f() { function inner() {} } class K { function m() {} };",
                                            true, nullptr))
        << CVorla::getErrorMsg();
    // These two checks make sure that the script really added entries. Without them the test would
    // also pass if there had been nothing to remove.
    EXPECT_GT(CScriptFunctionObject::getVecScriptFunctionObjectNode()->size(), nativeFunctionCount);
    EXPECT_NE(globalNames(), nativeGlobals);

    // One call cleans three places: the function registry, the class registry and the main
    // function's own lists. If the lists kept their entries, they would hold indexes of records
    // that are gone.
    CScriptFunctionObject::removeScriptDefinedEntries();
    EXPECT_EQ(CScriptFunctionObject::getVecScriptFunctionObjectNode()->size(), nativeFunctionCount);
    EXPECT_EQ(CScriptClass::getVecScriptClassNode()->size(), nativeClassCount);
    EXPECT_EQ(globalNames(), nativeGlobals);
    // The host's function and variable survive.
    EXPECT_NE(CScriptFunctionObject::getIdxFunctionSymbol(mainFunction(), "hostTwice", 1, false), -1);
    EXPECT_NE(CScriptFunctionObject::getIdxVariableSymbol(mainFunction(), "hostValue", false), -1);
}

TEST_F(FunctionRegistry, SecondCompilationStartsFromNativeEntries) {
    CVorla *vorla = CVorla::getInstance();
    ASSERT_TRUE(vorla->eval("var g = 1; function f() { return g; }", false, nullptr));
    size_t functions = CScriptFunctionObject::getVecScriptFunctionObjectNode()->size();
    std::vector<std::string> globals = globalNames();
    // Compiles the same program again without being given a text. If the entries of the first run
    // stayed, g and f would be there twice and both comparisons below would fail.
    ASSERT_TRUE(vorla->compile());
    EXPECT_EQ(CScriptFunctionObject::getVecScriptFunctionObjectNode()->size(), functions);
    EXPECT_EQ(globalNames(), globals);
}

// The texts fail at different stages, but the result must be the same. In the first one the class
// K is valid by itself and still has to go, since a failed compilation keeps nothing of the
// script.
TEST_F(FunctionRegistry, FailedCompilationLeavesNoScriptEntries) {
    struct Case {
        const char *text;
    } cases[] = {
        {"class K { function m() { return 1; } }; function f() { return undefinedThing; }"},  // link error
        {"class K { function K() { return 1; } }; function f() {}"},                          // compile error
    };
    for (const Case &c : cases) {
        // Each text starts from the host's state, so that leftovers of the first cannot be blamed
        // on the second.
        ASSERT_TRUE(CState::setState(hostSnapshot));
        EXPECT_FALSE(CVorla::getInstance()->eval(c.text, false, nullptr)) << c.text;
        EXPECT_EQ(CScriptFunctionObject::getVecScriptFunctionObjectNode()->size(), nativeFunctionCount) << c.text;
        EXPECT_EQ(CScriptClass::getVecScriptClassNode()->size(), nativeClassCount) << c.text;
    }
}
