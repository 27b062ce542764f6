// The virtual machine seen through the facade: the value each small program
// leaves, for numbers, bools, floats and texts, through operators, variables,
// members, elements, control flow, calls, classes and metamethods.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "CVorla.h"
#include "core/CState.h"

namespace {

// The engine is torn down once all tests ran, so that the leak check sees
// only what the engine itself failed to free.
class EngineTeardown : public ::testing::Environment {
public:
    // GoogleTest calls this after the last test, so one shared engine serves all the tests here
    // and state set by one stays until restart() or this call.
    void TearDown() override { CVorla::destroy(); }
};
::testing::Environment *const engineTeardown = ::testing::AddGlobalTestEnvironment(new EngineTeardown);

// One row of a test table: a program and the value its last expression statement must leave. T
// follows the eval helper that runs the table: int, bool, float, or const char * for texts.
template <typename T>
struct tCase {
    const char *script;
    T expected;
};

// Each case runs on an engine restored to its start-up state.
void restart() {
    // The result is dropped: the call makes sure the shared engine is there before the static
    // setState acts on it.
    CVorla::getInstance();
    // ASSERT_TRUE returns from this helper only. A failed restore is recorded as a test failure,
    // but the calling test still evaluates its script.
    ASSERT_TRUE(CState::setState(0));
}

// Division truncates toward zero and a remainder takes the sign of its left operand: -7/2 is -3,
// 5%-3 is 2, -5%3 is -2. Results wrap at 32 bits, so 65536 * 65536 gives 0, and a shift count is
// taken modulo 32, so 1 << 33 equals 1 << 1. INT_MIN is built as -2147483647 - 1 because
// 2147483648 does not fit an int; dividing it by -1 wraps back to INT_MIN instead of trapping.
TEST(VmEval, IntegerArithmeticWrapsAndTruncates) {
    const tCase<int> cases[] = {
        {"1+2;", 3},
        {"2+3*4;", 14},
        {"7-10;", -3},
        {"5/2;", 2},
        {"-7/2;", -3},
        {"5%-3;", 2},
        {"-5%3;", -2},
        {"2147483647+1;", INT_MIN},
        {"var m = -2147483647 - 1; m / -1;", INT_MIN},
        {"var m = -2147483647 - 1; m % -1;", 0},
        {"65536 * 65536;", 0},
        {"1 << 33;", 2},
        {"-8 >> 1;", -4},
        {"6 & 3;", 2},
        {"6 | 3;", 7},
        {"6 ^ 3;", 5},
        {"var a = 4; -a;", -4},
        {"0x1F + 101b;", 36},
    };
    for (const auto &c : cases) {
        // Needed before every row: the scripts reuse names such as a, v and P, and statements of
        // an earlier eval would run again.
        restart();
        EXPECT_EQ(CVorla::eval_int(c.script), c.expected) << c.script;
    }
}

// Several results are packed into one int by decimal weights, so a wrong part shows in its own
// digits. b = a++ leaves b 5 and a 6, giving 56, while ++a gives 66. The element row ends with 11,
// 3 and 2: 1100 + 30 + 2 = 1132. In the last row the parameter is a copy: f returns 12 and x stays
// 1, giving 112.
TEST(VmEval, IncrementsActOnVariablesMembersAndElements) {
    const tCase<int> cases[] = {
        {"var a = 5; var b = a++; b * 10 + a;", 56},
        {"var a = 5; var b = ++a; b * 10 + a;", 66},
        {"var a = 5; a--; --a; a;", 3},
        {"var a = 1; a += 4; a *= 3; a -= 1; a /= 2; a %= 4; a;", 3},
        {"class P { var x; }; var p = new P(); p.x = 1; p.x++; ++p.x; p.x += 10; p.x;", 13},
        {"var v = [1, 2, 3]; v[1]++; --v[2]; v[0] += 10; v[0] * 100 + v[1] * 10 + v[2];", 1132},
        {"var s = {n: 1}; s.n++; s.n;", 2},
        {"function f(a) { a++; a += 10; return a; } var x = 1; var y = f(x); x * 100 + y;", 112},
    };
    for (const auto &c : cases) {
        restart();
        EXPECT_EQ(CVorla::eval_int(c.script), c.expected) << c.script;
    }
}

// A missing argument reads as undefined and surplus ones are ignored. The rows with 3,000 calls
// return from inside nested blocks or a switch, so every return has to unwind the scopes still
// open; the sums are 3000 * 42 and 3000 * 10.
TEST(VmEval, ControlFlowAndCalls) {
    const tCase<int> cases[] = {
        {"var r = 0; if (1 < 2) { r = 1; } else { r = 2; } r;", 1},
        {"var r = 0; var n = 0; if (n < 0) { r = 1; } else if (n == 0) { r = 2; } else { r = 3; } r;", 2},
        {"var s = 0; for (var i = 0; i < 10; i++) { s += i; } s;", 45},
        {"var i = 0; while (i < 7) { i++; } i;", 7},
        {"var i = 10; do { i--; } while (i > 3) i;", 3},
        {"var r = 0; switch (3) { case 1: r = 1; break; case 2: case 3: r = 23; break; default: r = 9; break; } r;",
         23},
        {"var r = 5; switch (7) { case 1: r = 1; break; } r;", 5},
        {"var b = true; b ? 4 : 8;", 4},
        {"function fib(n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); } fib(20);", 6765},
        {"function f(a, b) { if (b == undefined) { return a; } return a + b; } f(4);", 4},
        {"function f(a) { return a; } f(1, 2, 3);", 1},
        {"var sq = function(n) { return n * n; }; function ap(g, x) { return g(x); } ap(sq, 7);", 49},
        {"function f() { { var x = 1; { return x + 41; } } } function g() { var s = 0; "
         "for (var i = 0; i < 3000; i++) { s += f(); } return s; } g();",
         126000},
        {"function f(n) { switch (n) { case 1: { return 10; } break; } return 0; } var t = 0; "
         "for (var i = 0; i < 3000; i++) { t += f(1); } t;",
         30000},
        {"function noReturn() { var x = 3; } function three() { return 3; } three(); "
         "var u = noReturn(); u == undefined ? 1 : 0;",
         1},
    };
    for (const auto &c : cases) {
        restart();
        EXPECT_EQ(CVorla::eval_int(c.script), c.expected) << c.script;
    }
}

// Methods are looked up on the object's own class: w() inherited from A calls B's v(), giving 2 *
// 10. In the mixed operator row A adds (2 + 2 = 4) and B multiplies (3 * 3 = 9), so t goes from 4
// to 4 * 100 + 9 = 409. With _set defined, s = 41 keeps the object and stores 42 in it. The vector
// row relies on left-to-right evaluation: size() is read as 4 before pop() removes 40, giving 400
// + 40 + 10.
TEST(VmEval, ClassesInheritanceAndMetamethods) {
    const tCase<int> cases[] = {
        {"class C { var n; function C(a) { this.n = a; } function get() { return this.n; } }; "
         "var c = new C(5); c.get();",
         5},
        {"class A { function v() { return 1; } function w() { return this.v() * 10; } }; "
         "class B : A { function v() { return 2; } }; var b = new B(); b.w();",
         20},
        {"class A { function v() { return 1; } }; class B : A { function v() { return super() + 5; } }; "
         "new B().v();",
         6},
        // One call site meets objects of two classes: each calls its own method.
        {"class A { function v() { return 1; } }; class B { function v() { return 100; } }; "
         "var all = [new A(), new B(), new A()]; var s = 0; for (var i = 0; i < 3; i++) { s += all[i].v(); } s;",
         102},
        {"class A { var x; function A(v) { this.x = v; } function _add(p, q) { return new A(p.x + q.x); } }; "
         "class B { var x; function B(v) { this.x = v; } function _add(p, q) { return new B(p.x * q.x); } }; "
         "var s = [new A(2), new B(3)]; var t = 0; for (var i = 0; i < 2; i++) { t = t * 100 + (s[i] + s[i]).x; } t;",
         409},
        {"class N { var v; function N(a) { this.v = a; } function _neg(p) { return new N(-p.v); } "
         "function _mul(p, k) { return new N(p.v * k); } }; var n = new N(3); (-(n * 4)).v;",
         -12},
        {"class S { var v; function S() { this.v = 0; } function _set(x) { this.v = x + 1; } }; "
         "var s = new S(); s = 41; s.v;",
         42},
        {"var v = [10, 20, 30]; v.add(40); v.size() * 100 + v.pop() + v[0];", 450},
        {"var s = {a: 1, b: 2, f: function(x) { return x * 3; }}; s.size() * 100 + s.f(s.b);", 206},
        {"var x = 3; (x instanceof int) ? 1 : 0;", 1},
        {"var x = 3.0; (x instanceof int) ? 1 : 0;", 0},
    };
    for (const auto &c : cases) {
        restart();
        EXPECT_EQ(CVorla::eval_int(c.script), c.expected) << c.script;
    }
}

// Texts compare by content, and an int compares with a float by value. A declared but unassigned
// variable is undefined, which is distinct from null: the two do not equal each other.
TEST(VmEval, BoolResults) {
    const tCase<bool> cases[] = {
        {"2 == 2.0;", true},
        {"1 < 1.5;", true},
        {"\"abc\" < \"abd\";", true},
        {"var s = \"x\"; var t = \"x\"; s == t;", true},
        {"var s = \"abc\"; s == \"abc\";", true},
        {"true == false;", false},
        {"true && !false;", true},
        {"false || false;", false},
        {"var o; o == undefined;", true},
        {"var o = null; o != null;", false},
        {"class A { }; var o = new A(); o == null;", false},
        {"class A { }; var o = new A(); o != undefined;", true},
        {"null == undefined;", false},
    };
    for (const auto &c : cases) {
        restart();
        EXPECT_EQ(CVorla::eval_bool(c.script), c.expected) << c.script;
    }
}

TEST(VmEval, FloatResults) {
    const tCase<float> cases[] = {
        {"5.0 / 2;", 2.5f},   {"7 % 2.5;", 2.0f}, {"1.5 + 1;", 2.5f}, {"var f = 1.5; f++; f;", 2.5f},
        {"-2.5 * 2;", -5.0f},
    };
    for (const auto &c : cases) {
        restart();
        EXPECT_FLOAT_EQ(CVorla::eval_float(c.script), c.expected) << c.script;
    }
    // Float division by zero yields infinity, unlike the int form, which stops the run with an
    // error.
    restart();
    EXPECT_TRUE(std::isinf(CVorla::eval_float("1.0 / 0.0;")));
}

// A number, bool or undefined joined to a text is converted first, floats with six decimals. Texts
// behave as values: t += "!" leaves s as "ab", so s + t is "abab!", and a parameter changed inside
// f does not reach the caller's variable.
TEST(VmEval, TextResults) {
    const tCase<const char *> cases[] = {
        {"\"a\" + 1;", "a1"},
        {"1.5 + \"b\";", "1.500000b"},
        {"true + \"x\";", "truex"},
        {"undefined + \"x\";", "undefinedx"},
        {"var s = \"ab\"; s += \"cd\"; s;", "abcd"},
        {"var s = \"ab\"; var t = s; t += \"!\"; s + t;", "abab!"},
        {"function f(p) { p += \"?\"; return p; } var s = \"q\"; var r = f(s); s + r;", "qq?"},
        {"function f(n) { return \"n\" + n; } f(1) + f(2) + \"|\" + f(3);", "n1n2|n3"},
        {"var v = [\"x\", \"y\"]; v[1] = v[0] + v[1]; v[1];", "xy"},
        {"[1, 2][1] + \"\";", "2"},
    };
    for (const auto &c : cases) {
        restart();
        EXPECT_EQ(CVorla::eval_string(c.script), c.expected) << c.script;
    }
    // A text of any length: the concatenation grows with it.
    restart();
    // 2,000 appends of 8 characters give the 16,000 expected below.
    std::string text = CVorla::eval_string("var s = \"\"; for (var i = 0; i < 2000; i++) { s += \"abcdefgh\"; } s;");
    EXPECT_EQ(text.size(), 16000u);
}

TEST(VmEval, EveryExecuteRunsAllParsedStatementsAgain) {
    // The only restart in this test: the evals below must share one engine so that their
    // statements accumulate. The last one runs g = 1, both bumps and then g;, which gives 3; if
    // the bumps ran again without g = 1, it would give 5.
    restart();
    CVorla *vorla = CVorla::getInstance();
    ASSERT_TRUE(vorla->eval("var g = 1; function bump() { g = g + 1; }", true, nullptr));
    ASSERT_TRUE(vorla->eval("bump(); bump();", true, nullptr));
    // The second execute ran the first text again (g = 1) and then both bumps.
    EXPECT_EQ(CVorla::eval_int("g;"), 3);
}

}  // namespace
