// The constant pool: equal literals share one element across compilations,
// kinds never share, later constants can be dropped, and restoring a state
// gives back the constants made since it was saved (so reloads with new
// literals never fill the pool). The pool lives as long as the engine, so
// these tests have a program of their own.
#include "compiler_fixture.h"

using namespace compiler_test;

namespace {

class CompilerConstant : public CompilerTest {};

}  // namespace

TEST_F(CompilerConstant, EqualLiteralsShareOneConstant) {
    const char *program = "var s, x; x = 1 + 1 + 1.5; s = {k: \"k\", 1: 1}; x = \"k\";";
    ASSERT_TRUE(compileOnly(program)) << errors();
    int count = CVorla::getInstance()->getEngine()->constants->count();
    // Compiling again, also after restoring the start-up state, adds nothing.
    SetUp();
    ASSERT_TRUE(compileOnly(program)) << errors();
    ASSERT_TRUE(compileOnly("var y; y = 1 + \"k\" + 1.5;")) << errors();
    EXPECT_EQ(CVorla::getInstance()->getEngine()->constants->count(), count);
    // The struct key 1 is text, the literal 1 an integer: never one element.
    SetUp();
    ASSERT_TRUE(compileOnly("var s; s = {1: 1};")) << errors();
    EXPECT_EQ(codeText(mainFunction()), "LOAD ?s; DECL_STRUCT; LOAD =1; LOAD ='1'; PUSH_ATTR(1,2); STORE");
}

TEST_F(CompilerConstant, InstanceofNamesAClassByItsCurrentIndex) {
    ASSERT_TRUE(compileOnly("class A { }; var x; x instanceof A;")) << errors();
    EXPECT_EQ(codeText(mainFunction()),
              "LOAD ?x; LOAD =" + std::to_string(CScriptClass::getIdxScriptClass("A")) + "; INSTANCEOF");
    SetUp();
    ASSERT_TRUE(compileOnly("class B { }; class A { }; var x; x instanceof A;")) << errors();
    EXPECT_EQ(codeText(mainFunction()),
              "LOAD ?x; LOAD =" + std::to_string(CScriptClass::getIdxScriptClass("A")) + "; INSTANCEOF");
}

TEST_F(CompilerConstant, TruncatingDropsLaterConstantsOnly) {
    ASSERT_TRUE(compileOnly("var x; x = \"kept\";")) << errors();
    int kept = CVorla::getInstance()->getEngine()->constants->count();
    ASSERT_TRUE(compileOnly("var y; y = \"dropped\" + 77777 + 2.25;")) << errors();
    EXPECT_EQ(CVorla::getInstance()->getEngine()->constants->count(), kept + 3);
    CVorla::getInstance()->getEngine()->constants->truncate(kept);
    EXPECT_EQ(CVorla::getInstance()->getEngine()->constants->count(), kept);
    EXPECT_EQ(CVorla::getInstance()->getEngine()->compiler->findConstant("77777"), -1);
    EXPECT_NE(CVorla::getInstance()->getEngine()->compiler->findConstant("\"kept\""), -1);
    // The dropped literals come back as new elements with their values.
    SetUp();
    ASSERT_TRUE(compileOnly("var x; x = \"dropped\" + 77777 + 2.25;")) << errors();
    EXPECT_EQ(codeText(mainFunction()), "LOAD ?x; LOAD ='dropped'; LOAD =77777; ADD; LOAD =2.25; ADD; STORE");
}

TEST_F(CompilerConstant, RestoringGivesBackTheConstantsMadeSince) {
    // Distinct literals, a thousand per evaluation, each evaluation after a
    // restore: 70,000 in all, more than the pool holds (MAX_CONSTANTS).
    const int atStart = CVorla::getInstance()->getEngine()->constants->count();
    int next = 0;
    for (int round = 0; round < 70; round++) {
        std::string elements;
        for (int i = 0; i < 1000; i++) elements += (i ? "," : "") + std::to_string(1000000 + next++);
        SetUp();
        EXPECT_EQ(CVorla::getInstance()->getEngine()->constants->count(), atStart);
        ASSERT_TRUE(compileOnly("var v;\nv = [" + elements + "];")) << "round " << round << ": " << errors();
    }
}
