// Script objects with a native side: objects of host classes made from
// scripts, script classes deriving from them, and who deletes the native
// object.
#include <gtest/gtest.h>

#include <string>

#include "CVorla.h"
#include "core/CState.h"
#include "core/binding/CScriptClassBinding.h"

namespace {

// Counts its own living instances, so a test can tell when the engine deletes a native object. A
// copy made by the implicit copy constructor would not be counted but its destructor would, so the
// figure holds as long as instances are made with the default constructor.
struct CCounter {
    static int live;
    int value = 0;
    CCounter() { live++; }
    ~CCounter() { live--; }
    int get() { return value; }
    // The sum is a new native object, which the script's result object owns.
    static CCounter *add(CCounter *a, CCounter *b) {
        CCounter *sum = new CCounter();
        sum->value = a->value + b->value;
        return sum;
    }
};
int CCounter::live = 0;

// A host class scripts may hold but not create.
struct CHandle {
    int id = 5;
};
// Static storage, so deleting it through a wrapper would be an error. Restoring a snapshot does
// not reset it: an id written by a script stays.
CHandle theHandle;
CHandle *handle() { return &theHandle; }

int registeredState = -1;

// Registers the host's classes once for the whole program. The snapshot is saved last because each
// test returns to it, and anything registered later would vanish with the next restore.
class NativeEnvironment : public testing::Environment {
public:
    void SetUp() override {
        CVorla::getInstance();
        ASSERT_TRUE(registerNativeClass<CCounter>("Counter"));
        ASSERT_TRUE(registerNativeMemberVariable(&CCounter::value, "value"));
        ASSERT_TRUE(registerNativeMemberFunction(&CCounter::get, "get"));
        // Scripts reach this function by writing a + b on two counters.
        ASSERT_TRUE(registerNativeStaticMemberFunction<CCounter>(&CCounter::add, "_add"));
        // Registered without a constructor, so scripts can receive a Handle from native code but
        // cannot create one.
        ASSERT_TRUE(register_C_SingletonClassInt<CHandle>("Handle"));
        ASSERT_TRUE(registerNativeMemberVariable(&CHandle::id, "id"));
        ASSERT_TRUE(registerNativeFunction(handle, "handle"));
        registeredState = CState::saveState();
    }
    void TearDown() override { CVorla::destroy(); }
};
// The initialiser makes the registration happen before main runs; googletest takes ownership of
// the environment and deletes it.
testing::Environment *const nativeEnvironment = testing::AddGlobalTestEnvironment(new NativeEnvironment);

class NativeObject : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CState::setState(registeredState)); }
    // The restore comes first because it releases what script globals still hold; counting before
    // it would report objects that are legitimately alive.
    void TearDown() override {
        ASSERT_TRUE(CState::setState(registeredState));
        EXPECT_EQ(0, CCounter::live) << "every native object made by a script is deleted";
    }
    static bool run(const std::string &script) { return CVorla::getInstance()->eval(script, true, nullptr); }
};

TEST_F(NativeObject, ScriptMadeObjectsOwnTheirNativeObject) {
    EXPECT_EQ(4, CVorla::eval_int("var c = new Counter(); c.value = 4; c.get();"));
    EXPECT_EQ(1, CCounter::live) << "the global still holds it";
}

TEST_F(NativeObject, UnreachableNativeObjectsAreDeletedAtTheScopeEnd) {
    ASSERT_TRUE(run("for (var i = 0; i < 1000; i++) { var c = new Counter(); c.value = i; }"));
    // Checked before any restore, so it is the end of the loop body's scope that freed the
    // objects, not the teardown.
    EXPECT_EQ(0, CCounter::live);
}

TEST_F(NativeObject, DeleteDeletesTheNativeObjectAtOnce) {
    EXPECT_TRUE(CVorla::eval_bool("var c = new Counter(); delete c; c == undefined;"));
    EXPECT_EQ(0, CCounter::live);
}

TEST_F(NativeObject, ScriptClassesGetTheirNativeSideFromTheNearestNativeAncestor) {
    const char *script =
        "class Tally : Counter { function twice() { return this.get() * 2; } };\n"
        "class Score : Tally { };\n"
        "var t = new Tally(); t.value = 3;\n"
        "var s = new Score(); s.value = 5;\n"
        "t.twice() * 100 + s.twice();";
    // Tally gives 3 * 2 * 100 = 600 and Score gives 5 * 2 = 10. Score finds its native side two
    // levels up, through Tally.
    EXPECT_EQ(610, CVorla::eval_int(script));
    EXPECT_EQ(2, CCounter::live);
}

TEST_F(NativeObject, HandedOverObjectsStayTheHostsAndOperatorResultsTheScripts) {
    // A native object handed over by native code is only wrapped: the
    // wrapper never deletes it (a delete of this static object would crash).
    ASSERT_TRUE(run("var h = handle(); h.id = 8; var again = handle();"));
    EXPECT_EQ(8, theHandle.id);
    // The restore discards both wrappers of the same object; reading the id afterwards shows that
    // the object outlived them.
    ASSERT_TRUE(CState::setState(registeredState));
    EXPECT_EQ(8, theHandle.id);

    // The native result of an operator metamethod belongs to the script.
    const char *script =
        "var a = new Counter(); a.value = 2;\n"
        "var b = new Counter(); b.value = 3;\n"
        "var total = 0;\n"
        "for (var i = 0; i < 100; i++) { var c = a + b; total += c.get(); }\n"
        "total;";
    // One hundred rounds of 2 + 3, each allocating a fresh counter for the sum.
    EXPECT_EQ(500, CVorla::eval_int(script));
    EXPECT_EQ(2, CCounter::live) << "only a and b are left";
}

TEST_F(NativeObject, ClassesWithoutNativeConstructorCannotBeMadeByScripts) {
    EXPECT_FALSE(run("var h = new Handle();"));
    EXPECT_NE(std::string::npos, std::string(CVorla::getErrorMsg()).find(":1]")) << "the error names the line";
    ASSERT_TRUE(CState::setState(registeredState));
    // Deriving from the class does not supply the missing constructor.
    EXPECT_FALSE(run("class Mine : Handle { };\nvar m = new Mine();"));
    EXPECT_NE(std::string::npos, std::string(CVorla::getErrorMsg()).find(":2]"));
    ASSERT_TRUE(CState::setState(registeredState));
    EXPECT_EQ(7, CVorla::eval_int("var c = new Counter(); c.value = 7; c.get();")) << "the engine runs on";
}

}  // namespace
