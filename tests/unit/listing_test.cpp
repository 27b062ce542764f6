// The instruction listing: the exact text printed for compiled programs,
// nested functions and class members.
#include <gtest/gtest.h>

#include <string>

#include "CVorla.h"
#include "core/CState.h"
#include "core/compiler/CCodeListing.h"
#include "core/model/CScriptClass.h"
#include "core/model/CScriptFunctionObject.h"
#include "core/vm/CInstruction.h"

namespace {

// Tests of this suite share one CVorla instance, created before the first and destroyed after the
// last. The helpers compile a script, then capture what the printer writes to stdout, so the
// checks work on plain text.
class Listing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CVorla::getInstance(); }
    static void TearDownTestSuite() { CVorla::destroy(); }
    // A failed ASSERT in SetUp keeps the test body from running, so no listing is compared when
    // state 0 could not be selected.
    void SetUp() override { ASSERT_TRUE(CState::setState(0)); }

    // Compiles text without running it and returns the main function's listing.
    static std::string mainListing(const std::string &text) {
        // This has to be EXPECT, since an ASSERT contains a plain return and does not compile in a
        // function that returns a string. After a failed compile the listing is still captured and
        // compared, with the script and the engine's message in the output.
        EXPECT_TRUE(CVorla::getInstance()->eval(text, false, nullptr)) << text << CVorla::getErrorMsg();
        // Capturing starts after eval, so anything written while compiling stays out of the
        // listing. GoogleTest allows one stdout capture at a time, so each start needs its
        // GetCapturedStdout before the next.
        testing::internal::CaptureStdout();
        CVorla::getInstance()->printGeneratedCode(CScriptFunctionObject::getScriptFunctionObject(0));
        return testing::internal::GetCapturedStdout();
    }

    // Differs from mainListing only in the printer it calls: this one covers the registered
    // classes, not just function object 0 and what is nested in it.
    static std::string allClassesListing(const std::string &text) {
        EXPECT_TRUE(CVorla::getInstance()->eval(text, false, nullptr)) << text << CVorla::getErrorMsg();
        testing::internal::CaptureStdout();
        CVorla::getInstance()->printGeneratedCodeAllClasses();
        return testing::internal::GetCapturedStdout();
    }
};

// Finds a fragment anywhere in the listing. An expected text that starts with a tab therefore
// leaves the instruction's position open, while one starting with "[00:01]" fixes it as well.
bool has(const std::string &listing, const std::string &line) { return listing.find(line) != std::string::npos; }

const char *const SEPARATOR = "-------------------------------------------------------\n";

}  // namespace

// The whole listing is compared, so order counts too. The target a is loaded first and stored to
// last, and the load of x names instruction [00:01], the load of o, as the object it is read from.
TEST_F(Listing, MemberAccessExample) {
    std::string listing = mainListing("var a; var o; a = o.x + 1;");
    // The constant's reference is whatever the compiler stored in the load.
    int one = CScriptFunctionObject::getScriptFunctionObject(0)->statements[0][3].indexOp2;
    EXPECT_EQ(listing, "[00:00]\tLOAD\tVAR(a) --- 0\n"
                       "[00:01]\tLOAD\tVAR(o) --- 1\n"
                       "[00:02]\tLOAD\t[00:01].VAR(x) --- 1\n"
                       "[00:03]\tLOAD\tCONST(1) --- " +
                           std::to_string(one) +
                           "\n"
                           "[00:04]\tADD\t[00:255]\n"
                           "[00:05]\tSTORE\t[00:255]\n");
}

// Jump targets print as "[0255:" and a four-digit statement number. In the while rows, JNT at
// [00:01] leaves for statement 4, just past the closing JMP at [03:01], which goes back to
// statement 0. Inserting or dropping a statement in the compiler's output moves these numbers, so
// such rows change together.
TEST_F(Listing, OpcodeFormats) {
    struct Case {
        const char *text;
        const char *line;
    } cases[] = {
        {"var a; { a = 1; }", "[02:00]\tPOP_SCOPE(255)\n"},
        {"var a; a += 1;", "\tADD_CS\t[00:255]\n"},
        {"var a; switch (a) { case 1: a = 2; break; }", "\tEQU_CS\t[01:255]\n"},
        {"var a; while (a) { }", "[00:01]\tJNT\t[0255:0004]\n"},
        {"var a; while (a) { }", "[03:00]\tPOP_SCOPE(255)\n[03:01]\tJMP\t[0255:0000]\n"},
        {"var a; a++;", "[00:00]\tLOAD\tVAR(a)++ --- 0\n"},
        {"var a; --a;", "[00:00]\tLOAD\t--VAR(a) --- 0\n"},
        {"class K {}; var k; k = new K();", "[00:01]\tNEW\tK\n"},
        {"var v; v = [1, 2]; v[0];", "[01:02]\tVGET\tVEC[01:00],[01:01]\n"},
        {"var v; v = [7];", "\tVPUSH\tVEC[00:01],[00:02]\n"},
        {"var s; s = {x: 1};", "\tPUSH_ATTR\tSTRUCT[00:01],[00:03],[00:02]\n"},
        {"function f(p) { return p; } f(1);", "\tLOAD\tFUN(f) --- "},
        // CALL's one operand is the function cell; the argument count is not shown.
        {"function f(p, q) { return p; } f(1, 2);", "[00:03]\tCALL\t[00:00]\n"},
        {"var a; a = null;", "[00:01]\tLOAD\tUNDEFINED --- 0\n"},
        // A try opens its handler, which names the catch block's statement.
        {"var a; try { a = 1; } catch (e) { }", "[00:00]\tTRY\t[0255:0005]\n"},
        {"var a; try { a = 1; } catch (e) { }", "[04:00]\tEND_TRY(1)\n[04:01]\tJMP\t[0255:0009]\n"},
        {"var a; try { a = 1; } catch (e) { }", "[06:00]\tLOAD\tVAR(e) --- 1\n[06:01]\tCAUGHT\n"},
        // A negative constant (here a case label) gets the "-" prefix.
        {"var a; switch (a) { case -1: a = 2; break; }", "\tLOAD\t-CONST(-1) --- "},
    };
    for (const Case &c : cases) {
        // SetUp runs once per test, not per row, and nearly every row declares its own a, so state
        // 0 is selected again before each compile.
        ASSERT_TRUE(CState::setState(0));
        std::string listing = mainListing(c.text);
        EXPECT_TRUE(has(listing, c.line)) << c.text << "\n--- listing:\n" << listing;
    }
}

