// Object lifetime: an object lives while a variable, a member, an element or
// a running statement still uses it, and goes by the end of the scope or
// frame in which it became unreachable. A host class counts its live
// instances; scripts read the count with live(). Run in the sanitizer build
// too, where a wrong lifetime shows as a use after free or a leak.
#include <gtest/gtest.h>

#include "CVorla.h"
#include "core/CState.h"
#include "core/binding/CScriptClassBinding.h"
#include "core/vm/CVirtualMachine.h"

namespace {

// The engine is torn down once all tests ran, so that the leak check sees
// only what the engine itself failed to free.
class EngineTeardown : public ::testing::Environment {
public:
    void TearDown() override { CVorla::destroy(); }
};
::testing::Environment *const engineTeardown = ::testing::AddGlobalTestEnvironment(new EngineTeardown);

struct CTracked {
    static int live;
    // The ids of the instances destroyed since gone() last read them, as
    // the digits of a number in the order they went.
    static int order;
    int id = 0;
    CTracked() { live++; }
    ~CTracked() {
        live--;
        order = order * 10 + id;
    }
};
int CTracked::live = 0;
int CTracked::order = 0;

int liveTracked() {
    return CTracked::live;
}

int goneTracked() {
    const int order = CTracked::order;
    CTracked::order = 0;
    return order;
}

struct tLifetimeCase {
    const char *script;
    int expected;
};

class VmLifetime : public ::testing::Test {
protected:
    static int snapshot;

    static void SetUpTestSuite() {
        CVorla::getInstance();
        ASSERT_TRUE(registerNativeClass<CTracked>("Tracked"));
        ASSERT_TRUE(registerNativeFunction(liveTracked, "live"));
        ASSERT_TRUE(registerNativeMemberVariable(&CTracked::id, "id"));
        ASSERT_TRUE(registerNativeFunction(goneTracked, "gone"));
        snapshot = CState::saveState();
        ASSERT_GE(snapshot, 0);
    }

    // Restoring the snapshot releases the globals: nothing may be left.
    static void expectAllGone(const char *script) {
        ASSERT_TRUE(CState::setState(snapshot));
        EXPECT_EQ(CTracked::live, 0) << "left alive by: " << script;
    }