// Loads the compiler never writes in these forms (a pre-negated load, a
// this-scoped load without a node) still print as the format says.
TEST_F(Listing, LoadOperatorTextsAndScopes) {
    struct Case {
        // The fields are the opcode, the property flags, the first operand (the load type in a
        // LOAD), the second operand, which a LOAD prints after "---", and the node index. With -1
        // as node there is no name to print, hence "Unknown".
        tInstruction instruction;
        const char *line;
    } cases[] = {
        {{LOAD, INS_PROPERTY_PRE_NEG, LOAD_TYPE_VARIABLE, 3, -1}, "[01:02]\tLOAD\t-VAR(Unknown) --- 3\n"},
        {{LOAD, INS_PROPERTY_THIS_SCOPE | INS_PROPERTY_PRE_INC, LOAD_TYPE_VARIABLE, 0, -1},
         "[01:02]\tLOAD\t++this.VAR(Unknown) --- 0\n"},
        {{LOAD, INS_PROPERTY_ACCESS_SCOPE, LOAD_TYPE_FUNCTION, 1, -1}, "[01:02]\tLOAD\t[01:01].FUN(Unknown) --- 1\n"},
        {{LOAD, INS_PROPERTY_POST_DEC, LOAD_TYPE_ARGUMENT, 0, -1}, "[01:02]\tLOAD\tARG(Unknown)-- --- 0\n"},
        {{LOAD, 0, LOAD_TYPE_NOT_DEFINED, -1, -1}, "[01:02]\tLOAD\tUNDEFINED --- -1\n"},
        {{VGET, INS_PROPERTY_POST_INC, 0, 1, -1}, "[01:02]\tVGET\tVEC[01:00]++,[01:01]\n"},
        // The argument count (indexOp2) is not an instruction reference.
        {{CALL, 0, 1, 2, -1}, "[01:02]\tCALL\t[01:01]\n"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        // Statement 1 and instruction 2 give the "[01:02]" prefix. Operands that refer to
        // instructions use the same statement number, so operands 0 and 1 of VGET print as [01:00]
        // and [01:01], and an access-scoped load names the instruction before it, [01:01].
        CCodeListing(CVorla::getInstance()->getEngine()).printInstruction(1, 2, &c.instruction);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
}

// The main code comes first and has no title, so its first instruction is at offset 0. Then f
// follows with its title and code, and after that g, which is declared inside f.
TEST_F(Listing, NestedFunctionsFollowTheirParent) {
    std::string listing = mainListing("var a; a = 1;\nfunction f(p) { function g() { return 2; } return p; }\n");
    size_t f = listing.find(std::string(SEPARATOR) + "\nCode for function \"f\"\n\n");
    size_t g = listing.find(std::string(SEPARATOR) + "\nCode for function \"g\"\n\n");
    // These are assertions because f is the starting offset of a later search, which would mean
    // nothing if the title were absent.
    ASSERT_NE(f, std::string::npos) << listing;
    ASSERT_NE(g, std::string::npos) << listing;
    EXPECT_EQ(listing.find("[00:00]\tLOAD\tVAR(a)"), 0u) << listing;
    EXPECT_LT(f, g);
    // f's own code comes before g's title: the argument load is there.
    EXPECT_LT(listing.find("ARG(p)", f), g) << listing;
}

// A member function is titled with its class in front, "K::get", whereas an ordinary nested
// function is titled by its bare name.
TEST_F(Listing, AllClassesPrintsMembersUnderClassTitles) {
    std::string listing = allClassesListing("class K { var m; function get() { return 7; } };\nvar k;\n");
    EXPECT_TRUE(has(listing, std::string(SEPARATOR) + "\nCode for function \"K::get\"\n\n")) << listing;
    // Native built-in functions have no code and no title.
    EXPECT_FALSE(has(listing, "\"CVectorScriptVariable::size\"")) << listing;
    EXPECT_FALSE(has(listing, "Code for function \"print\"")) << listing;
}

// The class object itself is handed to the recursive printer. It has no instructions of its own,
// so the output opens directly with the separator of the first member. Functions with empty bodies
// still get their titles.
TEST_F(Listing, FunctionWithoutCodePrintsOnlyNestedTitles) {
    ASSERT_TRUE(CVorla::getInstance()->eval("class K { function a() {} function b() {} };", false, nullptr));
    testing::internal::CaptureStdout();
    CVorla::getInstance()->printGeneratedCode_Recursive(CScriptClass::getScriptClassByName("K"));
    std::string listing = testing::internal::GetCapturedStdout();
    EXPECT_EQ(listing.find(SEPARATOR), 0u) << listing;
    EXPECT_TRUE(has(listing, "\nCode for function \"K::a\"\n\n")) << listing;
    EXPECT_TRUE(has(listing, "\nCode for function \"K::b\"\n\n")) << listing;
}