    static void run(const tLifetimeCase *cases, size_t count) {
        for (size_t i = 0; i < count; i++) {
            ASSERT_TRUE(CState::setState(snapshot));
            EXPECT_EQ(CVorla::eval_int(cases[i].script), cases[i].expected) << cases[i].script << "\n"
                                                                            << CVorla::getErrorMsg();
            expectAllGone(cases[i].script);
        }
    }
};

int VmLifetime::snapshot = -1;

TEST_F(VmLifetime, UnreachableObjectsGoAtTheEndOfTheirScope) {
    const tLifetimeCase cases[] = {
        // Made in a loop 100000 times: never more than one alive.
        {"var peak = 0; for (var i = 0; i < 100000; i++) { var o = new Tracked(); "
         "if (live() > peak) { peak = live(); } } peak * 10 + live();",
         10},
        {"var peak = 0; for (var i = 0; i < 100000; i++) { new Tracked(); "
         "if (live() > peak) { peak = live(); } } peak;",
         1},
        // Held by two variables, one reassigned: it stays for the other.
        {"var a = new Tracked(); var b = a; a = 0; { var z = 1; } var n = live(); b = 0; { var y = 1; } "
         "n * 10 + live();",
         10},
        // A vector holding it twice, one element dropped.
        {"var t = new Tracked(); var v = [t, t]; t = 0; v.pop(); { var z = 1; } var n = live(); "
         "v = 0; { var y = 1; } n * 10 + live();",
         10},
        // Returned from a function: a temporary of the caller's block unless stored.
        {"function make() { var t = new Tracked(); return t; } var during = 0; { make(); during = live(); } "
         "var after = live(); var kept = make(); during * 100 + after * 10 + live();",
         101},
        // Assigned to a global in one function, dropped in another.
        {"var g; function put() { g = new Tracked(); } function drop() { g = 3; } put(); var a = live(); "
         "drop(); a * 10 + live();",
         10},
        // Reference cycles outlive the program's last use, but not a restore
        // (checked after every case).
        {"class N : Tracked { var next; }; var a = new N(); a.next = a; var b = new N(); var c = new N(); "
         "b.next = c; c.next = b; a = 0; b = 0; c = 0; { var z = 1; } var v = []; v.add(v); live();",
         3},
        // Inside a struct and a vector, released with their container.
        {"var s = {t: new Tracked(), v: [new Tracked(), new Tracked()]}; var n = live(); s = 0; { var z = 1; } "
         "n * 10 + live();",
         30},
    };
    run(cases, sizeof cases / sizeof cases[0]);
}

// break and continue leave the blocks between them and their loop as the
// blocks' ends would: what those blocks' variables held goes at once.
TEST_F(VmLifetime, JumpsOutOfLoopsReleaseTheBlocksTheyLeave) {
    const tLifetimeCase cases[] = {
        // Out of three blocks at the top level: live() right after the loop.
        {"var peak = 0; for (var i = 0; i < 1000; i++) { var a = new Tracked(); { var b = new Tracked(); "
         "{ var c = new Tracked(); if (live() > peak) { peak = live(); } if (i % 2 == 0) { continue; } "
         "if (i == 501) { break; } } } } peak * 10 + live();",
         30},
        // The same in a function, where the blocks' variables are the frame's.
        {"function f() { var n = 0; while (true) { var a = new Tracked(); { var b = new Tracked(); n++; "
         "if (n < 3) { continue; } break; } } return live(); } f() * 10 + live();",
         0},
        // From a switch group inside a loop: break ends the switch, continue the turn.
        {"var after = 0; for (var i = 0; i < 4; i++) { switch (i % 2) { case 0: var o = new Tracked(); "
         "if (true) { continue; } break; default: var p = new Tracked(); if (true) { break; } break; } "
         "after += live(); } after * 10 + live();",
         0},
        // A for-in holds its container until the loop ends, however it ends.
        {"var v = [new Tracked(), new Tracked()]; var peak = 0; for (var t in v) { if (live() > peak) { "
         "peak = live(); } } v = 0; { var z = 1; } peak * 10 + live();",
         20},
        {"function f() { for (var t in [new Tracked(), new Tracked()]) { var u = t; break; } return live(); } "
         "f() * 10 + live();",
         0},
    };
    run(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(VmLifetime, ObjectsInUseByARunningStatementStay) {
    const tLifetimeCase cases[] = {
        // A member returned and used as a temporary while the member holds it.
        {"class H : Tracked { var m; function H() { this.m = new Tracked(); } function get() { return this.m; } }; "
         "var h = new H(); var n = 0; for (var i = 0; i < 100; i++) { n += h.get() == null ? 0 : 1; } "
         "n * 10 + live();",
         1002},
        {"class H : Tracked { var m; function H() { this.m = new Tracked(); } function get() { return this.m; } }; "
         "function peek() { var local = new H(); return local.get(); } var p = peek(); { var z = 1; } live();",
         1},
        // An argument whose last variable goes inside the callee.
        {"function take(o) { { var t = o; } return live(); } take(new Tracked());", 1},
        {"var g = new Tracked(); function take(o) { g = 0; { var t = 1; } return live(); } take(g);", 1},
        // `this` whose last variable goes while its method runs.
        {"var g; class S : Tracked { var x; function self() { g = 0; { var t = 1; } this.x = 2; "
         "return live() * this.x; } }; g = new S(); g.self();",
         2},
        // The target of an assignment changes while its value is computed:
        // the vector grows, is emptied or dropped, the owner of a member goes.
        {"var v = [1]; function grow() { for (var i = 0; i < 100; i++) { v.add(i); } return 5; } "
         "v[0] = grow(); v[0] + v.size();",
         106},
        {"var v = [1, 2]; function drop() { v = 0; return 3; } v[1] = drop(); v == 0 ? 1 : 0;", 1},
        {"class A : Tracked { var x; }; var a = new A(); function drop() { a = 0; return 7; } a.x = drop(); { var z = "
         "1; } live();",
         0},
        // A popped element used at once.
        {"class E : Tracked { var v; function E(a) { this.v = a; } }; function f() { return 1; } "
         "var v = [new E(7)]; v.pop().v + f() + live() * 100;",
         108},
    };
    run(cases, sizeof cases / sizeof cases[0]);
}

// A return or a caught error leaves the blocks between it and its function
// or its try as their ends would: innermost first, each callee's before
// its caller's, the function's own variables last.
TEST_F(VmLifetime, ReturnsAndCaughtErrorsReleaseTheBlocksTheyLeave) {
    const tLifetimeCase cases[] = {
        {"function f() { var a = new Tracked(); a.id = 1; { var b = new Tracked(); b.id = 2; "
         "{ var c = new Tracked(); c.id = 3; if (live() == 3) { return 0; } } } return 9; } gone(); f() + gone();",
         321},
        // Thrown by a callee two blocks deep, caught two blocks deep: at the
        // catch only the caller's variable outside the try is left.
        {"function g() { var x = new Tracked(); x.id = 4; { var y = new Tracked(); y.id = 5; error(\"e\"); } } "
         "function f() { var a = new Tracked(); a.id = 1; var at = 0; try { var b = new Tracked(); b.id = 2; "
         "{ var c = new Tracked(); c.id = 3; g(); } } catch (e) { at = gone() * 10 + live(); } return at; } "
         "gone(); f() * 10 + gone();",
         543211},
        // Caught in the frame that threw, every turn of a loop: one alive at the catch.
        {"function f() { var most = 0; for (var i = 0; i < 1000; i++) { var a = new Tracked(); "
         "try { var b = new Tracked(); { var c = new Tracked(); if (i >= 0) { error(\"e\"); } } } "
         "catch (e) { if (live() > most) { most = live(); } } } return most; } f() * 10 + live();",
         10},
        // Returns through recursion, each frame with blocks open.
        {"function r(d) { { var a = new Tracked(); if (d == 0) { return live(); } { var b = new Tracked(); "
         "return r(d - 1); } } } r(3) * 10 + live();",
         70},
    };
    run(cases, sizeof cases / sizeof cases[0]);
}

// A host keeps what a call returned until its next call, and longer when it
// passes the object back.
TEST_F(VmLifetime, AnObjectHandedToTheHostLivesUntilItsNextCall) {
    ASSERT_TRUE(CState::setState(snapshot));
    CVorla *vorla = CVorla::getInstance();
    ASSERT_TRUE(
        vorla->eval("function make() { return new Tracked(); } function count(o) { return live(); }", true, nullptr));
    CScriptVariable *object = nullptr;
    CScriptFunctionObject *make = nullptr, *count = nullptr;
    ASSERT_TRUE(vorla->getScriptObjectFromFunctionAccess("make", &object, &make));
    ASSERT_TRUE(vorla->getScriptObjectFromFunctionAccess("count", &object, &count));
    CVirtualMachine *vm = vorla->getVirtualMachine();
    const tStackElement *made = vm->execute(make, object);
    ASSERT_NE(made, nullptr);
    tStackElement kept = *made;
    EXPECT_EQ(CTracked::live, 1);
    const tStackElement *counted = vm->execute(count, object, {kept});
    ASSERT_NE(counted, nullptr);
    EXPECT_EQ(stackElementInt(*counted), 1);
    counted = vm->execute(count, object);
    ASSERT_NE(counted, nullptr);
    EXPECT_EQ(stackElementInt(*counted), 0);
    expectAllGone("make/count");
}

TEST_F(VmLifetime, DeleteEmptiesTheObjectAndLetsGoOfTheVariable) {
    const tLifetimeCase cases[] = {
        {"var t = new Tracked(); var u = t; delete t; var n = live(); (t == undefined ? 100 : 0) + n;", 100},
        {"var s = \"text\"; delete s; s == \"text\" ? 1 : 0;", 1},
    };
    run(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(VmLifetime, TextsAssignedInLoopsAreReleased) {
    // No count for texts: the sanitizer build checks that none leak or dangle.
    const tLifetimeCase cases[] = {
        {"function label(n) { var s = \"item\"; s = s + n; return s; } var last = \"\"; "
         "for (var i = 0; i < 100000; i++) { var name = \"n\" + i; last = label(i); } last == \"item99999\" ? 1 : 0;",
         1},
        {"var v = []; for (var i = 0; i < 1000; i++) { v.add(\"t\" + i); } var s = {a: \"x\"}; "
         "for (var i = 0; i < 1000; i++) { s.a = s.a + \"y\"; } v.size() + (s.a == \"\" ? 1 : 0);",
         1000},
    };
    run(cases, sizeof cases / sizeof cases[0]);
}

}  // namespace
